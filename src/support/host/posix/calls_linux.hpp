// The calls only Linux's own way of the POSIX host makes (system_linux.cpp),
// in a table of their own beside the host's (calls.hpp), alike in every way.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>

#include <cstdint>

#include "support/host/posix/calls.hpp"

#define ZELQ_POSIX_LINUX_CALLS(FAILING, STEADY)                                      \
  FAILING(statx, int, (int, const char*, int, unsigned, struct statx*), -1)          \
  FAILING(getdents64, ssize_t, (int, void*, std::size_t), -1)                        \
  FAILING(fstatfs, int, (int, struct statfs*), -1)                                   \
  FAILING(fchdir, int, (int), -1)                                                    \
  FAILING(inotify_init1, int, (int), -1)                                             \
  FAILING(inotify_add_watch, int, (int, const char*, std::uint32_t), -1)             \
  FAILING(linkat, int, (int, const char*, int, const char*, int), -1)                \
  FAILING(readlink, ssize_t, (const char*, char*, std::size_t), -1)                 \
  FAILING(flistxattr, ssize_t, (int, char*, std::size_t), -1)                        \
  FAILING(fgetxattr, ssize_t, (int, const char*, void*, std::size_t), -1)            \
  FAILING(fsetxattr, int, (int, const char*, const void*, std::size_t, int), -1)

namespace zelq::host::posix {

struct LinuxCalls {
  ZELQ_POSIX_LINUX_CALLS(ZELQ_POSIX_CALL_ENTRY, ZELQ_POSIX_CALL_ENTRY)
};

extern LinuxCalls linuxCalls;

}  // namespace zelq::host::posix
