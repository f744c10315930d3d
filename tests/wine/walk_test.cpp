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

// Windows errors by number; the codes are the host's. Those that say a name
// is missing or wrong, or that another holds the file, are each walked; of
// the others one of each codes.
const HostError kFileNotFound{"ERROR_FILE_NOT_FOUND", 2, false, 3},
    kPathNotFound{"ERROR_PATH_NOT_FOUND", 3, false},
    kTooManyOpenFiles{"ERROR_TOO_MANY_OPEN_FILES", 4},
    kAccessDenied{"ERROR_ACCESS_DENIED", 5},
    kSharingViolation{"ERROR_SHARING_VIOLATION", 32, false},
    kLockViolation{"ERROR_LOCK_VIOLATION", 33, false},
    kDiskFull{"ERROR_DISK_FULL", 112},
    kHandleDiskFull{"ERROR_HANDLE_DISK_FULL", 39},
    kWriteProtect{"ERROR_WRITE_PROTECT", 19},
    kNotReady{"ERROR_NOT_READY", 21},
    kCrc{"ERROR_CRC", 23},
    kGenFailure{"ERROR_GEN_FAILURE", 31},
    kInvalidName{"ERROR_INVALID_NAME", 123, false},
    kIoDevice{"ERROR_IO_DEVICE", 1117},
    kInvalidParameter{"ERROR_INVALID_PARAMETER", 87};

// The errors each call may answer with.
std::vector<HostError> WindowsErrors(const std::string& call) {
  if (call == "CreateFileW")
    return {kFileNotFound, kPathNotFound, kTooManyOpenFiles, kAccessDenied, kSharingViolation,
            kLockViolation, kDiskFull, kWriteProtect, kNotReady, kInvalidName, kGenFailure};
  if (call == "DeleteFileW")
    return {kFileNotFound, kPathNotFound, kAccessDenied, kSharingViolation, kWriteProtect,
            kNotReady};
  // The look-ups are not failed with the errors that say a name is missing
  // or wrong: of a name the program took from a listing or made itself, no
  // system says them, and the program would take the name for absent (as on
  // the POSIX host).
  if (call == "GetFileAttributesW") return {kAccessDenied, kNotReady};
  if (call == "GetFullPathNameW") return {kNotReady};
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
  // One drive and one server for all the walk's tests in a process (their
  // start costs a test's runs); each test's game made on it anew.
  WineWalk() {
    fs::remove_all(Game());
    fs::copy_file(Environment("ZELQ_FAULTY_UPGRADE"), Program(),
                  fs::copy_options::overwrite_existing);
  }

  static const GameDrive& Drive() {
    static const GameDrive drive;
    return drive;
  }

  fs::path Game() const override { return Drive().c() / "GAME"; }
  std::string ProgramName() const override { return "zelq-upgrade.exe"; }
  fs::path Program() const override { return Drive().c() / "zelq-upgrade.exe"; }
  fs::path LogFile() const override { return Drive().c() / "calls.log"; }

  WalkRun Run(const std::string& fault, std::string_view input = "y") override {
    if (fault.empty()) {
      unsetenv("ZELQ_CALL_FAULT");
    } else {
      setenv("ZELQ_CALL_FAULT", fault.c_str(), 1);
    }
    const Ended ended = RunUnderWine({ProgramName()}, Game(), input, wineStartsFailed_);
    unsetenv("ZELQ_CALL_FAULT");
    return {ended.status, ended.output, ended.output.find("All done!") != std::string::npos};
  }

  std::vector<HostError> FittingErrors(const std::string& call) const override {
    return WindowsErrors(call);
  }
  std::vector<HostError> AllErrors() const override {
    return {kFileNotFound, kPathNotFound, kTooManyOpenFiles, kAccessDenied, kSharingViolation,
            kLockViolation, kDiskFull, kHandleDiskFull, kWriteProtect, kNotReady, kCrc,
            kGenFailure, kInvalidName, kIoDevice, kInvalidParameter};
  }

  std::string FlushCall() const override { return "FlushFileBuffers"; }

  std::string Notes() const override {
    return "; Wine failed to start " + std::to_string(wineStartsFailed_) + " runs";
  }

 private:
  long wineStartsFailed_ = 0;
};

TEST_P(WineWalk, EveryCallFailedStopsWithItsCodeAndLosesNothing) { FailEveryCall(); }

TEST_P(WineWalk, EndedAtEveryCallLosesNothing) { EndAtEveryCall(); }

// Each run costs Wine's start (some 0.2 s under load): beside the sample,
// whose every point is walked, the games are failed at every 9th point of
// their plans and ended at every 2nd gap; the configurations, whose records
// move in blocks and so make few points, failed at every 2nd and ended at
// every gap.
INSTANTIATE_TEST_SUITE_P(Games, WineWalk,
                         ::testing::ValuesIn(WalkParts({
                             {"sample", MakeTheSample},
                             {"leftovers", Leftovers, 9, true, 2},
                             {"list_cut_on_its_way_back", ListCutOnItsWayBack, 9, true, 2},
                             {"configs_of_777_records", ConfigsOf777Records, 2, true, 1},
                         })),
                         WalkPartName);

}  // namespace
}  // namespace zelq
