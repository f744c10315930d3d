// Where each pass looks for a node's files: a configuration that stands only
// in its leftover NewCfg.Qvx is seen by pass 1, which reads the node's list
// from it, and by pass 3 under the program directory, where the converter
// works; and a program run far from the game's node directories (the
// installed copy run by its installed path) stops before changing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testing/expected_records.hpp"
#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

bool AllDone(const Ended& run) {
  return run.status == 0 && run.output.ends_with("All done!\r\n\r\n");
}

// The run stopped in pass 3 after node 2's old configuration went: its
// converted records stand whole in NewCfg.Qvx alone, and the list still
// launches the node. The rerun rewrites the node's line from the leftover's
// first record and puts the configuration back.
TEST(WhereItLooksTest, PassOneReadsTheListOfAConfigurationThatStandsOnlyInItsLeftover) {
  TempDir tree;
  fs::create_directories(tree / "Host");
  fs::create_directories(tree / "Quor1");
  fs::create_directories(tree / "Quor2");
  const std::string config1 = OldConfigsNaming("Host", 2), config2 = OldConfigsNaming("Host", 3);
  WriteBytes(tree / "Quor1" / "Quorvex.Cfg", config1);
  WriteBytes(tree / "Quor2" / "NewCfg.Qvx", ExpectedConfigs(config2));
  WriteBytes(tree / "Host" / "3rdparty.dat", ExpectedLaunchLine(tree.path(), 1) + "\r\nmenu\r\n" +
                                                 ExpectedLaunchLine(tree.path(), 2) + "\r\n");
  fs::copy_file(ZELQ_UPGRADE_BINARY, tree / "zelq-upgrade");

  Ended run = RunProgram({(tree / "zelq-upgrade").string()}, tree.path(), "y");
  EXPECT_TRUE(AllDone(run)) << run.output;
  ExpectFiles(FilesBelow(tree.path()),
              {{"Host/3rdparty.dat", ExpectedCallLine(tree.path(), 1) + "\r\nmenu\r\n" +
                                         ExpectedCallLine(tree.path(), 2) + "\r\n"},
               {"Quor1/Quorvex.Cfg", ExpectedConfigs(config1)},
               {"Quor2/Quorvex.Cfg", ExpectedConfigs(config2)}});
}

// Run from another directory, pass 3 looks for the leftover where its
// converter works: under the program directory.
TEST(WhereItLooksTest, PassThreeLooksForTheLeftoverUnderTheProgramDirectory) {
  TempDir dir;
  const fs::path site = dir / "site", programDir = dir / "program";
  fs::create_directories(site / "Quor2");
  fs::create_directories(programDir / "Quor2");
  const std::string converted = ExpectedConfigs(OldConfigsNaming("Host", 2));
  WriteBytes(programDir / "Quor2" / "NewCfg.Qvx", converted);
  fs::copy_file(ZELQ_UPGRADE_BINARY, programDir / "zelq-upgrade");

  Ended run = RunProgram({(programDir / "zelq-upgrade").string()}, site, "y");
  EXPECT_TRUE(AllDone(run)) << run.output;
  ExpectFiles(FilesBelow(programDir), {{"Quor2/Quorvex.Cfg", converted}});
  EXPECT_TRUE(FilesBelow(site).empty());
}

// The program's directory holds none of the node directories that the
// current one holds: the stop comes before any file is touched, and
// zelq-check's explanation of it says to copy the program into the game
// directory. A current directory without node directories, or a program
// directory with one of them, is no such case.
TEST(WhereItLooksTest, AProgramAwayFromTheNodeDirectoriesStopsWithThreeFirst) {
  struct Case {
    const char* what;
    const char* siteNodes;  // for the tree maker; empty: none
    bool programHoldsNode0;
    std::optional<StopPlace> stop;  // nullopt: all done
  } cases[] = {
      {"the installed copy run in a game directory", "0-3", false, StopPlace{0, 0, 3}},
      // As ever: pass 3 misses node 1's directory under the program's.
      {"a program directory that holds one node of the game", "0-3", true, StopPlace{3, 1, 3}},
      {"a current directory without node directories", "", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path game = dir / "game", installed = dir / "installed";
    fs::create_directories(game);
    fs::create_directories(installed);
    if (*c.siteNodes != '\0') {
      ASSERT_TRUE(MakeSampleTree(game, {"--nodes", c.siteNodes, "--program-dir",
                                        ProgramDirText(installed)}));
    }
    if (c.programHoldsNode0) {
      fs::create_directories(installed / "Quor0");
      WriteBytes(installed / "Quor0" / "Quorvex.Cfg", OldConfigsNaming("Host", 1));
    }
    const Files before = FilesBelow(game);
    fs::copy_file(ZELQ_UPGRADE_BINARY, installed / "zelq-upgrade");

    Ended run = RunProgram({(installed / "zelq-upgrade").string()}, game, "y");
    EXPECT_EQ(UpgradeStop(run.output), c.stop) << run.output;
    if (!c.stop) {
      EXPECT_TRUE(AllDone(run)) << run.output;
    }
    if (c.stop != StopPlace{0, 0, 3}) continue;
    EXPECT_EQ(run.status, 3) << run.output;
    ExpectFiles(FilesBelow(game), before);

    const std::string message = run.output.substr(run.output.rfind("Runtime error"));
    Ended explained = RunCheck(game, {"--explain", message});
    EXPECT_EQ(explained.status, 0) << explained.output;
    EXPECT_TRUE(Says(explained.output, "copy it into the game directory and run it there, as "
                                       "./zelq-upgrade"))
        << explained.output;
  }
}

}  // namespace
}  // namespace zelq
