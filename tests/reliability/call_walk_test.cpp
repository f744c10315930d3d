// The walk of the sample on the POSIX host itself: zelq-upgrade-faulty, the
// upgrade with the host's call tables under the test's control, failed at
// each call of a clean run with each errno that fits it and ended at each
// (testing/call_walk.hpp tells what is judged). Where the strace walk proves
// the kernel boundary, this one reaches every call of the host's own, those
// that strace cannot fail apart (a stream's read from a file's), in a run a
// tenth as long.
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/call_walk.hpp"
#include "testing/process.hpp"
#include "testing/sample_game.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// The errors by number, with the DOS codes the host's table gives them: on
// a write, on a read, elsewhere. EINTR is tried again wherever the host
// makes a call that a signal may break.
const HostError kNoEntry{"ENOENT", ENOENT, 2, 2, 2}, kNotDirectory{"ENOTDIR", ENOTDIR, 3, 3, 3},
    kNameTooLong{"ENAMETOOLONG", ENAMETOOLONG, 3, 3, 3}, kLoop{"ELOOP", ELOOP, 3, 3, 3},
    kProcessFiles{"EMFILE", EMFILE, 4, 4, 4}, kSystemFiles{"ENFILE", ENFILE, 4, 4, 4},
    kAccess{"EACCES", EACCES, 5, 5, 5}, kPermission{"EPERM", EPERM, 5, 5, 5},
    kIsDirectory{"EISDIR", EISDIR, 5, 5, 5}, kNoSpace{"ENOSPC", ENOSPC, 162, 101, 162},
    kQuota{"EDQUOT", EDQUOT, 162, 101, 162}, kTooBig{"EFBIG", EFBIG, 162, 101, 162},
    kReadOnly{"EROFS", EROFS, 150, 150, 150}, kNoDevice{"ENXIO", ENXIO, 152, 152, 152},
    kIo{"EIO", EIO, 162, 160, 161}, kBusy{"EBUSY", EBUSY, 162, 162, 162},
    kInvalid{"EINVAL", EINVAL, 162, 162, 162}, kExists{"EEXIST", EEXIST, 162, 162, 162},
    kLinks{"EMLINK", EMLINK, 162, 162, 162}, kNoLocks{"ENOLCK", ENOLCK, 162, 162, 162},
    kWouldBlock{"EWOULDBLOCK", EWOULDBLOCK, 162, 162, 162},
    kInterrupted{"EINTR", EINTR, 162, 162, 162};

class PosixWalk : public CallWalk {
 protected:
  PosixWalk() {
    fs::create_directories(Game());
    fs::copy_file(ZELQ_FAULTY_UPGRADE_BINARY, Program());
  }

  fs::path Game() const override { return root_ / "drive_c" / "GAME"; }
  std::string ProgramName() const override { return "zelq-upgrade"; }
  fs::path Program() const override { return root_ / "zelq-upgrade-faulty"; }
  fs::path LogFile() const override { return root_ / "calls.log"; }

  WalkRun Run(const std::string& fault) override {
    if (fault.empty()) {
      unsetenv("ZELQ_CALL_FAULT");
    } else {
      setenv("ZELQ_CALL_FAULT", fault.c_str(), 1);
    }
    const Ended ended = RunProgram({(Game() / ProgramName()).string()}, Game(), "y");
    unsetenv("ZELQ_CALL_FAULT");
    return {ended.status, ended.output, ended.output.find("All done!") != std::string::npos};
  }

  std::vector<HostError> FittingErrors(const std::string& call) const override {
    if (call == "openat")
      return {kNoEntry,  kNotDirectory, kAccess,       kPermission,   kReadOnly,
              kNoSpace,  kQuota,        kIo,           kProcessFiles, kSystemFiles,
              kLoop,     kNameTooLong,  kBusy,         kNoDevice,     kInterrupted};
    // The existence test's call is not failed with ENOENT: it would say a
    // file the listing holds is absent, which no system says of it.
    if (call == "statx" || call == "fstatat")
      return {kNotDirectory, kAccess, kLoop, kNameTooLong, kIo};
    if (call == "fstat" || call == "fstatfs") return {kIo};
    if (call == "read") return {kIo, kIsDirectory, kInterrupted};
    if (call == "write") return {kNoSpace, kQuota, kTooBig, kIo, kInterrupted};
    if (call == "lseek") return {kIo, kInvalid};
    if (call == "close") return {kIo, kNoSpace, kQuota, kInterrupted};
    if (call == "fsync") return {kIo, kNoSpace, kQuota, kReadOnly, kInterrupted};
    if (call == "ftruncate") return {kIo, kPermission};
    if (call == "unlinkat")
      return {kNoEntry, kNotDirectory, kAccess, kPermission, kReadOnly, kBusy, kIo};
    if (call == "linkat")
      return {kNoEntry, kAccess, kPermission, kExists, kNoSpace, kQuota, kLinks, kIo, kInterrupted};
    if (call == "fchown" || call == "fchmod") return {kPermission, kReadOnly, kIo};
    if (call == "flock") return {kWouldBlock, kNoLocks, kInterrupted};
    if (call == "readlinkat" || call == "readlink") return {kNoEntry, kAccess, kIo};
    if (call == "getdents64" || call == "readdir") return {kNoEntry, kIo, kInterrupted};
    if (call == "fchdir") return {kAccess, kIo};
    if (call == "getcwd") return {kNoEntry, kAccess};
    if (call == "inotify_init1") return {kProcessFiles, kSystemFiles};
    if (call == "inotify_add_watch") return {kAccess, kNoSpace};
    if (call == "dup") return {kProcessFiles};
    if (call == "fdopendir") return {kProcessFiles};
    if (call == "realpath") return {kNoEntry, kAccess, kLoop, kNameTooLong, kIo};
    if (call == "access") return {kNoEntry, kAccess};
    return {};  // the signals' and the plain streams' calls: their failures are their own tests'
  }

  // A failed flush is a write fault whatever the error; the end test of a
  // record file answers a failed move "not at the end", and the read after
  // it finds no record (100); a name the program may not take over (a link,
  // one another made meanwhile) is refused (5), as a lock another holds is;
  // a directory missing on the way to a name, or a file made in a directory
  // gone, is a path not found (3), and a name found missing but taken when
  // the file is made is another's (5); an interrupted
  // call is made again, and an interruption reported is a fault.
  std::vector<int> Codes(const std::string& call, const HostError& error) const override {
    if (error.number == EINTR) return {};
    if (call == "fsync") return {160};
    std::vector<int> codes = CallWalk::Codes(call, error);
    if (call == "lseek") codes.push_back(100);
    if (error.number == ELOOP || error.number == EEXIST || error.number == EWOULDBLOCK)
      codes.push_back(5);
    if (error.number == ENOENT) codes.insert(codes.end(), {3, 5});
    return codes;
  }

 private:
  TempDir root_;
};

TEST_P(PosixWalk, EveryCallFailedStopsWithItsCodeAndLosesNothing) { FailEveryCall(); }

TEST_P(PosixWalk, EndedAtEveryCallLosesNothing) { EndAtEveryCall(); }

INSTANTIATE_TEST_SUITE_P(Games, PosixWalk,
                         ::testing::ValuesIn(WalkParts({{"sample", MakeTheSample, 7, 12}})),
                         WalkPartName);

}  // namespace
}  // namespace zelq
