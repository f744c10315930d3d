// The walk of the memory host's games on the real Windows host under Wine:
// the Windows build's upgrade with its call table under the test's control
// (zelq-upgrade-faulty.exe), each call of a whole run failed with each
// Windows error that fits it and made the point where the program ends, as
// a kill would. After each: the program stopped with the code the host's
// error table gives (or went on where the failure is not reported or is
// tried again), nothing of any node's or list's data is lost, the files
// stand in a stage of their converters; and run again without a fault, the
// upgrade finishes as one uninterrupted run leaves the tree or stops with
// its code having changed nothing. Built with the Linux programs, which
// make the games; the Windows build's tests run it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/sample_game.hpp"
#include "testing/stages.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

constexpr int kEndedAtACall = 240;  // as zelq-upgrade-faulty ends there
constexpr long kFewCalls = 300;

// Windows errors by number, and the DOS code the host's table gives each:
// on a write, on a read, elsewhere.
struct WindowsError {
  const char* name;
  unsigned long number;
  int code, onWrite, onRead;
};

const WindowsError kFileNotFound{"ERROR_FILE_NOT_FOUND", 2, 2, 2, 2},
    kPathNotFound{"ERROR_PATH_NOT_FOUND", 3, 3, 3, 3},
    kTooManyOpenFiles{"ERROR_TOO_MANY_OPEN_FILES", 4, 4, 4, 4},
    kAccessDenied{"ERROR_ACCESS_DENIED", 5, 5, 5, 5},
    kSharingViolation{"ERROR_SHARING_VIOLATION", 32, 5, 5, 5},
    kLockViolation{"ERROR_LOCK_VIOLATION", 33, 5, 5, 5},
    kDiskFull{"ERROR_DISK_FULL", 112, 101, 101, 101},
    kHandleDiskFull{"ERROR_HANDLE_DISK_FULL", 39, 101, 101, 101},
    kWriteProtect{"ERROR_WRITE_PROTECT", 19, 150, 150, 150},
    kNotReady{"ERROR_NOT_READY", 21, 152, 152, 152},
    kCrc{"ERROR_CRC", 23, 154, 154, 154},
    kGenFailure{"ERROR_GEN_FAILURE", 31, 162, 162, 162},
    kInvalidName{"ERROR_INVALID_NAME", 123, 3, 3, 3},
    kIoDevice{"ERROR_IO_DEVICE", 1117, 162, 160, 161},
    kInvalidParameter{"ERROR_INVALID_PARAMETER", 87, 162, 162, 162};

// The errors each call may answer with.
std::vector<WindowsError> FittingErrors(const std::string& call) {
  if (call == "CreateFileW")
    return {kFileNotFound, kPathNotFound, kTooManyOpenFiles, kAccessDenied, kSharingViolation,
            kLockViolation, kDiskFull, kWriteProtect, kNotReady, kInvalidName, kGenFailure};
  if (call == "DeleteFileW")
    return {kFileNotFound, kPathNotFound, kAccessDenied, kSharingViolation, kWriteProtect,
            kNotReady};
  if (call == "GetFileAttributesW")
    return {kFileNotFound, kPathNotFound, kAccessDenied, kNotReady, kInvalidName};
  if (call == "GetFullPathNameW") return {kInvalidName, kNotReady};
  if (call == "ReadFile") return {kAccessDenied, kLockViolation, kNotReady, kCrc, kIoDevice};
  if (call == "WriteFile")
    return {kAccessDenied, kLockViolation, kDiskFull, kHandleDiskFull, kWriteProtect, kNotReady,
            kIoDevice};
  if (call == "SetEndOfFile") return {kAccessDenied, kDiskFull, kWriteProtect, kIoDevice};
  if (call == "FlushFileBuffers") return {kDiskFull, kWriteProtect, kNotReady, kIoDevice};
  if (call == "SetFilePointerEx") return {kInvalidParameter, kNotReady};
  if (call == "CloseHandle") return {kIoDevice};
  if (call == "CreateMutexW") return {kAccessDenied, kInvalidName};
  if (call == "GetModuleFileNameW") return {kGenFailure};
  if (call == "GetFileType" || call == "GetFileInformationByHandle" ||
      call == "SetFileInformationByHandle" || call == "WaitForSingleObject" ||
      call == "ReleaseMutex")
    return {kAccessDenied, kNotReady, kGenFailure};
  return {};  // the plain stream's calls: their failures are their own tests'
}

struct WineRun {
  int status = 0;
  std::string output;
  bool allDone = false;
};

struct Game {
  const char* name;
  std::function<Sample(const fs::path& game)> make;
  int stride = 1;  // every `stride`th of the frequent calls is walked
  int shards = 1;
};

struct Part {
  Game game;
  int shard;
};

struct Tally {
  long failed = 0, stopped = 0, wentOn = 0, ended = 0;
  long finishedAgain = 0, stoppedAgain = 0, lost = 0;
  long wineStartsFailed = 0;
};

Tally totals;

// A Wine prefix of the game's own whose drive C: holds it as C:\GAME, the
// rest of C: shared with the suite's prefix: walks run side by side.
class GameDrive {
 public:
  GameDrive() {
    const fs::path prefix = dir_ / "prefix";
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(c());
    for (const char* file : {"system.reg", "user.reg", "userdef.reg", ".update-timestamp"})
      fs::copy_file(suite / file, prefix / file);
    for (const auto& entry : fs::directory_iterator(suite / "drive_c"))
      fs::create_directory_symlink(entry.path(), c() / entry.path().filename());
    fs::create_directory_symlink(c(), prefix / "dosdevices" / "c:");
    fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
    setenv("WINEPREFIX", prefix.c_str(), 1);
    // One server for all its runs, as the suite's.
    RunProgram({Environment("ZELQ_WINESERVER"), "-p"}, dir_.path());
  }
  ~GameDrive() {
    RunProgram({Environment("ZELQ_WINESERVER"), "-k"}, dir_.path());
    setenv("WINEPREFIX", suite.c_str(), 1);
  }
  fs::path c() const { return dir_ / "c"; }

 private:
  const fs::path suite = Environment("WINEPREFIX");
  TempDir dir_;
};

class WineWalk : public ::testing::TestWithParam<Part> {
 protected:
  void SetUp() override {
    sample = GetParam().game.make(game());
    pristine = FilesBelow(game());
    program = drive.c() / "zelq-upgrade.exe";
    fs::copy_file(Environment("ZELQ_FAULTY_UPGRADE"), program);
    const fs::path log = drive.c() / "calls.log";
    setenv("ZELQ_CALL_LOG", log.c_str(), 1);
    const WineRun clean = Run("");
    unsetenv("ZELQ_CALL_LOG");
    ASSERT_EQ(clean.status, 0) << clean.output;
    ASSERT_TRUE(clean.allDone);
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.ends_with('\r')) line.pop_back();  // written in Windows' text mode
      calls.push_back(line);
    }
    finished = Tree();
    const Verdict done = Judge(finished, sample);
    ASSERT_TRUE(done.problems.empty()) << done.problems.front();
  }

  fs::path game() const { return drive.c() / "GAME"; }

  Files Tree() const {
    Files files = FilesBelow(game());
    files.erase("zelq-upgrade.exe");
    return files;
  }

  void Restore() {
    fs::remove_all(game());
    for (const auto& [path, bytes] : pristine) {
      fs::create_directories((game() / path).parent_path());
      WriteBytes(game() / path, bytes);
    }
    fs::create_hard_link(program, game() / "zelq-upgrade.exe");
  }

  // A run of the upgrade in the game, answering y, with `fault` in the
  // environment where it is not empty.
  WineRun Run(const std::string& fault) {
    if (!fs::exists(game() / "zelq-upgrade.exe")) fs::create_hard_link(program, game() / "zelq-upgrade.exe");
    if (fault.empty()) {
      unsetenv("ZELQ_CALL_FAULT");
    } else {
      setenv("ZELQ_CALL_FAULT", fault.c_str(), 1);
    }
    Ended ended = RunProgram({Environment("ZELQ_WINE"), "zelq-upgrade.exe"}, game(), "y");
    // Status 1 with not a byte written is Wine's start that failed, now and
    // then under load: the program shows its banner before it touches a file
    // and never ends with 1. Started again, a few times at most.
    for (int again = 0; again < 3 && ended.status == 1 && ended.output.empty(); ++again) {
      ++tally.wineStartsFailed;
      ended = RunProgram({Environment("ZELQ_WINE"), "zelq-upgrade.exe"}, game(), "y");
    }
    unsetenv("ZELQ_CALL_FAULT");
    WineRun run{ended.status, ended.output, ended.output.find("All done!") != std::string::npos};
    return run;
  }

  void JudgeState(const std::string& point) {
    const Verdict verdict = Judge(Tree(), sample);
    if (verdict.lost) ++tally.lost;
    EXPECT_FALSE(verdict.lost) << point;
    for (const std::string& problem : verdict.problems) {
      if (shown++ < 20) ADD_FAILURE() << point << ": " << problem;
    }
  }

  void RunAgain(const std::string& point) {
    const Files left = Tree();
    const WineRun again = Run("");
    const Files after = Tree();
    if (again.status == 0 && again.allDone) {
      ++tally.finishedAgain;
      if (after != finished && shown++ < 20)
        ADD_FAILURE() << point << ", run again: finished, but not as one run leaves the tree";
      return;
    }
    ++tally.stoppedAgain;
    EXPECT_TRUE(FailureCode(again.output) == again.status)
        << point << ", run again: status " << again.status;
    if (after != left && shown++ < 20)
      ADD_FAILURE() << point << ", run again: stopped with " << again.status << " and changed it";
  }

  // The points of this shard: the place of each walked call in the run,
  // and its number among the calls of its name. Every call of a name is
  // walked that a run makes a few hundred times at most; of the rest (the
  // absent nodes' existence tests, the spinner's writes) every `stride`th.
  template <typename Point>
  void Walk(Point point) {
    const Game& g = GetParam().game;
    std::map<std::string, long> made, numbers;
    for (const std::string& call : calls) ++made[call];
    long walked = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const long nth = ++numbers[calls[i]];
      if (made[calls[i]] > kFewCalls && i % static_cast<std::size_t>(g.stride) != 0) continue;
      if (walked++ % g.shards != GetParam().shard) continue;
      point(calls[i], nth, std::string(g.name) + " call " + std::to_string(i + 1) + " (" +
                               calls[i] + " " + std::to_string(nth) + ")");
    }
  }

  void TearDown() override {
    totals.failed += tally.failed;
    totals.stopped += tally.stopped;
    totals.wentOn += tally.wentOn;
    totals.ended += tally.ended;
    totals.finishedAgain += tally.finishedAgain;
    totals.stoppedAgain += tally.stoppedAgain;
    totals.lost += tally.lost;
    std::printf("%s: %zu calls; %ld failed: %ld stopped, %ld went on; %ld ended; run again: "
                "%ld finished, %ld stopped; %ld lost; Wine failed to start %ld runs\n",
                GetParam().game.name, calls.size(), tally.failed, tally.stopped, tally.wentOn,
                tally.ended, tally.finishedAgain, tally.stoppedAgain, tally.lost,
                tally.wineStartsFailed);
  }

  GameDrive drive;
  Sample sample;
  Files pristine, finished;
  fs::path program;
  std::vector<std::string> calls;
  Tally tally;
  int shown = 0;
};

// The codes the host's table gives `error`, on a transfer or elsewhere; a
// failed flush is a write fault whatever the error; the end test of a record
// file answers a failed move "not at the end", and the read after it finds
// no record (100), as on every host.
bool IsItsCode(const WineRun& run, const std::string& call, const WindowsError& error) {
  std::vector<int> codes = {error.code, error.onWrite, error.onRead};
  if (call == "FlushFileBuffers") codes = {160};
  if (call == "SetFilePointerEx") codes.push_back(100);
  for (int code : codes) {
    if (run.status == code && FailureCode(run.output) == code)
      return true;
  }
  return false;
}

TEST_P(WineWalk, EveryCallFailedStopsWithItsCodeAndLosesNothing) {
  Walk([&](const std::string& call, long nth, const std::string& name) {
    for (const WindowsError& error : FittingErrors(call)) {
      Restore();
      const std::string point = name + " failed with " + error.name;
      const WineRun run = Run(call + " " + std::to_string(nth) + " " + std::to_string(error.number));
      ++tally.failed;
      const bool wentOn = run.status == 0 && run.allDone;
      tally.wentOn += wentOn;
      tally.stopped += !wentOn;
      EXPECT_TRUE(wentOn || IsItsCode(run, call, error))
          << point << ": status " << run.status << ", " << run.output.substr(run.output.size() > 80 ? run.output.size() - 80 : 0);
      JudgeState(point);
      RunAgain(point);
    }
  });
}

TEST_P(WineWalk, EndedAtEveryCallLosesNothing) {
  Walk([&](const std::string& call, long nth, const std::string& name) {
    Restore();
    const std::string point = name + " ended";
    const WineRun run = Run(call + " " + std::to_string(nth) + " end");
    ++tally.ended;
    EXPECT_EQ(run.status, kEndedAtACall) << point;
    JudgeState(point);
    RunAgain(point);
  });
}

std::vector<Part> Parts(std::initializer_list<Game> games) {
  std::vector<Part> parts;
  for (const Game& game : games) {
    for (int k = 0; k < game.shards; ++k) parts.push_back({game, k});
  }
  return parts;
}

INSTANTIATE_TEST_SUITE_P(Games, WineWalk,
                         ::testing::ValuesIn(Parts({
                             {"sample", MakeTheSample, 13, 16},
                         })),
                         [](const ::testing::TestParamInfo<Part>& info) {
                           const Game& game = info.param.game;
                           return std::string(game.name) +
                                  (game.shards > 1 ? "_" + std::to_string(info.param.shard + 1)
                                                   : "");
                         });

}  // namespace
}  // namespace zelq
