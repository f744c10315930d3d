// A run stopped on its way (killed, or a failed write), then run again as an
// operator would: the second run finishes the job, the tree byte for byte as
// one uninterrupted run leaves it, or stops with its code before changing
// anything. And a run over a finished tree changes nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/strace.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

const std::vector<int> kNodes = {0, 1, 2, 3};

struct Game {
  TempDir dir;
  fs::path game = dir / "game";
  Files before;

  Game() {
    fs::create_directories(game);
    // Two blocks of records a file (200 player records, 63 configuration
    // records a block), so that a stop may fall between them.
    if (!MakeSampleTree(game, {"--nodes", "0-3", "--players", "300", "--configs", "70"}))
      throw std::runtime_error("make-sample-tree failed");
    fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
    before = FilesBelow(game);
  }

  Ended Run() const { return RunProgram({(game / "zelq-upgrade").string()}, game, "y"); }

  // Under strace, which tampers with the calls on `file` only (`when` counts
  // them): by its name and by the descriptors open on it; with no file, with
  // every call of the kind.
  Ended RunTampered(const std::string& file, const std::string& inject) const {
    std::vector<std::string> options = {"-f", "-qq", "-e", "inject=" + inject};
    if (!file.empty()) options.insert(options.end(), {"-P", file, "-P", (game / file).string()});
    TracedRun run = RunTraced(options, {(game / "zelq-upgrade").string()}, game, "y");
    return {run.status, run.output};
  }
};

bool AllDone(const Ended& run) {
  return run.status == 0 && run.output.ends_with("All done!\r\n\r\n");
}

struct Case {
  const char* what;
  std::string file, inject;  // of the first run
  std::optional<int> firstStatus;
  std::optional<int> secondStop;  // nullopt: the second run finishes
};

TEST(RerunTest, ASecondRunFinishesWhatTheFirstLeftOrStopsBeforeChangingAnything) {
  const int killed = 128 + SIGKILL;
  const Case cases[] = {
      // The list stands whole beside its complete copy all the while; its
      // replacement takes its place in the program's one rename.
      {"a list killed as its rewrite is read back for its replacement", "NewParty.qvx",
       "read:signal=SIGKILL:when=1", killed, {}},
      {"a list killed before its replacement takes its place", "",
       "renameat:signal=SIGKILL:when=1", killed, {}},
      {"the disk full as the list's replacement takes its place", "",
       "renameat:error=ENOSPC:when=1", 162, {}},
      {"a configuration of two blocks killed after its first block came back",
       "Quor1/Quorvex.Cfg", "write:signal=SIGKILL:when=2", killed, {}},
      {"the disk full as a configuration is written back", "Quor2/Quorvex.Cfg",
       "write:error=ENOSPC:when=1", 101, {}},
      // The temporary file is read only to be copied back.
      {"the old configuration deleted, then killed", "Quor1/NewCfg.Qvx",
       "read:signal=SIGKILL:when=1", killed, {}},
      {"the old player file deleted, then killed", "Quor3/NewPlay.Qvx",
       "read:signal=SIGKILL:when=1", killed, {}},
      {"the disk full as a player file is written back", "Quor0/Player.Qvx",
       "write:error=ENOSPC:when=2", 101, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g;
    Ended first = g.RunTampered(c.file, c.inject);
    EXPECT_EQ(first.status, c.firstStatus) << first.output;
    const Files left = FilesBelow(g.game);

    Ended second = g.Run();

    if (c.secondStop) {
      EXPECT_EQ(second.status, *c.secondStop) << second.output;
      EXPECT_EQ(FailureCode(second.output), *c.secondStop) << second.output;
      ExpectFiles(FilesBelow(g.game), left);
    } else {
      EXPECT_TRUE(AllDone(second)) << second.output;
      ExpectFiles(FilesBelow(g.game), Upgraded(g.game, g.before, kNodes));
    }
  }
}

// The temporary list made from a read-only one must not be read-only too, or
// it would stop every run after the operator mended the list.
TEST(RerunTest, AReadOnlyListStopsTheRunUntilItIsMadeWritable) {
  Game g;
  const fs::path list = g.game / "Host" / "3rdparty.dat";
  const fs::perms writable = fs::status(list).permissions();
  fs::permissions(list, writable & ~fs::perms::owner_write);
  Ended first = g.Run();
  EXPECT_EQ(first.status, 5) << first.output;
  EXPECT_EQ(FailureCode(first.output), 5) << first.output;

  fs::permissions(list, writable);
  Ended second = g.Run();
  EXPECT_TRUE(AllDone(second)) << second.output;
  ExpectFiles(FilesBelow(g.game), Upgraded(g.game, g.before, kNodes));
}

TEST(RerunTest, ARunOverAFinishedTreeChangesNothing) {
  Game g;
  ASSERT_TRUE(AllDone(g.Run()));
  const Files done = FilesBelow(g.game);
  ExpectFiles(done, Upgraded(g.game, g.before, kNodes));
  Ended again = g.Run();
  EXPECT_TRUE(AllDone(again)) << again.output;
  ExpectFiles(FilesBelow(g.game), done);
}

}  // namespace
}  // namespace zelq
