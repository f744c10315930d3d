// What every POSIX system offers: fstatat, readdir, no change reports (a
// listing is kept while the directory's time stamps prove it unchanged), no
// unnamed files, a directory's path from the
// system where it tells one (F_GETPATH) or as the walk reached it, and the
// program file by the means each system has, or by its first argument.
#include "support/host/posix/system.hpp"
#include "support/host/posix/door.hpp"
#include "support/host/posix/calls_portable.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "support/host/invocation.hpp"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <stdint.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
#include <sys/sysctl.h>
#endif

namespace zelq::host::posix {

constinit PortableCalls portableCalls = {
    ZELQ_POSIX_PORTABLE_CALLS(ZELQ_POSIX_CALL_ADDRESS, ZELQ_POSIX_STEADY_ADDRESS)};

namespace {

void Take(const struct stat& got, FileState& state) {
  state = {got.st_mode, got.st_nlink, got.st_uid, got.st_gid, got.st_dev, got.st_ino};
#if defined(UF_APPEND) && defined(SF_APPEND)
  state.appendOnly = (got.st_flags & (UF_APPEND | SF_APPEND)) != 0;
  state.immutable = (got.st_flags & (UF_IMMUTABLE | SF_IMMUTABLE)) != 0;
#endif
}

// The path the system itself has for the program file, or empty.
std::string SystemProgramPath() {
#if defined(__APPLE__)
  char path[PATH_MAX];
  uint32_t size = sizeof path;
  return portableCalls._NSGetExecutablePath(path, &size) == 0 ? path : "";
#elif defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
#if defined(__NetBSD__)
  int query[] = {CTL_KERN, KERN_PROC_ARGS, -1, KERN_PROC_PATHNAME};
#else
  int query[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
#endif
  char path[PATH_MAX];
  size_t size = sizeof path;
  return portableCalls.sysctl(query, 4, path, &size, nullptr, 0) == 0 ? path : "";
#else
  return "";
#endif
}

// As a shell found it: a name with a slash from the directory the program
// started in, any other along the PATH.
std::string PathFromArgument() {
  const zelq::host::Invocation& started = zelq::host::TheInvocation();
  const std::string& name = started.argument;
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) {
    return name.front() == '/' ? name : started.directory + "/" + name;
  }
  const char* paths = getenv("PATH");
  for (std::string_view rest = paths != nullptr ? paths : ""; !rest.empty();) {
    const std::string_view dir = rest.substr(0, rest.find(':'));
    rest.remove_prefix(std::min(rest.size(), dir.size() + 1));
    std::string candidate = dir.empty() ? started.directory : std::string(dir);
    if (candidate.front() != '/') candidate = started.directory + "/" + candidate;
    candidate += "/" + name;
    if (portableCalls.access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace

int StateAt(int at, const char* entry, FileState& state) {
  struct stat got {};
  if (portableCalls.fstatat(at, entry, &got, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  Take(got, state);
  return 0;
}

int StateOf(int fd, FileState& state) {
  struct stat got {};
  if (os.fstat(fd, &got) != 0) return errno;
  Take(got, state);
  return 0;
}

// Without a handle on the link itself, it is looked at again after it was
// read: a link that took its place between the two leads nowhere.
int LinkAt(int at, const char* entry, FileState& state, std::string& target) {
  if (int error = StateAt(at, entry, state)) return error;
  if (!S_ISLNK(state.mode)) return 0;
  char read[PATH_MAX];
  ssize_t length = os.readlinkat(at, entry, read, sizeof read);
  if (length < 0) return errno;
  if (length == sizeof read) return ENAMETOOLONG;
  FileState again;
  if (int error = StateAt(at, entry, again)) return error;
  if (again.inode != state.inode || again.device != state.device) return ELOOP;
  target.assign(read, static_cast<std::size_t>(length));
  return 0;
}

// A descriptor of its own for the stream, which closedir closes; it shares
// the handle's position, which decides where the stream begins and is moved
// here, where a failure can be told (rewinddir tells none).
int ReadEntries(int fd, bool again, EachEntry each, void* context) {
  if (again && os.lseek(fd, 0, SEEK_SET) != 0) return errno;
  int copy = portableCalls.dup(fd);
  if (copy < 0) return errno;
  DIR* stream = portableCalls.fdopendir(copy);
  if (stream == nullptr) {
    int error = errno;
    os.close(copy);
    return error;
  }
  int error = 0;
  for (;;) {
    // An interrupted read of the listing leaves the stream where it was.
    const dirent* entry = RetryAfterSignal(nullptr, portableCalls.readdir, stream);
    if (entry == nullptr) {
      error = errno;
      break;
    }
#if defined(DT_UNKNOWN)
    if (!each(context, entry->d_name, entry->d_type, -1)) break;
#else
    if (!each(context, entry->d_name, 0, -1)) break;
#endif
  }
  portableCalls.closedir(stream);
  return error;
}

// A stream's places hold for that stream alone.
int ReadEntriesAt(int, off_t, EachEntry, void*) { return EOPNOTSUPP; }

bool ChangesReported(int) { return false; }

int WatchEntries(int, int, int& watch) {
  watch = -1;
  return 0;
}

bool ReadChanges(EachChange) { return true; }

void EndWatch(int) {}

void DropChanges() {}

namespace {

#if defined(__APPLE__)
const struct timespec& Modified(const struct stat& got) { return got.st_mtimespec; }
const struct timespec& Changed(const struct stat& got) { return got.st_ctimespec; }
#else
const struct timespec& Modified(const struct stat& got) { return got.st_mtim; }
const struct timespec& Changed(const struct stat& got) { return got.st_ctim; }
#endif

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

// The tick is the file system's, not the clock's: a stamp in whole seconds
// may be of one that counts seconds or two (FAT), so it settles two seconds
// on; a finer one once the coarse clock that kernels stamp by (a tick of at
// most 10 ms) has surely passed it. Set against this machine's clock, read
// before the stamp, so that a change made after the stamp was taken shows a
// later time than the stamp's.
int StampOf(int fd, DirectoryStamp& stamp) {
  stamp = {};
  struct timespec now {};
  struct stat got {};
  if (os.clock_gettime(CLOCK_REALTIME, &now) != 0 || os.fstat(fd, &got) != 0) return errno;
  stamp = {Modified(got), Changed(got), got.st_ino, got.st_dev, got.st_nlink, got.st_size};
  const bool wholeSeconds = stamp.modified.tv_nsec == 0 && stamp.changed.tv_nsec == 0;
  const std::int64_t tick = wholeSeconds ? 2'100'000'000 : 20'000'000;
  const std::int64_t last = std::max(Nanoseconds(stamp.modified), Nanoseconds(stamp.changed));
  stamp.settled = last + tick <= Nanoseconds(now);
  return 0;
}

bool SameStamp(const DirectoryStamp& a, const DirectoryStamp& b) {
  return Nanoseconds(a.modified) == Nanoseconds(b.modified) &&
         Nanoseconds(a.changed) == Nanoseconds(b.changed) && a.inode == b.inode &&
         a.device == b.device && a.links == b.links && a.size == b.size;
}

int OpenUnnamed(int, int& fd) {
  fd = -1;
  return EOPNOTSUPP;
}

int LinkUnnamed(int, int, const char*) { return ENOENT; }

// POSIX names no extended attributes: access lists and labels stay behind.
void CopyExtendedAttributes(int, int) {}

int DirectoryPath(int fd, std::string& path) {
#if defined(F_GETPATH)
  char got[PATH_MAX];
  if (os.fcntl(fd, F_GETPATH, reinterpret_cast<std::intptr_t>(got)) == 0) {
    path = got;
    return 0;
  }
  return errno;
#else
  (void)fd;
  (void)path;
  return ENOENT;
#endif
}

std::string RunningProgram() {
  std::string path = SystemProgramPath();
  if (path.empty()) path = PathFromArgument();
  char resolved[PATH_MAX];
  return !path.empty() && os.realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// realpath walks from the root: where it cannot, the program learns no path.
std::string LearntProgramPath(const std::string& hostPath) {
  const std::string directory = hostPath.substr(0, hostPath.rfind('/'));
  char resolved[PATH_MAX];
  return os.realpath(directory.empty() ? "/" : directory.c_str(), resolved) != nullptr ? hostPath
                                                                                        : "";
}

}  // namespace zelq::host::posix
