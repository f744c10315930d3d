// The calls only the POSIX way of the POSIX host makes (system_portable.cpp),
// in a table of their own beside the host's (calls.hpp); the program file's
// path is asked by the means each system has.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/host/posix/calls.hpp"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#define ZELQ_POSIX_PROGRAM_PATH_CALL(FAILING) FAILING(_NSGetExecutablePath, -1)
#elif defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
#include <sys/sysctl.h>
#define ZELQ_POSIX_PROGRAM_PATH_CALL(FAILING) FAILING(sysctl, -1)
#else
#define ZELQ_POSIX_PROGRAM_PATH_CALL(FAILING)
#endif

#define ZELQ_POSIX_PORTABLE_CALLS(FAILING, STEADY) \
  FAILING(fstatat, -1)                             \
  FAILING(dup, -1)                                 \
  FAILING(fdopendir, nullptr)                      \
  FAILING(readdir, nullptr)                        \
  FAILING(closedir, -1)                            \
  FAILING(access, -1)                              \
  ZELQ_POSIX_PROGRAM_PATH_CALL(FAILING)

namespace zelq::host::posix {

struct PortableCalls {
  ZELQ_POSIX_PORTABLE_CALLS(ZELQ_POSIX_CALL_ENTRY, ZELQ_POSIX_STEADY_ENTRY)
};

extern PortableCalls portableCalls;

}  // namespace zelq::host::posix
