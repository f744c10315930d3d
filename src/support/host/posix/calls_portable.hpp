// The calls only the POSIX way of the POSIX host makes (system_portable.cpp),
// in a table of their own beside the host's (calls.hpp); the program file's
// path is asked by the means each system has.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "support/host/posix/calls.hpp"

#if defined(__APPLE__)
#define ZELQ_POSIX_PROGRAM_PATH_CALL(FAILING) \
  FAILING(_NSGetExecutablePath, int, (char*, std::uint32_t*), -1)
#elif defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
#define ZELQ_POSIX_PROGRAM_PATH_CALL(FAILING) \
  FAILING(sysctl, int, (int*, unsigned, void*, std::size_t*, void*, std::size_t), -1)
#else
#define ZELQ_POSIX_PROGRAM_PATH_CALL(FAILING)
#endif

#define ZELQ_POSIX_PORTABLE_CALLS(FAILING, STEADY)                 \
  FAILING(fstatat, int, (int, const char*, struct stat*, int), -1) \
  FAILING(dup, int, (int), -1)                                     \
  FAILING(fdopendir, DIR*, (int), nullptr)                         \
  FAILING(readdir, struct dirent*, (DIR*), nullptr)                \
  FAILING(closedir, int, (DIR*), -1)                               \
  FAILING(access, int, (const char*, int), -1)                     \
  ZELQ_POSIX_PROGRAM_PATH_CALL(FAILING)

namespace zelq::host::posix {

struct PortableCalls {
  ZELQ_POSIX_PORTABLE_CALLS(ZELQ_POSIX_CALL_ENTRY, ZELQ_POSIX_CALL_ENTRY)
};

extern PortableCalls portableCalls;

}  // namespace zelq::host::posix
