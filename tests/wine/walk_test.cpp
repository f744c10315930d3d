// The walk of whole runs on the real Windows host under Wine
// (testing/call_walk.hpp tells what is judged): the Windows build's upgrade
// with its call table under the test's control (zelq-upgrade-faulty.exe),
// each call of a whole run failed with each Windows error that fits it and
// made the point where the program ends, as a kill would. Built with the
// Linux programs, which make the games; the Windows build's tests run it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/call_walk.hpp"
#include "testing/process.hpp"
#include "testing/sample_game.hpp"
#include "testing/temp_dir.hpp"
#include "testing/wine_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// Windows errors by number, and the DOS code the host's table gives each:
// on a write, on a read, elsewhere.
const HostError kFileNotFound{"ERROR_FILE_NOT_FOUND", 2, 2, 2, 2},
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
    // A name the system fails to make full was not looked for: no "path not found".
    kInvalidFullName{"ERROR_INVALID_NAME", 123, 162, 162, 162},
    kIoDevice{"ERROR_IO_DEVICE", 1117, 162, 160, 161},
    kInvalidParameter{"ERROR_INVALID_PARAMETER", 87, 162, 162, 162};

// The errors each call may answer with.
std::vector<HostError> WindowsErrors(const std::string& call) {
  if (call == "CreateFileW")
    return {kFileNotFound, kPathNotFound, kTooManyOpenFiles, kAccessDenied, kSharingViolation,
            kLockViolation, kDiskFull, kWriteProtect, kNotReady, kInvalidName, kGenFailure};
  if (call == "DeleteFileW")
    return {kFileNotFound, kPathNotFound, kAccessDenied, kSharingViolation, kWriteProtect,
            kNotReady};
  if (call == "GetFileAttributesW")
    return {kFileNotFound, kPathNotFound, kAccessDenied, kNotReady, kInvalidName};
  if (call == "GetFullPathNameW") return {kInvalidFullName, kNotReady};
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

class WineWalk : public CallWalk {
 protected:
  WineWalk() { fs::copy_file(Environment("ZELQ_FAULTY_UPGRADE"), Program()); }

  fs::path Game() const override { return drive_.c() / "GAME"; }
  std::string ProgramName() const override { return "zelq-upgrade.exe"; }
  fs::path Program() const override { return drive_.c() / "zelq-upgrade.exe"; }
  fs::path LogFile() const override { return drive_.c() / "calls.log"; }

  WalkRun Run(const std::string& fault) override {
    if (fault.empty()) {
      unsetenv("ZELQ_CALL_FAULT");
    } else {
      setenv("ZELQ_CALL_FAULT", fault.c_str(), 1);
    }
    const Ended ended = RunUnderWine({ProgramName()}, Game(), "y", wineStartsFailed_);
    unsetenv("ZELQ_CALL_FAULT");
    return {ended.status, ended.output, ended.output.find("All done!") != std::string::npos};
  }

  std::vector<HostError> FittingErrors(const std::string& call) const override {
    return WindowsErrors(call);
  }

  // A failed flush is a write fault whatever the error; the end test of a
  // record file answers a failed move "not at the end", and the read after
  // it finds no record (100), as on every host.
  bool Fits(const std::string& call, const HostError& error, const WalkRun& run) const override {
    if (call == "FlushFileBuffers") return StoppedWith(run, {160});
    // A directory's open that finds nothing is its path not found.
    const bool directoryMissing = call == "CreateFileW" && error.number == 2;
    return CallWalk::Fits(call, error, run) ||
           (call == "SetFilePointerEx" && StoppedWith(run, {100})) ||
           (directoryMissing && StoppedWith(run, {3}));
  }

  std::string Notes() const override {
    return "; Wine failed to start " + std::to_string(wineStartsFailed_) + " runs";
  }

 private:
  GameDrive drive_;
  long wineStartsFailed_ = 0;
};

TEST_P(WineWalk, EveryCallFailedStopsWithItsCodeAndLosesNothing) { FailEveryCall(); }

TEST_P(WineWalk, EndedAtEveryCallLosesNothing) { EndAtEveryCall(); }

// Each run costs Wine's start (some 0.2 s under load): beside the sample,
// whose rare calls are all walked, the other games are walked at every
// 43rd or 131st call of any kind (and at the calls a run makes once), some
// 170 and 110 calls each; the memory walk and the POSIX one take each of
// their rare calls. Their shards as
// CMakeLists.txt names them.
INSTANTIATE_TEST_SUITE_P(Games, WineWalk,
                         ::testing::ValuesIn(WalkParts({
                             {"sample", MakeTheSample, 13, 16},
                             {"leftovers", Leftovers, 43, 2, true, 1},
                             {"list_cut_on_its_way_back", ListCutOnItsWayBack, 43, 2, true, 1},
                             {"configs_of_777_records", ConfigsOf777Records, 131, 2, true, 1},
                         })),
                         WalkPartName);

}  // namespace
}  // namespace zelq
