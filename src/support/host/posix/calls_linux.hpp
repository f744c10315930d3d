// The calls only Linux's own way of the POSIX host makes (system_linux.cpp),
// in a table of their own beside the host's (calls.hpp), alike in every way.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "support/host/posix/calls.hpp"

#define ZELQ_POSIX_LINUX_CALLS(FAILING, STEADY) \
  FAILING(statx, -1)                            \
  FAILING(getdents64, -1)                       \
  FAILING(fstatfs, -1)                          \
  FAILING(fchdir, -1)                           \
  FAILING(inotify_init1, -1)                    \
  FAILING(inotify_add_watch, -1)                \
  FAILING(inotify_rm_watch, -1)                 \
  FAILING(linkat, -1)                           \
  FAILING(readlink, -1)                         \
  FAILING(flistxattr, -1)                       \
  FAILING(fgetxattr, -1)                        \
  FAILING(fsetxattr, -1)

namespace zelq::host::posix {

struct LinuxCalls {
  ZELQ_POSIX_LINUX_CALLS(ZELQ_POSIX_CALL_ENTRY, ZELQ_POSIX_STEADY_ENTRY)
};

extern LinuxCalls linuxCalls;

}  // namespace zelq::host::posix
