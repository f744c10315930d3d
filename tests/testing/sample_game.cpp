/*
 * Builds sample game trees with the bytes expected after an upgrade, and places copies of one
 * under other roots. MakeGame generates a tree and records it; the template holds one such tree
 * for the whole process, made on first use, and PlaceSample, GamePaths and the accessors read from
 * it. ListVersion works on recorded list text alone and touches no file.
 */
#include "testing/sample_game.hpp"

#include <unistd.h>

#include <stdexcept>

#include "testing/expected_records.hpp"
#include "testing/game_tree.hpp"
#include "testing/temp_dir.hpp"

namespace zelq::testing {

namespace fs = std::filesystem;

namespace {

const char* const kNodeFiles[] = {"Quorvex.Cfg", "NewCfg.Qvx", "Players.Qvx", "NewPlay.Qvx",
                                  "Player.Qvx"};

struct Template {
  TempDir dir;  // holds drive_c/GAME and the program, which runs link to
  Sample sample;
  Owners owners;

  Template() {
    sample = MakeTheSample(GameBelow(dir.path()));
    owners = VariedOwners(FilesBelow(GameBelow(dir.path())), geteuid() == 0);
    // Beside drive_c, not in it, so that the recursive copy in PlaceSample leaves the program out.
    fs::copy_file(ZELQ_UPGRADE_BINARY, dir / "zelq-upgrade");
  }
};

std::string Joined(const std::vector<int>& nodes) {
  std::string text;
  for (int n : nodes) text += (text.empty() ? "" : ",") + std::to_string(n);
  return text;
}

// Built by the first call; if the constructor throws, the next call tries again.
Template& TheTemplate() {
  static Template made;
  return made;
}

}  // namespace

std::string SampleLaunchLine(int node) {
  return "C:\\GAME\\Quorvex /N* /E " + std::to_string(node);
}

std::string SampleCallLine(int node) {
  return "Call C:\\GAME\\Go-ZELQ.BAT * " + std::to_string(node);
}

Sample MakeGame(const fs::path& game, const std::vector<SampleList>& lists, int players,
                int configs) {
  fs::create_directories(game);
  Sample sample;
  for (const SampleList& list : lists) {
    if (!MakeSampleTree(game, {"--nodes", Joined(list.nodes), "--host-dir", list.dir, "--players",
                               std::to_string(players), "--configs", std::to_string(configs),
                               "--program-dir", "C:\\GAME\\"}))
      throw std::runtime_error("make-sample-tree failed");
    // Read before any upgrade can touch the tree. Entries are keyed by node number, so a number in
    // two lists would keep only the later reading.
    for (int n : list.nodes) {
      const fs::path node = game / ("Quor" + std::to_string(n));
      SampleNode& files = sample.nodes[n];
      files.oldConfig = ReadBytes(node / "Quorvex.Cfg");
      files.newConfig = ExpectedConfigs(files.oldConfig);
      files.oldPlayers = ReadBytes(node / "Players.Qvx");
      files.newPlayers = ExpectedPlayers(files.oldPlayers);
    }
    sample.lists.push_back({list.dir, list.nodes, ReadBytes(game / list.dir / "3rdparty.dat")});
  }
  return sample;
}

Sample MakeTheSample(const fs::path& game) {
  return MakeGame(game, {{"Host", {0, 1}, {}}, {"Other", {7}, {}}}, 4, 2);
}

const Sample& TheSample() { return TheTemplate().sample; }

const Owners& TheSampleOwners() { return TheTemplate().owners; }

fs::path GameBelow(const fs::path& root) { return root / "drive_c" / "GAME"; }

void PlaceSample(const fs::path& root) {
  const fs::path from = TheTemplate().dir.path();
  fs::copy(from / "drive_c", root / "drive_c", fs::copy_options::recursive);
  // Copied files belong to the user running the tests, so owners are given afterwards. The program
  // is not there yet: a hard link shares its owner and mode with the template's file.
  GiveOwners(GameBelow(root), TheTemplate().owners);
  // A link, not a copy: thousands of runs would write megabytes each. The
  // program learns its directory from the name it was started by.
  std::error_code crossDevice;
  fs::create_hard_link(from / "zelq-upgrade", GameBelow(root) / "zelq-upgrade", crossDevice);
  // Any failure to link, not only a crossing of devices, falls back to a copy.
  if (crossDevice) fs::copy_file(from / "zelq-upgrade", GameBelow(root) / "zelq-upgrade");
}

std::vector<std::string> GamePaths(const fs::path& root) {
  const fs::path game = GameBelow(root);
  std::vector<std::string> paths = {
      root.string(),  (root / "drive_c").string(),      game.string(),   ".",
      "NewParty.qvx", (game / "NewParty.qvx").string(), "/proc/self/exe"};
  // Adds both spellings, as a path may be named relative to the game directory or in full: "Quor7"
  // and root/drive_c/GAME/Quor7.
  auto both = [&](const std::string& relative) {
    paths.push_back(relative);
    paths.push_back((game / relative).string());
  };
  for (const auto& [n, files] : TheSample().nodes) {
    const std::string dir = "Quor" + std::to_string(n);
    both(dir);
    for (const char* name : kNodeFiles) both(dir + "/" + name);
  }
  for (const SampleList& list : TheSample().lists) {
    both(list.dir);
    both(list.dir + "/3rdparty.dat");
    both(list.dir + "/NewList.Qvx");  // its replacement, where it is made named
  }
  return paths;
}

// Gives the list's text with the launch lines of the nodes in `rewritten` turned into call lines;
// an empty set returns the old text. A node that the list does not launch throws.
std::string ListVersion(const SampleList& list, const std::set<int>& rewritten) {
  std::string text = list.old;
  for (int n : rewritten) {
    // Every launch line of a sample list stands on a line of its own.
    const std::string launch = "\r\n" + SampleLaunchLine(n) + "\r\n";
    // The line breaks on both sides belong to the match, so node 1 is not found inside the line of
    // node 12.
    std::size_t at = text.find(launch);
    if (at == std::string::npos)
      throw std::logic_error("no launch line of node " + std::to_string(n));
    text.replace(at, launch.size(), "\r\n" + SampleCallLine(n) + "\r\n");
  }
  return text;
}

}  // namespace zelq::testing
