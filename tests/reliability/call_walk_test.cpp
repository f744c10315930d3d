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
#include "testing/host_build.hpp"
#include "testing/process.hpp"
#include "testing/sample_game.hpp"
#include "testing/stages.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// The errors by number; the codes are the host's. Those that say a name is
// missing, taken or a link, or that a lock is held, and an interruption
// (tried again wherever the host makes a call that a signal may break), are
// each walked; of the others one of each codes.
const HostError kNoEntry{"ENOENT", ENOENT, false, 3}, kNotDirectory{"ENOTDIR", ENOTDIR, false},
    kNameTooLong{"ENAMETOOLONG", ENAMETOOLONG, false}, kLoop{"ELOOP", ELOOP, false, 5},
    kProcessFiles{"EMFILE", EMFILE}, kSystemFiles{"ENFILE", ENFILE}, kAccess{"EACCES", EACCES},
    kPermission{"EPERM", EPERM, false}, kIsDirectory{"EISDIR", EISDIR, false},
    kNoSpace{"ENOSPC", ENOSPC}, kQuota{"EDQUOT", EDQUOT}, kTooBig{"EFBIG", EFBIG},
    kReadOnly{"EROFS", EROFS}, kNoDevice{"ENXIO", ENXIO}, kIo{"EIO", EIO}, kBusy{"EBUSY", EBUSY},
    kInvalid{"EINVAL", EINVAL, false}, kExists{"EEXIST", EEXIST, false, 5},
    kLinks{"EMLINK", EMLINK}, kNoLocks{"ENOLCK", ENOLCK},
    kWouldBlock{"EWOULDBLOCK", EWOULDBLOCK, false, 5}, kInterrupted{"EINTR", EINTR, false, 0, true};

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

  WalkRun Run(const std::string& fault, std::string_view input = "y") override {
    if (fault.empty()) {
      unsetenv("ZELQ_CALL_FAULT");
    } else {
      setenv("ZELQ_CALL_FAULT", fault.c_str(), 1);
    }
    const Ended ended = RunProgram({(Game() / ProgramName()).string()}, Game(), input);
    unsetenv("ZELQ_CALL_FAULT");
    return {ended.status, ended.output, ended.output.find("All done!") != std::string::npos};
  }

  std::vector<HostError> AllErrors() const override {
    return {kNoEntry, kNotDirectory, kNameTooLong, kLoop,   kProcessFiles, kSystemFiles,
            kAccess,  kPermission,   kIsDirectory, kNoSpace, kQuota,       kTooBig,
            kReadOnly, kNoDevice,    kIo,          kBusy,    kInvalid,     kExists,
            kLinks,   kNoLocks,      kWouldBlock,  kInterrupted};
  }

  // The look-ups' calls (opens, states, listings) are not failed with the
  // errors that say a name is missing or out of reach (ENOENT, ENOTDIR,
  // ELOOP, ENAMETOOLONG): of a name the listing holds, one component long,
  // no system says them, and the program would take the name for absent.
  std::vector<HostError> FittingErrors(const std::string& call) const override {
    if (call == "openat")
      return {kAccess, kPermission,   kReadOnly,    kNoSpace, kQuota,    kIo,
              kProcessFiles, kSystemFiles, kBusy, kNoDevice, kInterrupted};
    if (call == "statx" || call == "fstatat") return {kAccess, kIo};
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
    if (call == "renameat")
      return {kAccess, kPermission, kReadOnly, kBusy, kNoSpace, kQuota, kIo, kInterrupted};
    if (call == "flock") return {kWouldBlock, kNoLocks, kInterrupted};
    if (call == "readlinkat" || call == "readlink") return {kNoEntry, kAccess, kIo};
    if (call == "getdents64" || call == "readdir") return {kIo, kInterrupted};
    if (call == "fchdir") return {kAccess, kIo};
    if (call == "getcwd") return {kNoEntry, kAccess};
    if (call == "inotify_init1") return {kProcessFiles, kSystemFiles};
    if (call == "inotify_add_watch") return {kAccess, kNoSpace};
    if (call == "dup") return {kProcessFiles};
    if (call == "fdopendir") return {kProcessFiles};
    if (call == "realpath") return {kNoEntry, kAccess, kLoop, kNameTooLong, kIo};
    if (call == "access") return {kNoEntry, kAccess};
    // The signals' and the plain streams' calls: their failures are their own
    // tests'. An extended attribute that cannot be copied stays behind, as
    // an owner the process may not give does: no failure to walk.
    return {};
  }

  std::string FlushCall() const override { return "fsync"; }

  // The POSIX way keeps its listings by their time stamps.
  bool CallsVary() const override { return !kLinuxCalls; }

 private:
  TempDir root_;
};

// An interrupted read is made again: the change reports' read once took an
// interruption for their end, and the POSIX way's listing stopped there,
// each losing entries the run had made. Each of a run's first reads of
// them interrupted in turn, the run finishes.
TEST(PosixHostCalls, AnInterruptedReadIsMadeAgain) {
  const std::string call = kLinuxCalls ? "read" : "readdir";
  for (int n = 1; n <= 100; ++n) {
    TempDir root;
    PlaceSample(root.path());
    const fs::path game = GameBelow(root.path());
    fs::copy_file(ZELQ_FAULTY_UPGRADE_BINARY, game / "zelq-upgrade",
                  fs::copy_options::overwrite_existing);
    const std::string fault = call + " " + std::to_string(n) + " " + std::to_string(EINTR);
    setenv("ZELQ_CALL_FAULT", fault.c_str(), 1);
    const Ended run = RunProgram({(game / "zelq-upgrade").string()}, game, "y");
    unsetenv("ZELQ_CALL_FAULT");
    EXPECT_TRUE(run.status == 0 && run.output.find("All done!") != std::string::npos)
        << fault << ": status " << run.status;
  }
}

// Which list a leftover NewParty.qvx was begun from is told by the lists'
// paths, which Linux's way asks /proc for; where /proc does not tell (not
// mounted, or its descriptor links refused) a run once stopped with 162.
// The path walked names the directory then, and the run finishes.
TEST(PosixHostCalls, ADirectoryThatProcDoesNotNameIsNamedByItsWalk) {
  if (!kLinuxCalls) GTEST_SKIP() << "only Linux's way asks /proc";
  for (int n : {2, 3, 4}) {
    for (int error : {ENOENT, EACCES}) {
      TempDir root;
      const fs::path game = root.path() / "drive_c" / "GAME";
      const Sample sample = Leftovers(game);
      fs::copy_file(ZELQ_FAULTY_UPGRADE_BINARY, game / "zelq-upgrade");
      const std::string fault = "readlink " + std::to_string(n) + " " + std::to_string(error);
      setenv("ZELQ_CALL_FAULT", fault.c_str(), 1);
      const Ended run = RunProgram({(game / "zelq-upgrade").string()}, game, "y");
      unsetenv("ZELQ_CALL_FAULT");
      EXPECT_TRUE(run.status == 0 && run.output.find("All done!") != std::string::npos)
          << fault << ": status " << run.status;
      const Verdict done = Judge(FilesBelow(game), sample);
      EXPECT_TRUE(done.problems.empty()) << fault << ": " << done.problems.front();
    }
  }
}

TEST_P(PosixWalk, EveryCallFailedStopsWithItsCodeAndLosesNothing) { FailEveryCall(); }

TEST_P(PosixWalk, EndedAtEveryCallLosesNothing) { EndAtEveryCall(); }

// Beside the sample, whose every point is walked, the games are failed at
// every 12th point of their plans and ended at every 3rd gap; the
// configurations, whose records move in blocks and so make few points, at
// every 3rd of both.
INSTANTIATE_TEST_SUITE_P(Games, PosixWalk,
                         ::testing::ValuesIn(WalkParts({
                             {"sample", MakeTheSample},
                             {"leftovers", Leftovers, 12, true, 3},
                             {"list_cut_on_its_way_back", ListCutOnItsWayBack, 12, true, 3},
                             {"configs_of_777_records", ConfigsOf777Records, 3, true, 3},
                         })),
                         WalkPartName);

}  // namespace
}  // namespace zelq
