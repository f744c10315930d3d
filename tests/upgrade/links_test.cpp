// Whole runs over a tree that others can write, with links in it: a link
// planted at a name the run writes stops it with 5 and nothing is written
// through it; a backup made of hard links keeps its data; a linked node
// directory is the operator's and is upgraded. Run as root over a tree that
// the game's user owns, a link of that user's leads only into that user's
// own directories, planted before the run or swapped in while it goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/tree_state.hpp"
#include "testing/process.hpp"
#include "testing/sample_game.hpp"
#include "testing/stages.hpp"
#include "testing/temp_dir.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

struct Tree {
  TempDir dir;
  fs::path game = dir / "game", outside = dir / "outside";

  Tree() {
    fs::create_directories(game);
    fs::create_directories(outside);
    EXPECT_TRUE(MakeSampleTree(game, {"--nodes", "0-1"}));
    fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
    WriteBytes(outside / "victim", "not the game's");
  }
  Ended Run() { return RunProgram({(game / "zelq-upgrade").string()}, game, "y"); }
};

TEST(LinksTest, ALinkPlantedAtANameTheRunWritesStopsItWithFive) {
  for (const char* planted : {"NewParty.qvx", "Quor0/Player.Qvx", "Host/NewList.Qvx"}) {
    for (const char* target : {"victim", "missing"}) {
      SCOPED_TRACE(std::string(planted) + " -> " + target);
      Tree tree;
      fs::create_symlink(tree.outside / target, tree.game / planted);
      Ended run = tree.Run();
      EXPECT_EQ(run.status, 5);
      EXPECT_TRUE(IsFailureMessage(run.output.substr(run.output.rfind("Runtime")), 5));
      EXPECT_EQ(ReadBytes(tree.outside / "victim"), "not the game's");
      EXPECT_FALSE(fs::exists(tree.outside / "missing"));
      EXPECT_TRUE(fs::is_symlink(tree.game / planted));
    }
  }
}

TEST(LinksTest, HardLinkedBackupsKeepTheirDataAndALinkedNodeIsUpgraded) {
  Tree tree;
  const Files before = FilesBelow(tree.game);
  fs::create_directories(tree.dir / "backup");
  for (const char* file : {"Host/3rdparty.dat", "Quor0/Players.Qvx", "Quor0/Quorvex.Cfg"})
    fs::create_hard_link(tree.game / file, tree.dir / "backup" / fs::path(file).filename());
  fs::rename(tree.game / "Quor1", tree.outside / "Node1");
  fs::create_directory_symlink(tree.outside / "Node1", tree.game / "Quor1");

  Ended run = tree.Run();
  EXPECT_EQ(run.status, 0) << run.output;
  fs::remove(tree.game / "Quor1");
  fs::rename(tree.outside / "Node1", tree.game / "Quor1");
  ExpectFiles(FilesBelow(tree.game), Upgraded(tree.game, before, {0, 1}));
  EXPECT_EQ(ReadBytes(tree.dir / "backup" / "3rdparty.dat"), before.at("Host/3rdparty.dat"));
  EXPECT_EQ(ReadBytes(tree.dir / "backup" / "Players.Qvx"), before.at("Quor0/Players.Qvx"));
  EXPECT_EQ(ReadBytes(tree.dir / "backup" / "Quorvex.Cfg"), before.at("Quor0/Quorvex.Cfg"));
}

constexpr uid_t kGameUser = 4242, kOtherUser = 4343;

struct LinkCase {
  const char* what;
  uid_t linkOwner, targetOwner;
  bool through;  // by way of a link of the game user's to the node directory
  bool followed;
};

// Node 1's directory lies elsewhere, owned by another or by the game's user,
// and Quor1 is a link to it: followed, it is upgraded as today; refused, the
// node is absent to the run and the directory keeps every byte and time.
TEST(LinksTest, ARootRunFollowsALinkOnlyWhereItsOwnerMayLead) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to give the tree to the game's user";
  const LinkCase cases[] = {
      {"the user's link to another user's node directory", kGameUser, kOtherUser, false, false},
      {"the user's link to root's node directory", kGameUser, 0, false, false},
      {"the user's link through its own link to root's", kGameUser, 0, true, false},
      {"root's link to another user's node directory", 0, kOtherUser, false, true},
      {"the user's link into its own directory", kGameUser, kGameUser, false, true},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    const Files before = FilesBelow(tree.game);
    GiveTree(tree.game, kGameUser, kGameUser);
    const fs::path node = tree.outside / "Node1";
    fs::rename(tree.game / "Quor1", node);
    GiveTree(node, c.targetOwner, c.targetOwner);
    fs::path leadsTo = node;
    if (c.through) {
      leadsTo = tree.game / "Mine";
      fs::create_directory_symlink(node, leadsTo);
      GiveLink(leadsTo, kGameUser, kGameUser);
    }
    fs::create_directory_symlink(leadsTo, tree.game / "Quor1");
    GiveLink(tree.game / "Quor1", c.linkOwner, c.linkOwner);
    const auto untouched = StateBelow(node);

    Ended run = tree.Run();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.ends_with("All done!\r\n\r\n")) << run.output;
    if (c.followed) {
      fs::remove(tree.game / "Quor1");
      fs::rename(node, tree.game / "Quor1");
      ExpectFiles(FilesBelow(tree.game), Upgraded(tree.game, before, {0, 1}));
    } else {
      EXPECT_EQ(StateBelow(node), untouched);
      ExpectFiles(FilesBelow(tree.game), Upgraded(tree.game, before, {0}));
    }
  }
}

// Another game's command list, reached through the game user's link: the
// list's directory is missing to the run, which stops before it changes a file.
TEST(LinksTest, AListReachedThroughARefusedLinkStopsTheRunWithThree) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to give the tree to the game's user";
  Tree tree;
  GiveTree(tree.game, kGameUser, kGameUser);
  const fs::path lists = tree.outside / "Host";
  fs::rename(tree.game / "Host", lists);
  GiveTree(lists, 0, 0);
  fs::create_directory_symlink(lists, tree.game / "Host");
  GiveLink(tree.game / "Host", kGameUser, kGameUser);
  const Files before = FilesBelow(tree.game);
  const auto untouched = StateBelow(lists);

  Ended run = tree.Run();
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_EQ(UpgradeStop(run.output), (StopPlace{1, 0, 3})) << run.output;
  EXPECT_EQ(StateBelow(lists), untouched);
  ExpectFiles(FilesBelow(tree.game), before);
}

// The other game's node directory and node 7's own swap names again and
// again, one exchange of the two at a time, for the whole of each run, with
// and without the kernel's change reports; at full speed most runs meet the
// link between a look-up and its use in pass 1, so runs also leave pauses of
// up to a millisecond between exchanges and reach later passes. Whatever each look-up met, the
// other game's directory keeps every byte and time, the run ends as a run
// ends, and the game's own data stand whole, for a second run to finish.
class SwappedLinkTest : public ::testing::TestWithParam<bool> {};

TEST_P(SwappedLinkTest, ALinkSwappedInDuringTheRunLeadsNowhere) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to give the tree to the game's user";
  const bool reports = GetParam();
  constexpr int kRuns = 40;
  constexpr int kPausesUs[] = {0, 20, 100, 300, 1000};
  long swaps = 0;
  std::map<std::string, int> ends;
  int convertedThere = 0;  // runs whose pass 2 met node 7's own directory
  for (int r = 0; r < kRuns; ++r) {
    SCOPED_TRACE("run " + std::to_string(r));
    TempDir root;
    PlaceSample(root.path());
    const fs::path game = GameBelow(root.path()), other = root / "other";
    fs::remove(game / "zelq-upgrade");
    fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
    GiveTree(game, kGameUser, kGameUser);
    fs::create_directory(other);
    ASSERT_TRUE(MakeSampleTree(other, {"--nodes", "7"}));
    GiveTree(other, kOtherUser, kOtherUser);
    const fs::path own = game / "Quor7", swapped = game / "Quor7.swap";
    fs::create_directory_symlink(other / "Quor7", swapped);
    GiveLink(swapped, kGameUser, kGameUser);
    const auto untouched = StateBelow(other);

    std::atomic<bool> done = false;
    long exchanged = 0;
    const auto pause = std::chrono::microseconds(kPausesUs[r % std::size(kPausesUs)]);
    std::thread swapper([&] {
      while (!done || exchanged % 2 != 0) {
        ASSERT_EQ(renameat2(AT_FDCWD, own.c_str(), AT_FDCWD, swapped.c_str(), RENAME_EXCHANGE), 0);
        ++exchanged;
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
      }
    });
    std::vector<std::string> argv = {"/usr/bin/env", "LD_PRELOAD=" ZELQ_PAUSE_LIBRARY};
    if (!reports) argv.push_back("ZELQ_NO_REPORTS=1");
    argv.push_back((game / "zelq-upgrade").string());
    Ended run = RunProgram(argv, game, "y");
    done = true;
    swapper.join();
    swaps += exchanged;
    const std::optional<StopPlace> stop = UpgradeStop(run.output);
    ++ends[stop ? "stopped in pass " + std::to_string(stop->pass) + " with " +
                      std::to_string(stop->code)
                : "status " + std::to_string(run.status)];

    EXPECT_EQ(StateBelow(other), untouched);
    if (run.status == 0) {
      EXPECT_TRUE(run.output.ends_with("All done!\r\n\r\n")) << run.output;
    } else {
      EXPECT_EQ(FailureCode(run.output), run.status) << run.output;
    }
    convertedThere += fs::exists(own / "Player.Qvx");
    Verdict verdict = Judge(FilesBelow(game));
    EXPECT_FALSE(verdict.lost) << ::testing::PrintToString(verdict.problems);
    Ended again = RunProgram({(game / "zelq-upgrade").string()}, game, "y");
    EXPECT_TRUE(again.output.ends_with("All done!\r\n\r\n") ||
                FailureCode(again.output) == again.status)
        << again.output;
    EXPECT_FALSE(Judge(FilesBelow(game)).lost);
    EXPECT_EQ(StateBelow(other), untouched);
  }
  std::string ended;
  for (const auto& [end, count] : ends) ended += ", " + std::to_string(count) + " " + end;
  std::cout << kRuns << " runs, " << swaps << " exchanges in all" << ended << "; "
            << convertedThere << " converted node 7's players in its own directory\n";
  RecordProperty("exchanges", std::to_string(swaps));
}

INSTANTIATE_TEST_SUITE_P(Reports, SwappedLinkTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Watched" : "ReadAfresh"; });

}  // namespace
}  // namespace zelq
