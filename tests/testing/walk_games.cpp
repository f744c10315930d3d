/*
 * Builds the game trees that walks start from, and picks the calls of a clean run at which a walk
 * ends the run or fails a call. WalkParts pairs each game with each slice, PlanWalk turns the
 * recorded calls into ends and failures, and EndsOf and FailuresOf cut a part's share from those.
 * The slices share no state: they fit together only if each plans from the same sequence of calls,
 * under the same environment.
 */
#include "testing/walk_games.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "testing/temp_dir.hpp"

namespace zelq::testing {
namespace {

namespace fs = std::filesystem;

// `count` nodes spread over 0 to 255.
std::vector<int> Nodes(int count) {
  std::vector<int> nodes(static_cast<std::size_t>(count));
  // Both ends are included: 16 nodes step by 17 (0, 17 to 255), and 256 give every number once.
  // The max keeps a single node from dividing by zero.
  for (int n = 0; n < count; ++n)
    nodes[static_cast<std::size_t>(n)] = n * 255 / std::max(1, count - 1);
  return nodes;
}

Sample ConfigsOfEitherSize(const fs::path& game, int records) {
  return MakeGame(game, {{"Host", {3}, {}}}, 1, records);
}

}  // namespace

int Slices() {
  const char* total = std::getenv("GTEST_TOTAL_SHARDS");
  // Text that is no number reads as 0 and so counts as one slice.
  return total == nullptr ? 1 : std::max(1, std::atoi(total));
}

std::vector<WalkPart> WalkParts(std::initializer_list<WalkGame> games) {
  const int slices = Slices();
  std::vector<WalkPart> parts;
  for (const WalkGame& game : games) {
    for (int k = 0; k < slices; ++k) parts.push_back({game, k, slices});
  }
  return parts;
}

std::string WalkPartName(const ::testing::TestParamInfo<WalkPart>& info) {
  return std::string(info.param.game.name) +
         (info.param.slices > 1 ? "_" + std::to_string(info.param.slice + 1) : "");
}

WalkPlan PlanWalk(const std::vector<WalkCall>& calls) {
  WalkPlan plan;
  const char* walk = std::getenv("ZELQ_WALK");
  plan.full = walk != nullptr && std::string(walk) == "full";
  plan.endFor.resize(calls.size());
  // Of the calls that only look, each gap fails one: of the kinds it makes,
  // the one failed longest ago (never first), at its first call there.
  std::map<std::string, std::size_t> lastFailed;  // kind: the gap it was failed in, from 1
  std::map<std::string, std::size_t> firstInGap;
  std::size_t gapStart = 0, gap = 0;
  const auto closeGap = [&] {
    ++gap;
    const std::string* chosen = nullptr;
    for (const auto& [kind, at] : firstInGap) {
      // A kind not failed yet reads as 0, below any gap number; ties go to the first name in map
      // order. With gaps "read, stat, write" and "read, stat", the first fails read (call 0), the
      // second stat (call 4).
      if (chosen == nullptr || lastFailed[kind] < lastFailed[*chosen]) chosen = &kind;
    }
    if (chosen != nullptr) {
      lastFailed[*chosen] = gap;
      plan.failures.push_back(firstInGap[*chosen]);
    }
    firstInGap.clear();
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const bool last = i + 1 == calls.size();
    if (plan.full) {
      plan.ends.push_back(i);
      plan.failures.push_back(i);
    } else if (!calls[i].changes) {
      // emplace keeps the place already stored, so a kind's later calls in the gap don't move it.
      firstInGap.emplace(calls[i].kind, i);
    }
    if (calls[i].changes || last) {
      // Filled in a full plan too, so that each call's verdict can be compared with that of its
      // gap's end.
      for (std::size_t j = gapStart; j <= i; ++j) plan.endFor[j] = i;
      gapStart = i + 1;
      if (plan.full) continue;
      closeGap();
      plan.ends.push_back(i);
      if (calls[i].changes) plan.failures.push_back(i);
    }
  }
  std::sort(plan.failures.begin(), plan.failures.end());
  return plan;
}

namespace {

std::vector<std::size_t> Slice(const WalkPart& part, const std::vector<std::size_t>& points,
                               int every) {
  std::vector<std::size_t> mine;
  const auto stride = static_cast<std::size_t>(every);
  const auto slices = static_cast<std::size_t>(part.slices);
  for (std::size_t k = 0; k < points.size(); k += stride) {
    // Counts places in the list, not call numbers: of ten points with stride 2 and two slices,
    // slice 0 takes places 0, 4 and 8, slice 1 takes 2 and 6. The stride must be positive, or the
    // loop never advances.
    if ((k / stride) % slices == static_cast<std::size_t>(part.slice)) mine.push_back(points[k]);
  }
  return mine;
}

}  // namespace

std::vector<std::size_t> EndsOf(const WalkPart& part, const WalkPlan& plan) {
  return Slice(part, plan.ends, part.game.endStride > 0 ? part.game.endStride : part.game.stride);
}

std::vector<std::size_t> FailuresOf(const WalkPart& part,
                                    const std::vector<std::size_t>& failures) {
  return Slice(part, failures, part.game.stride);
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
  // Recorded in the sample because Judge accepts a list that is not whole only if it equals these
  // bytes.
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
