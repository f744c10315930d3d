#include "testing/walk_games.hpp"

#include <algorithm>

#include "testing/temp_dir.hpp"

namespace zelq::testing {
namespace {

namespace fs = std::filesystem;

// `count` nodes spread over 0 to 255.
std::vector<int> Nodes(int count) {
  std::vector<int> nodes(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n)
    nodes[static_cast<std::size_t>(n)] = n * 255 / std::max(1, count - 1);
  return nodes;
}

Sample ConfigsOfEitherSize(const fs::path& game, int records) {
  return MakeGame(game, {{"Host", {3}, {}}}, 1, records);
}

}  // namespace

std::vector<WalkPart> WalkParts(std::initializer_list<WalkGame> games) {
  std::vector<WalkPart> parts;
  for (const WalkGame& game : games) {
    for (int k = 0; k < game.shards; ++k) parts.push_back({game, k});
  }
  return parts;
}

std::string WalkPartName(const ::testing::TestParamInfo<WalkPart>& info) {
  const WalkGame& game = info.param.game;
  return std::string(game.name) +
         (game.shards > 1 ? "_" + std::to_string(info.param.shard + 1) : "");
}

Sample Leftovers(const fs::path& game) {
  Sample sample = MakeTheSample(game);
  WriteBytes(game / "Quor0" / "NewCfg.Qvx", sample.nodes.at(0).newConfig.substr(0, 1033));
  WriteBytes(game / "Quor1" / "NewPlay.Qvx", sample.nodes.at(1).newPlayers.substr(0, 500));
  WriteBytes(game / "NewParty.qvx", ListVersion(sample.lists.front(), {0}).substr(0, 128));
  return sample;
}

Sample ListCutOnItsWayBack(const fs::path& game) {
  Sample sample = MakeTheSample(game);
  const std::string rewritten = ListVersion(sample.lists.back(), {7});
  WriteBytes(game / "NewParty.qvx", rewritten);
  const std::string& cut = sample.cutAtStart[sample.lists.back().dir] = rewritten.substr(0, 40);
  WriteBytes(game / sample.lists.back().dir / "3rdparty.dat", cut);
  return sample;
}

Sample ConfigsOf777Records(const fs::path& game) { return ConfigsOfEitherSize(game, 777); }

Sample ConfigsOf1554Records(const fs::path& game) { return ConfigsOfEitherSize(game, 1554); }

Sample OneNode(const fs::path& game) { return MakeGame(game, {{"Host", {5}, {}}}, 3, 1); }

Sample SixteenNodesOneList(const fs::path& game) {
  return MakeGame(game, {{"Host", Nodes(16), {}}}, 2, 1);
}

Sample AllNodesOneList(const fs::path& game) {
  return MakeGame(game, {{"Host", Nodes(256), {}}}, 1, 1);
}

}  // namespace zelq::testing
