// The locks of whole runs, on every host: of two copies started at once in
// one game, one stops with 5 before it changes a file while the other holds
// the run's lock; a command list in a directory that the run's own lock
// covers is rewritten without being locked again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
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

// A sample game with `binary` in it, whose list the test holds, as another
// run would, until it lets it go.
struct HeldList {
  TempDir dir;
  fs::path game = dir / "game", program = game / "zelq-upgrade";
  Files before;

  explicit HeldList(const char* binary) {
    fs::create_directories(game);
    if (!MakeSampleTree(game, kSample)) throw std::runtime_error("make-sample-tree failed");
    fs::copy_file(binary, program);
    before = FilesBelow(game);
    InDirectory in(game);
    if (host::LockListDirectory("Host\\3rdparty.dat") != 0)
      throw std::runtime_error("the list's lock could not be had");
  }
};

// The test holds the game's list, as another run would: the copy that takes
// the run's lock waits there, before it has changed anything, while the
// other finds the run's lock taken. Let go, the list is the first's.
TEST(OneRunTest, OfTwoCopiesStartedAtOnceOneStopsWithFiveTheOtherGoesThrough) {
  const HeldList held(ZELQ_UPGRADE_BINARY);
  const fs::path &game = held.game, &program = held.program;
  const Files& before = held.before;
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

#if !defined(_WIN32)
// The wait for a list that another run holds ends, refused with 5 before
// anything is changed, at its deadline, and also where its timer or clock
// cannot be had: without them it would wait for ever. The upgrade with its
// call table in the test's hands: the wait's calls failed, or its clock run
// a hundred times as fast, so that none of it takes ten real seconds.
TEST(ListLockWaitTest, EndsRefusedAtItsDeadlineOrWithoutItsTimerOrClock) {
  const HeldList held(ZELQ_FAULTY_UPGRADE_BINARY);
  const fs::path &game = held.game, &program = held.program;
  // Shorter than the wait: a run on the real clock is cut off.
  const auto patience = std::chrono::seconds(host::kListLockWaitSeconds / 2);
  auto run = [&](const std::vector<std::string>& environment) {
    Launch launch;
    launch.argv = {"/usr/bin/env"};
    launch.argv.insert(launch.argv.end(), environment.begin(), environment.end());
    launch.argv.push_back(program.string());
    launch.directory = game;
    Child child(launch);
    child.Write("y");
    child.CloseInput();
    Ended ended;
    ended.status = child.Wait([&] { child.Read(ended.output, 10); }, patience);
    while (child.Read(ended.output, 0)) {
    }
    return ended;
  };
  // The wait's own calls, counted in a run whose timer fails: its sigaction
  // and its first look at the clock come last before the timer's setitimer.
  const fs::path log = held.dir / "calls.log";
  ASSERT_EQ(run({"ZELQ_CALL_FAULT=setitimer 1 22", "ZELQ_CALL_LOG=" + log.string()}).status, 5);
  std::map<std::string, int> made;
  for (std::istringstream calls(ReadBytes(log)); ;) {
    std::string line;
    if (!std::getline(calls, line)) break;
    const std::string call = line.substr(0, line.find(' '));  // a call, and whether it changes
    if (call == "setitimer") break;
    ++made[call];
  }
  ASSERT_GT(made["sigaction"], 0);
  ASSERT_GT(made["clock_gettime"], 0);
  const struct {
    const char* what;
    std::string environment;
  } cases[] = {
      {"the deadline passed", "ZELQ_CLOCK_SPEED=100"},
      {"no timer", "ZELQ_CALL_FAULT=setitimer 1 22"},
      {"no alarm signal", "ZELQ_CALL_FAULT=sigaction " + std::to_string(made["sigaction"]) + " 22"},
      {"no clock",
       "ZELQ_CALL_FAULT=clock_gettime " + std::to_string(made["clock_gettime"]) + " 22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ended ended = run({c.environment});
    EXPECT_EQ(ended.status, 5) << ended.output;
    EXPECT_TRUE(StoppedWithFive(ended.output)) << ended.output;
    ExpectFiles(FilesBelow(game), held.before);
  }
  host::UnlockListDirectory();
}
#endif

}  // namespace
}  // namespace zelq
