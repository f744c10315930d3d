#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "support/host/files.hpp"
#include "support/host/posix/door.hpp"
#include "support/host/posix/calls.hpp"
#include "support/host/posix/errors.hpp"
#include "support/host/posix/names.hpp"

namespace zelq::host::posix {
namespace {

using posix::DosCode;
using posix::os;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

// What the run's lock holds: a lock taken again on a directory it covers
// would conflict with it, as flock tells open descriptions apart.
Identity runDirectories[2];
int runCount = 0;
int listLock = -1;

bool HeldByRun(const Identity& identity) {
  for (int i = 0; i < runCount; ++i) {
    if (runDirectories[i] == identity) return true;
  }
  return false;
}

// A description of the directory of its own: the names layer closes its
// handles whenever it forgets what it knew, and a lock goes with the
// description it was taken on.
int OpenOwn(int at, int& fd, Identity& identity) {
  fd = posix::RetryAfterSignal(-1, os.openat, at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return DosCode(errno);
  struct stat state {};
  if (os.fstat(fd, &state) != 0) {
    int code = DosCode(errno);
    os.close(fd);
    return code;
  }
  identity = {state.st_dev, state.st_ino};
  return 0;
}

int TryLock(int fd) {
  if (posix::RetryAfterSignal(-1, os.flock, fd, LOCK_EX | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK ? 5 : DosCode(errno);
}

void InterruptTheWait(int) {}

// Through the call table, so that a test may make the time run.
long long NowMilliseconds() {
  timespec now{};
  if (os.clock_gettime(CLOCK_MONOTONIC, &now) != 0) return -1;
  return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
}

// In the kernel's queue, which hands the lock on the moment it is let go; a
// timer breaks the wait to look at the clock. It repeats: a single one that
// came just before the wait began would leave a wait without end. Without
// the timer or the clock the wait could not end: the lock is refused then.
int WaitForLock(int fd) {
  if (int code = TryLock(fd); code != 5) return code;
  struct sigaction wake {};
  wake.sa_handler = InterruptTheWait;  // without SA_RESTART, so that the wait returns
  sigemptyset(&wake.sa_mask);
  struct sigaction before {};
  if (os.sigaction(SIGALRM, &wake, &before) != 0) return 5;
  const itimerval tick{{0, 100'000}, {0, 100'000}};
  const long long start = NowMilliseconds();
  int code = 5;
  if (start >= 0 && os.setitimer(ITIMER_REAL, &tick, nullptr) == 0) {
    const long long deadline = start + kListLockWaitSeconds * 1000LL;
    code = 0;
    // Not a plain retry: the timer breaks the wait so that it looks at the clock.
    while (os.flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        code = DosCode(errno);
        break;
      }
      const long long now = NowMilliseconds();
      if (now < 0 || now >= deadline) {
        code = 5;
        break;
      }
    }
    // A tick already on its way arrives as the timer stops, while it still wakes.
    const itimerval stop{};
    os.setitimer(ITIMER_REAL, &stop, nullptr);
  }
  os.sigaction(SIGALRM, &before, nullptr);
  return code;
}

// The lock, taken by `take` on a description of its own, of the directory
// that holds the last component of `dosName` as the run's names reach it,
// whatever spelling leads there; `fd` stays -1 where the run's lock covers it.
int LockDirectoryOf(std::string_view dosName, int (*take)(int), int& fd, Identity& identity) {
  posix::HostName name;
  if (int code = posix::ResolveName(dosName, name)) return code;
  int own;
  if (int code = OpenOwn(name.at, own, identity)) return code;
  int code = HeldByRun(identity) ? 0 : take(own);
  if (code != 0 || HeldByRun(identity)) {
    os.close(own);
    return code;
  }
  fd = own;
  return 0;
}

// Kept open to the end: the system lets the lock go however the process ends.
int LockForTheRun(const std::string& dosName) {
  int fd = -1;
  Identity identity;
  int code = LockDirectoryOf(dosName, TryLock, fd, identity);
  if (fd >= 0) runDirectories[runCount++] = identity;
  return code;
}

}  // namespace

// A program directory that no DOS name reaches holds nothing the run can change.
int LockRun(std::string_view programDir) {
  if (int code = LockForTheRun(".")) return code;
  int code = programDir.empty() ? 0 : LockForTheRun(std::string(programDir) + ".");
  return Absent(code) ? 0 : code;
}

int LockListDirectory(std::string_view listName) {
  UnlockListDirectory();
  Identity identity;
  return LockDirectoryOf(listName, WaitForLock, listLock, identity);
}

// Let go before the close, which is not waited on to release it.
void UnlockListDirectory() {
  if (listLock < 0) return;
  os.flock(listLock, LOCK_UN);
  os.close(std::exchange(listLock, -1));
}

}  // namespace zelq::host::posix
