// The upgrade with the POSIX host's call tables under the test's control,
// for the walk on the real host (call_faults.hpp tells the environment), and
//   ZELQ_CLOCK_SPEED=N  the monotonic clock runs N times as fast from its
//                       first reading, so that a timed wait takes a
//                       fraction of its time.
// The end at a call is _exit: as with SIGKILL, no buffer of the process
// reaches the disk and the kernel closes its files and lets its locks go,
// and the status is the faulty program's own, apart from any kill that came
// from elsewhere.
#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "reliability/faults/call_faults.hpp"
#include "support/host/host.hpp"
#include "support/host/posix/calls.hpp"
#include "support/host/posix/errors.hpp"
#if ZELQ_LINUX_WAY
#include "support/host/posix/calls_linux.hpp"
#define ZELQ_WAY_CALLS ZELQ_POSIX_LINUX_CALLS
#define ZELQ_WAY_TABLE linuxCalls
#else
#include "support/host/posix/calls_portable.hpp"
#define ZELQ_WAY_CALLS ZELQ_POSIX_PORTABLE_CALLS
#define ZELQ_WAY_TABLE portableCalls
#endif

namespace {

namespace posix = zelq::host::posix;
namespace faults = zelq::faults;

using Table = posix::SystemCalls;
using WayTable = decltype(posix::ZELQ_WAY_TABLE);

timespec clockStart{};
long long clockSpeed = 0;

int FastClock(clockid_t clock, timespec* now) noexcept {
  if (::clock_gettime(clock, now) != 0) return -1;
  if (clock != CLOCK_MONOTONIC) return 0;
  if (clockStart.tv_sec == 0 && clockStart.tv_nsec == 0) clockStart = *now;
  const long long start = clockStart.tv_sec * 1'000'000'000LL + clockStart.tv_nsec;
  const long long at = now->tv_sec * 1'000'000'000LL + now->tv_nsec;
  const long long fast = start + (at - start) * clockSpeed;
  *now = {static_cast<time_t>(fast / 1'000'000'000), static_cast<long>(fast % 1'000'000'000)};
  return 0;
}

Table System() {
  Table table = posix::os;
  if (const char* speed = std::getenv("ZELQ_CLOCK_SPEED")) {
    clockSpeed = std::atoll(speed);
    if (clockSpeed > 0) table.clock_gettime = FastClock;
  }
  return table;
}

// The system's own, called through.
const Table original = System();
const WayTable originalWay = posix::ZELQ_WAY_TABLE;

#define ZELQ_CALL_NAME(name, ...) #name,
const char* const kNames[] = {ZELQ_POSIX_CALLS(ZELQ_CALL_NAME, ZELQ_CALL_NAME)
                                  ZELQ_WAY_CALLS(ZELQ_CALL_NAME, ZELQ_CALL_NAME)};
#undef ZELQ_CALL_NAME

bool Counts() { return true; }  // the host makes its calls on one thread

// The calls that only look at the tree, the process or the terminal; a write
// changes a file only through a descriptor past the standard ones, an open
// only where it makes, cuts or writes. Every other call may change the
// tree, a call added to the tables among them.
bool Changes(int call, const faults::CallArguments& arguments) {
  const char* name = kNames[call];
  const auto named = [name](const char* other) { return std::strcmp(name, other) == 0; };
  if (named("write")) return static_cast<int>(arguments[0]) > 2;
  constexpr int kMakes = O_CREAT | O_TRUNC | O_WRONLY | O_RDWR;
  if (named("openat")) return (static_cast<int>(arguments[2]) & kMakes) != 0;
  if (named("open")) return (static_cast<int>(arguments[1]) & kMakes) != 0;
  for (const char* looks :
       {"close", "read", "lseek", "fstat", "readlinkat", "realpath", "faccessat", "flock",
        "getcwd", "getrlimit", "sigaction", "signal", "setitimer", "sigprocmask", "sigaltstack",
        "raise", "pipe", "fcntl", "ioctl", "isatty", "tcgetattr", "tcsetattr", "tcflush", "poll",
        "clock_gettime", "geteuid", "getpid", "_exit", "statx", "getdents64", "fstatfs", "fchdir",
        "inotify_init1", "inotify_add_watch", "readlink", "fstatat", "dup", "fdopendir",
        "readdir", "closedir", "access"}) {
    if (named(looks)) return false;
  }
  return true;
}

void Codes(unsigned long error, int (&codes)[4]) {
  const int number = static_cast<int>(error);
  codes[0] = posix::DosCode(number);
  codes[1] = posix::DosCode(number, posix::Transfer::Write);
  codes[2] = posix::DosCode(number, posix::Transfer::Read);
  codes[3] = posix::DosCode(number, posix::Transfer::Flush);
}

void SetErrno(unsigned long error) { errno = static_cast<int>(error); }

[[noreturn]] void End(int status) {
  original._exit(status);
  __builtin_unreachable();
}

void LoggedExit(int status) {
  faults::Exiting();
  original._exit(status);
}

void Install() {
#define ZELQ_FAILING(name, fails, ...) faults::Fail<original, &Table::name>(posix::os, fails);
#define ZELQ_STEADY(name) faults::Keep<original, &Table::name>(posix::os);
  ZELQ_POSIX_CALLS(ZELQ_FAILING, ZELQ_STEADY)
#undef ZELQ_FAILING
#undef ZELQ_STEADY
#define ZELQ_FAILING(name, fails, ...) \
  faults::Fail<originalWay, &WayTable::name>(posix::ZELQ_WAY_TABLE, fails);
#define ZELQ_STEADY(name) faults::Keep<originalWay, &WayTable::name>(posix::ZELQ_WAY_TABLE);
  ZELQ_WAY_CALLS(ZELQ_FAILING, ZELQ_STEADY)
#undef ZELQ_FAILING
#undef ZELQ_STEADY
  posix::os._exit = LoggedExit;
}

}  // namespace

int main() {
  zelq::host::Use(zelq::host::SystemHost());
  Install();
  return faults::RunUpgrade(kNames, {Counts, SetErrno, End, "_exit", Changes, Codes});
}
