// Every system call of the POSIX host, through one table of its own, as
// (name, function): the programs never change it; a test build replaces
// entries to fail, count or end at a call, so that the code it proves is the
// code that ships. Each way of the host (system.hpp) has a list of its own
// beside this one, for the calls only it makes. A call through an entry
// costs one load of the function's address, as a call through the PLT does.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>


// Each call with what it answers when it fails (errno then tells why), and
// the calls that have no failure to answer; an entry has the call's own type.
// A variadic call names the fixed arguments the host gives it: a test's
// stand-in must forward every one. glibc's fortified calls (read, realpath)
// are its plain functions here: through a pointer no check sees a buffer.
#define ZELQ_POSIX_CALLS(FAILING, STEADY)                        \
  FAILING(openat, -1, (int, const char*, int, mode_t))           \
  FAILING(open, -1, (const char*, int, mode_t))                  \
  FAILING(close, -1)                                             \
  FAILING(read, -1)                                              \
  FAILING(write, -1)                                             \
  FAILING(lseek, -1)                                             \
  FAILING(fstat, -1)                                             \
  FAILING(readlinkat, -1)                                        \
  FAILING(realpath, nullptr)                                     \
  FAILING(fsync, -1)                                             \
  FAILING(ftruncate, -1)                                         \
  FAILING(unlinkat, -1)                                          \
  FAILING(renameat, -1)                                          \
  FAILING(fchown, -1)                                            \
  FAILING(fchmod, -1)                                            \
  FAILING(faccessat, -1)                                         \
  FAILING(flock, -1)                                             \
  FAILING(getcwd, nullptr)                                       \
  FAILING(getrlimit, -1)                                         \
  FAILING(sigaction, -1)                                         \
  FAILING(signal, SIG_ERR)                                       \
  FAILING(setitimer, -1)                                         \
  FAILING(sigprocmask, -1)                                       \
  FAILING(sigaltstack, -1)                                       \
  FAILING(raise, -1)                                             \
  FAILING(pipe, -1)                                              \
  FAILING(fcntl, -1, (int, int, std::intptr_t))                  \
  FAILING(ioctl, -1, (int, unsigned long, void*))                \
  FAILING(isatty, 0)                                             \
  FAILING(tcgetattr, -1)                                         \
  FAILING(tcgetsid, -1)                                          \
  FAILING(tcsetattr, -1)                                         \
  FAILING(tcflush, -1)                                           \
  FAILING(poll, -1)                                              \
  FAILING(clock_gettime, -1)                                     \
  FAILING(getgroups, -1)                                         \
  STEADY(geteuid)                                                \
  STEADY(getegid)                                                \
  STEADY(getpid)                                                 \
  STEADY(_exit)

namespace zelq::host::posix {

// A table's entry for the call `System`: the call itself, of its own type.
template <auto System, typename Fixed = void>
struct SystemCall {
  using Type = decltype(System);
  static constexpr Type kOwn = System;
};

// A variadic call through a forwarder of the fixed arguments; it compiles to
// a jump.
template <auto System, typename... Arguments>
struct SystemCall<System, void(Arguments...)> {
  using Result = decltype(System(std::declval<Arguments>()...));
  using Type = Result (*)(Arguments...);
  static Result Forward(Arguments... arguments) { return System(arguments...); }
  static constexpr Type kOwn = Forward;
};

}  // namespace zelq::host::posix

// The entry of the call `name`, given the fixed arguments of a variadic one.
#define ZELQ_POSIX_CALL(name, ...) \
  ::zelq::host::posix::SystemCall<&::name __VA_OPT__(, void __VA_ARGS__)>

// An entry of a table: the call's function type under the call's name.
#define ZELQ_POSIX_CALL_ENTRY(name, fails, ...) ZELQ_POSIX_CALL(name, __VA_ARGS__)::Type name;
#define ZELQ_POSIX_STEADY_ENTRY(name) ZELQ_POSIX_CALL(name)::Type name;

// An entry's first value: the system's own function.
#define ZELQ_POSIX_CALL_ADDRESS(name, fails, ...) ZELQ_POSIX_CALL(name, __VA_ARGS__)::kOwn,
#define ZELQ_POSIX_STEADY_ADDRESS(name) ZELQ_POSIX_CALL(name)::kOwn,

namespace zelq::host::posix {

struct SystemCalls {
  ZELQ_POSIX_CALLS(ZELQ_POSIX_CALL_ENTRY, ZELQ_POSIX_STEADY_ENTRY)
};

// The system's own functions, set before any code runs.
extern SystemCalls os;

// The call made again for as long as a signal interrupts it: what it answers
// otherwise, `failed` with errno telling why. errno is cleared first, for
// the calls whose failure looks like an answer (readdir's end).
template <typename Failed, typename Function, typename... Arguments>
auto RetryAfterSignal(const Failed& failed, const Function& function, Arguments... arguments) {
  decltype(function(arguments...)) result;
  do {
    errno = 0;
    result = function(arguments...);
  } while (result == failed && errno == EINTR);
  return result;
}

}  // namespace zelq::host::posix
