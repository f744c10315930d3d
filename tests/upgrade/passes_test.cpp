// The three passes, run by the real program without a terminal (the answer
// comes on standard input): which nodes are visited, what each pass does to
// them, and the spinner frames and closing lines in the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/process.hpp"
#include "testing/convert_node.hpp"
#include "testing/expected_records.hpp"
#include "testing/game_tree.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// The frames follow this text on the same line, so the tests search for it to find where the
// frames start.
const std::string kHeading = "  Updating files now...";
const std::string kClosing = "\r\nAll done!\r\n\r\n";

// The frames in UTF-8: shades for passes 1 and 3, a turning bar for pass 2.
const char* const kShades[] = {"\u2591", "\u2592", "\u2593", "\u2592"};
// Like the shades, the bar has four frames picked by node % 4, so node 7 shows the last one, the
// backslash. A set of another length would not fit that index.
const char* const kBar[] = {"\u2502", "/", "\u2500", "\\"};

// Every frame up to and including that of `node` in `pass`.
std::string FramesUpTo(int pass, int node) {
  std::string frames;
  // Passes before `pass` give all 256 frames and the last one stops at `node`: FramesUpTo(3, 7) is
  // 256 + 256 + 8 = 520 frames.
  for (int p = 1; p <= pass; ++p)
    for (int n = 0; n <= (p == pass ? node : 255); ++n) frames += (p == 2 ? kBar : kShades)[n % 4];
  return frames;
}

// Puts the program into the tree and runs it there, so the program directory and the current one
// are the same. Call it once per tree: copy_file throws when the target already exists.
Ended RunUpgrade(const fs::path& tree) {
  fs::copy_file(ZELQ_UPGRADE_BINARY, tree / "zelq-upgrade");
  return RunProgram({(tree / "zelq-upgrade").string()}, tree.string(), "y");
}

// What follows the heading in a normal run.
bool EndsNormally(const std::string& output) {
  // Matching the heading, all 768 frames and the closing lines as one piece means that nothing,
  // such as a message, may come between them. What is printed before the heading is left open.
  return output.ends_with(kHeading + FramesUpTo(3, 255) + kClosing);
}

TEST(PassesTest, WithNoNodeDirectoryAll768FramesAndAllDone) {
  TempDir tree;
  Ended run = RunUpgrade(tree.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(EndsNormally(run.output)) << run.output;
  // One character per frame between the heading and the closing lines.
  const std::size_t from = run.output.find(kHeading) + kHeading.size();
  const std::string frames = run.output.substr(from, run.output.size() - from - kClosing.size());
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: a shade such as E2
  // 96 91 counts once, for its E2.
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](char c) { return (c & 0xC0) != 0x80; }),
            768);
  // The copied program lies in this tree too, so FilesBelow has to leave it out for this to hold.
  EXPECT_TRUE(FilesBelow(tree.path()).empty());
}

TEST(PassesTest, OnlyQuor0ToQuor255AreVisited) {
  TempDir tree;
  fs::create_directories(tree / "Host");
  // A leading zero, a number past 255, a minus sign, a space and a letter. Each directory gets
  // both trigger files, so a visit by any pass would show as a change.
  for (const char* node : {"Quor007", "Quor256", "Quor-7", "Quor 7", "QuorA"}) {
    fs::create_directory(tree / node);
    WriteBytes(tree / node / "Quorvex.cfg", OldConfigsNaming("Host"));
    WriteBytes(tree / node / "Players.Qvx", OldPlayers(1));
  }
  // Launch lines for 7 and 256 are there to be rewritten if one of the odd names were taken for
  // that node.
  WriteBytes(tree / "Host" / "3rdparty.dat", ExpectedLaunchLine(tree.path(), 7) + "\r\n" +
                                                 ExpectedLaunchLine(tree.path(), 256) + "\r\n");
  const auto before = FilesBelow(tree.path());
  Ended run = RunUpgrade(tree.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(EndsNormally(run.output)) << run.output;
  ExpectFiles(FilesBelow(tree.path()), before);
}

// Each node has one trigger as a file and the other as a directory. Node 7 gets only its players
// converted and keeps its launch line; node 8 gets its list line and configurations converted, but
// no players.
TEST(PassesTest, ATriggerThatIsADirectoryIsAbsent) {
  TempDir tree;
  fs::create_directories(tree / "Quor7" / "Quorvex.cfg");
  WriteBytes(tree / "Quor7" / "Players.Qvx", OldPlayers(2));
  fs::create_directories(tree / "Quor8" / "Players.Qvx");
  WriteBytes(tree / "Quor8" / "Quorvex.cfg", OldConfigsNaming("Host", 2));
  fs::create_directories(tree / "Host");
  const std::string launch7 = ExpectedLaunchLine(tree.path(), 7);
  WriteBytes(tree / "Host" / "3rdparty.dat",
             launch7 + "\r\n" + ExpectedLaunchLine(tree.path(), 8) + "\r\n");

  Ended run = RunUpgrade(tree.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(EndsNormally(run.output)) << run.output;
  ExpectFiles(FilesBelow(tree.path()),
              {{"Host/3rdparty.dat", launch7 + "\r\n" + ExpectedCallLine(tree.path(), 8) + "\r\n"},
               {"Quor7/Player.Qvx", ExpectedPlayers(OldPlayers(2))},
               {"Quor8/Quorvex.Cfg", ExpectedConfigs(OldConfigsNaming("Host", 2))}});
  // The comparison above covers files only, so the two directories are checked on their own.
  EXPECT_TRUE(fs::is_directory(tree / "Quor7" / "Quorvex.cfg"));
  EXPECT_TRUE(fs::is_directory(tree / "Quor8" / "Players.Qvx"));
}

TEST(PassesTest, PassTwoIsTriggeredByTheOldPlayerFile) {
  // `players` and `player` say which of the two files exist before the run; `after` is all that
  // the node may hold afterwards, so a leftover Players.Qvx fails the case.
  struct Case {
    int node;
    const char* what;
    bool players, player;
    Files after;
  };
  // `earlier` is 700 times the letter p, which tells a Player.Qvx that was left alone from one
  // that was written anew.
  const std::string players = OldPlayers(3), earlier(700, 'p');
  const Case cases[] = {
      {1, "only Players.Qvx: converted", true, false, {{"Player.Qvx", ExpectedPlayers(players)}}},
      {2, "only Player.Qvx, as after a complete run: skipped", false, true,
       {{"Player.Qvx", earlier}}},
      {3, "both: converted, Player.Qvx replaced", true, true,
       {{"Player.Qvx", ExpectedPlayers(players)}}},
  };
  TempDir tree;
  // All three nodes are set up first and share one run. They have no configuration file, so only
  // pass 2 finds work in them.
  for (const auto& c : cases) {
    const fs::path node = tree / ("QUOR" + std::to_string(c.node));
    fs::create_directory(node);
    if (c.players) WriteBytes(node / "Players.Qvx", players);
    if (c.player) WriteBytes(node / "Player.Qvx", earlier);
  }
  Ended run = RunUpgrade(tree.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(EndsNormally(run.output)) << run.output;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectFiles(FilesBelow(tree / ("QUOR" + std::to_string(c.node))), c.after);
  }
}

TEST(PassesTest, ANodeCreatedInCapitalsIsUpgraded) {
  TempDir tree;
  fs::create_directories(tree / "QUOR7");
  fs::create_directories(tree / "Host");
  // The configuration says HOST while the directory is Host, so the path read from the file must
  // be matched without regard to case as well.
  const std::string config = OldConfigsNaming("HOST", 2), players = OldPlayers(2);
  WriteBytes(tree / "QUOR7" / "QUORVEX.CFG", config);
  WriteBytes(tree / "QUOR7" / "PLAYERS.QVX", players);
  WriteBytes(tree / "Host" / "3rdparty.dat", ExpectedLaunchLine(tree.path(), 7) + "\r\n");

  Ended run = RunUpgrade(tree.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(EndsNormally(run.output)) << run.output;
  // The old entries are gone; the new files bear the names as the program spells them.
  ExpectFiles(FilesBelow(tree.path()),
              {{"Host/3rdparty.dat", ExpectedCallLine(tree.path(), 7) + "\r\n"},
               {"QUOR7/Player.Qvx", ExpectedPlayers(players)},
               {"QUOR7/Quorvex.Cfg", ExpectedConfigs(config)}});
}

TEST(PassesTest, ASampleTreeIsUpgradedWhole) {
  TempDir tree;
  ASSERT_TRUE(
      MakeSampleTree(tree.path(), {"--nodes", "0-3,7,255", "--players", "3", "--configs", "2"}));
  const auto before = FilesBelow(tree.path());
  // Six nodes with a configuration and a player file each, plus the one command list: 6 * 2 + 1 =
  // 13.
  ASSERT_EQ(before.size(), 13u);
  Ended run = RunUpgrade(tree.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(EndsNormally(run.output)) << run.output;
  ExpectFiles(FilesBelow(tree.path()), Upgraded(tree.path(), before, {0, 1, 2, 3, 7, 255}));
}

TEST(PassesTest, AFailureInPassThreeStopsRightAfterTheNodesFrame) {
  TempDir tree;
  ASSERT_TRUE(
      MakeSampleTree(tree.path(), {"--nodes", "0-3,7,255", "--players", "2", "--configs", "2"}));
  // Node 7's configuration file ends in a short record.
  WriteBytes(tree / "Quor7" / "Quorvex.Cfg", ReadBytes(tree / "Quor7" / "Quorvex.Cfg") + "tail");
  const auto before = FilesBelow(tree.path());
  Ended run = RunUpgrade(tree.path());
  EXPECT_EQ(run.status, 100);
  const std::string tail = kHeading + FramesUpTo(3, 7);
  // Fatal, because the next check cuts the output right behind this match and needs a valid
  // position.
  ASSERT_NE(run.output.find(tail), std::string::npos) << run.output;
  EXPECT_TRUE(IsFailureMessage(run.output.substr(run.output.find(tail) + tail.size()), 100))
      << run.output;
  // Passes 1 and 2 have gone over all six nodes by now. Pass 3 has finished nodes 0 to 3, stops at
  // 7 and never reaches 255, so the expected tree is a mix of old and new configuration files.
  ExpectFiles(FilesBelow(tree.path()), Upgraded(tree.path(), before, {0, 1, 2, 3, 7, 255}, 7));
}

}  // namespace
}  // namespace zelq
