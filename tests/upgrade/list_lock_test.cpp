// A command list in a directory that the run's own lock covers: the run
// rewrites it without locking it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

const std::vector<std::string> kSample = {"--nodes", "0-3", "--players", "3", "--configs", "2"};

// A list in the current or the program directory lies under the run's own
// lock: taken again through another descriptor, it would be in the way of
// the run itself. Run from a site with the program elsewhere.
TEST(OneRunTest, AListInADirectoryOfTheRunsLockIsNotLockedAgain) {
  for (const bool inProgramDir : {false, true}) {
    SCOPED_TRACE(inProgramDir ? "list in the program directory" : "list in the current one");
    TempDir dir;
    const fs::path site = dir / "site", programDir = dir / "program";
    fs::create_directories(site);
    fs::create_directories(programDir);
    ASSERT_TRUE(MakeSampleTree(programDir, kSample));
    // The program directory as it is spelt: the tree maker makes what it names.
    const std::string hostDir = DosPath(programDir);
    std::vector<std::string> options = kSample;
    options.insert(options.end(), {"--program-dir", ProgramDirText(programDir), "--host-dir",
                                   inProgramDir ? hostDir : "."});
    ASSERT_TRUE(MakeSampleTree(site, options));
    const fs::path program = programDir / "zelq-upgrade";
    fs::copy_file(ZELQ_UPGRADE_BINARY, program);
    const fs::path list = (inProgramDir ? programDir : site) / "3rdparty.dat";
    std::string expected = ReadBytes(list);
    for (int n : {0, 1, 2, 3}) {
      const std::string launch = "\r\n" + ExpectedLaunchLine(programDir, n) + "\r\n";
      ASSERT_NE(expected.find(launch), std::string::npos) << n;
      expected.replace(expected.find(launch), launch.size(),
                       "\r\n" + ExpectedCallLine(programDir, n) + "\r\n");
    }
    Ended run = RunProgram({program.string()}, site, "y");
    EXPECT_TRUE(run.output.ends_with("All done!\r\n\r\n")) << run.output;
    EXPECT_EQ(ReadBytes(list), expected);
  }
}

}  // namespace
}  // namespace zelq
