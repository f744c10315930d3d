// zelq-check on trees that an interrupted upgrade left: each leftover
// temporary file is told as the stages show it (a complete copy to resume,
// partial, or undecidable), and the verdict is what the next run then does.
// The back-up lists hold what that run changes, and the way back undoes it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/expected_records.hpp"
#include "testing/game_tree.hpp"
#include "testing/strace.hpp"
#include "testing/temp_dir.hpp"
#include "tools/backup_run.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

struct Case {
  const char* what;
  std::string file, inject;  // what strace does to the first run, on that file only
  std::string leftover;      // as the report names it, from its node directory on
  const char* verdict;
  std::optional<StopPlace> stop;  // of the second run; nullopt: it goes through
};

TEST(CheckLeftoversTest, EachLeftoverIsToldAndTheVerdictIsTheNextRuns) {
  const Case cases[] = {
      // The list stands whole all the while it is put back: its copy is
      // nobody's only one, nor is its replacement beside it.
      {"a list killed as its rewrite is read back for its replacement", "NewParty.qvx",
       "read:signal=SIGKILL:when=1", "NewParty.qvx", "partial", {}},
      {"a list killed before its replacement takes its place", "",
       "renameat:signal=SIGKILL:when=1", "NewList.Qvx", "nobody's only copy", {}},
      {"the list's temporary file killed as it is written", "NewParty.qvx",
       "write:signal=SIGKILL:when=2", "NewParty.qvx", "partial", {}},
      {"a player file killed as it is copied back", "Quor2/Player.Qvx",
       "write:signal=SIGKILL:when=2", "QUOR2\\NewPlay.Qvx", "complete copy to resume", {}},
      {"the temporary player file killed as it is written", "Quor2/NewPlay.Qvx",
       "write:signal=SIGKILL:when=2", "QUOR2\\NewPlay.Qvx", "partial", {}},
      {"a configuration killed after its first block came back", "Quor1/Quorvex.Cfg",
       "write:signal=SIGKILL:when=2", "Quor1\\NewCfg.Qvx", "complete copy to resume", {}},
      {"the old configuration deleted, then killed", "Quor1/NewCfg.Qvx",
       "read:signal=SIGKILL:when=1", "Quor1\\NewCfg.Qvx", "complete copy to resume", {}},
      {"the disk full as a configuration is written back", "Quor3/Quorvex.Cfg",
       "write:error=ENOSPC:when=1", "Quor3\\NewCfg.Qvx", "complete copy to resume", {}},
      {"the temporary configuration killed as it is written", "Quor2/NewCfg.Qvx",
       "write:signal=SIGKILL:when=2", "Quor2\\NewCfg.Qvx", "partial", {}},
  };
  if (StracePath().empty()) GTEST_SKIP() << "no strace";
  BackupTally tally;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    const fs::path game = temp / "game";
    fs::create_directories(game);
    // Two blocks of records a file, so that a kill may fall between them.
    ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "0-3", "--players", "300", "--configs", "70"}));
    fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
    // With no file, on every call of the kind.
    std::vector<std::string> options = {"-f", "-qq", "-e", "inject=" + c.inject};
    if (!c.file.empty()) options.insert(options.end(), {"-P", c.file, "-P", (game / c.file).string()});
    TracedRun first = RunTraced(options, {(game / "zelq-upgrade").string()}, game, "y");
    ASSERT_NE(first.status, 0) << first.output;

    Ended check = RunCheck(game);
    EXPECT_NE(check.output.find(c.leftover + ": " + c.verdict + " ("), std::string::npos)
        << check.output;
    Ended second;
    ExpectBackedUp(temp.path(), game, {}, check.output,
                   [&] { second = RunUpgradeFrom(game, game); }, tally);
    EXPECT_EQ(CheckedStop(check.output), c.stop) << check.output;
    EXPECT_EQ(UpgradeStop(second.output), c.stop) << second.output;
    EXPECT_EQ(check.status, c.stop ? 1 : 0);
  }
}

// Beside a configuration in the 1.5 layout that it does not begin, a
// leftover may hold the node's only configuration as well as the file does.
TEST(CheckLeftoversTest, AConfigurationThatCannotBeToldStopsBoth) {
  TempDir temp;
  const fs::path game = temp / "game";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "0-2", "--configs", "2"}));
  ASSERT_EQ(RunUpgradeFrom(game, game).status, 0);
  fs::copy_file(game / "Quor2/Quorvex.Cfg", game / "Quor1/NewCfg.Qvx");

  Ended check = RunCheck(game);
  EXPECT_NE(check.output.find("Quor1\\NewCfg.Qvx: undecidable ("), std::string::npos)
      << check.output;
  const StopPlace where{3, 1, 5};
  EXPECT_EQ(CheckedStop(check.output), where) << check.output;
  EXPECT_EQ(UpgradeStop(RunUpgradeFrom(game, game).output), where);
}

// Beside no configuration, a leftover of a part of a record is none of the
// conversion's stages: pass 1, which would read the node's list from it,
// stops first, and the check names it.
TEST(CheckLeftoversTest, AConfigurationLeftoverAloneThatIsNoStageStopsBothInPassOne) {
  TempDir temp;
  const fs::path game = temp / "game";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "0-2", "--configs", "2"}));
  fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
  fs::remove(game / "Quor1/Quorvex.Cfg");
  WriteBytes(game / "Quor1/NewCfg.Qvx", std::string(1500, 'n'));

  Ended check = RunCheck(game);
  EXPECT_NE(check.output.find("Quor1\\NewCfg.Qvx: undecidable ("), std::string::npos)
      << check.output;
  const StopPlace where{1, 1, 5};
  EXPECT_EQ(CheckedStop(check.output), where) << check.output;
  EXPECT_EQ(UpgradeStop(RunUpgradeFrom(game, game).output), where);
}

// A leftover list that two lists may own: both named, and both runs stop.
TEST(CheckLeftoversTest, AListLeftoverTwoListsMayOwnNamesBoth) {
  TempDir temp;
  const fs::path game = temp / "game";
  fs::create_directories(game / "Other");
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "0-3"}));
  SetHostDir(game / "Quor2/Quorvex.Cfg", "Other");
  WriteBytes(game / "Other/3rdparty.dat", "");
  WriteBytes(game / "Host/3rdparty.dat", "");
  WriteBytes(game / "NewParty.qvx", "old\r\n");

  Ended check = RunCheck(game);
  EXPECT_TRUE(Says(check.output, "NewParty.qvx: undecidable (it may be the only complete copy of "
                                  "any of these lists: Host\\3rdparty.dat, Other\\3rdparty.dat)"))
      << check.output;
  const StopPlace where{1, 0, 5};
  EXPECT_EQ(CheckedStop(check.output), where) << check.output;
  EXPECT_EQ(UpgradeStop(RunUpgradeFrom(game, game).output), where);
}

}  // namespace
}  // namespace zelq
