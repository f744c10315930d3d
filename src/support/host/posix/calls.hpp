// Every system call of the POSIX host, through one table of its own, as
// (name, function): the programs never change it; a test build replaces
// entries to fail, count or end at a call, so that the code it proves is the
// code that ships. Each way of the host (system.hpp) has a list of its own
// beside this one, for the calls only it makes. A call through an entry
// costs one load of the function's address, as a call through the PLT does.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Each call with its result, its arguments (fixed ones for the variadic
// calls) and what it answers when it fails (errno then tells why), and the
// calls that have no failure to answer.
#define ZELQ_POSIX_CALLS(FAILING, STEADY)                                                   \
  FAILING(openat, int, (int, const char*, int, mode_t), -1)                                 \
  FAILING(open, int, (const char*, int, mode_t), -1)                                        \
  FAILING(close, int, (int), -1)                                                            \
  FAILING(read, ssize_t, (int, void*, std::size_t), -1)                                     \
  FAILING(write, ssize_t, (int, const void*, std::size_t), -1)                              \
  FAILING(lseek, off_t, (int, off_t, int), -1)                                              \
  FAILING(fstat, int, (int, struct stat*), -1)                                              \
  FAILING(readlinkat, ssize_t, (int, const char*, char*, std::size_t), -1)                  \
  FAILING(realpath, char*, (const char*, char*), nullptr)                                   \
  FAILING(fsync, int, (int), -1)                                                            \
  FAILING(ftruncate, int, (int, off_t), -1)                                                 \
  FAILING(unlinkat, int, (int, const char*, int), -1)                                       \
  FAILING(renameat, int, (int, const char*, int, const char*), -1)                          \
  FAILING(fchown, int, (int, uid_t, gid_t), -1)                                             \
  FAILING(fchmod, int, (int, mode_t), -1)                                                   \
  FAILING(faccessat, int, (int, const char*, int, int), -1)                                 \
  FAILING(flock, int, (int, int), -1)                                                       \
  FAILING(getcwd, char*, (char*, std::size_t), nullptr)                                     \
  FAILING(getrlimit, int, (int, struct rlimit*), -1)                                        \
  FAILING(sigaction, int, (int, const struct sigaction*, struct sigaction*), -1)            \
  FAILING(signal, ::zelq::host::posix::SignalHandler,                                        \
          (int, ::zelq::host::posix::SignalHandler), SIG_ERR)                               \
  FAILING(setitimer, int, (int, const struct itimerval*, struct itimerval*), -1)            \
  FAILING(sigprocmask, int, (int, const sigset_t*, sigset_t*), -1)                          \
  FAILING(sigaltstack, int, (const stack_t*, stack_t*), -1)                                 \
  FAILING(raise, int, (int), -1)                                                            \
  FAILING(pipe, int, (int*), -1)                                                            \
  FAILING(fcntl, int, (int, int, std::intptr_t), -1)                                        \
  FAILING(ioctl, int, (int, unsigned long, void*), -1)                                      \
  FAILING(isatty, int, (int), 0)                                                            \
  FAILING(tcgetattr, int, (int, struct termios*), -1)                                       \
  FAILING(tcgetsid, pid_t, (int), -1)                                                       \
  FAILING(tcsetattr, int, (int, int, const struct termios*), -1)                            \
  FAILING(tcflush, int, (int, int), -1)                                                     \
  FAILING(poll, int, (struct pollfd*, nfds_t, int), -1)                                     \
  FAILING(clock_gettime, int, (clockid_t, struct timespec*), -1)                            \
  FAILING(getgroups, int, (int, gid_t*), -1)                                                \
  STEADY(geteuid, uid_t, ())                                                                \
  STEADY(getegid, gid_t, ())                                                                \
  STEADY(getpid, pid_t, ())                                                                 \
  STEADY(_exit, void, (int))

// An entry of a table: the call's function type under the call's name.
#define ZELQ_POSIX_CALL_ENTRY(name, Result, Arguments, ...) Result(*name) Arguments;

// An entry's first value: the system's own function, through a forwarder
// that fixes a variadic call's arguments; it compiles to a jump.
#define ZELQ_POSIX_CALL_ADDRESS(name, Result, Arguments, ...)                 \
  static_cast<Result(*) Arguments>(                                            \
      [](auto... arguments) -> Result { return ::name(arguments...); }),

namespace zelq::host::posix {

using SignalHandler = void (*)(int);

struct SystemCalls {
  ZELQ_POSIX_CALLS(ZELQ_POSIX_CALL_ENTRY, ZELQ_POSIX_CALL_ENTRY)
};

// The system's own functions, set before any code runs.
extern SystemCalls os;

}  // namespace zelq::host::posix
