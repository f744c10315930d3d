// The locks of whole runs, on every host: of two copies started at once in
// one game, one stops with 5 before it changes a file while the other holds
// the run's lock; a command list in a directory that the run's own lock
// covers is rewritten without being locked again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host/files.hpp"
#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

const std::vector<std::string> kSample = {"--nodes", "0-3", "--players", "3", "--configs", "2"};

bool StoppedWithFive(const std::string& output) {
  const std::size_t message = output.rfind("Runtime");
  return message != std::string::npos && IsFailureMessage(output.substr(message), 5);
}

// The test holds the game's list, as another run would: the copy that takes
// the run's lock waits there, before it has changed anything, while the
// other finds the run's lock taken. Let go, the list is the first's.
TEST(OneRunTest, OfTwoCopiesStartedAtOnceOneStopsWithFiveTheOtherGoesThrough) {
  TempDir dir;
  const fs::path game = dir / "game", program = game / "zelq-upgrade";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, kSample));
  fs::copy_file(ZELQ_UPGRADE_BINARY, program);
  const Files before = FilesBelow(game);
  {
    InDirectory in(game);
    ASSERT_EQ(host::LockListDirectory("Host\\3rdparty.dat"), 0);
  }
  Launch launch;
  launch.argv = {program.string()};
  launch.directory = game;
  Child first(launch), second(launch);
  Child* copies[] = {&first, &second};
  for (Child* copy : copies) {
    copy->Write("y");
    copy->CloseInput();
  }
  std::string outputs[2];
  // Looked for within the wait for the list: past it the other stops with 5 too.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(host::kListLockWaitSeconds);
  while (!StoppedWithFive(outputs[0]) && !StoppedWithFive(outputs[1]) &&
         std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 2; ++i) copies[i]->Read(outputs[i], 5);
  }
  const int stopped = StoppedWithFive(outputs[0]) ? 0 : 1;
  ASSERT_TRUE(StoppedWithFive(outputs[stopped])) << outputs[0] << "\n" << outputs[1];
  ExpectFiles(FilesBelow(game), before);
  host::UnlockListDirectory();
  Status statuses[2];
  for (int i = 0; i < 2; ++i) {
    while (copies[i]->Read(outputs[i], -1)) {
    }
    statuses[i] = copies[i]->Wait([] {});
  }
  EXPECT_EQ(statuses[stopped], 5);
  EXPECT_EQ(statuses[1 - stopped], 0);
  EXPECT_TRUE(outputs[1 - stopped].ends_with("All done!\r\n\r\n")) << outputs[1 - stopped];
  ExpectFiles(FilesBelow(game), Upgraded(game, before, {0, 1, 2, 3}));
}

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
