// Linux's own calls: statx without the times, getdents64, inotify, a link
// pinned by O_PATH, unnamed files (O_TMPFILE) linked through /proc, extended
// attributes, and /proc's names of descriptors and of the program file.
#include "support/host/posix/system.hpp"
#include "support/host/posix/door.hpp"
#include "support/host/posix/calls_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace zelq::host::posix {

constinit LinuxCalls linuxCalls = {
    ZELQ_POSIX_LINUX_CALLS(ZELQ_POSIX_CALL_ADDRESS, ZELQ_POSIX_STEADY_ADDRESS)};

namespace {

// The times are not asked for: a file whose change time was asked for takes
// a finer, dearer clock reading at each read and write in the same tick.
int Status(int at, const char* entry, int flags, FileState& state) {
  constexpr unsigned kWanted =
      STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_INO;
  struct statx got {};
  if (linuxCalls.statx(at, entry, flags, kWanted, &got) != 0) return errno;
  auto attribute = [&got](std::uint64_t bit) {
    return (got.stx_attributes_mask & bit) != 0 && (got.stx_attributes & bit) != 0;
  };
  state = {got.stx_mode, got.stx_nlink, got.stx_uid, got.stx_gid,
           makedev(got.stx_dev_major, got.stx_dev_minor), got.stx_ino,
           attribute(STATX_ATTR_APPEND), attribute(STATX_ATTR_IMMUTABLE)};
  return 0;
}

// Changes of the entries only: a report of what their files undergo would tax
// every read and write of them.
constexpr std::uint32_t kChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

// A share's server or a FUSE daemon may change a directory unseen by this kernel.
constexpr unsigned long kLocalFileSystems[] = {
    EXT4_SUPER_MAGIC, TMPFS_MAGIC,       RAMFS_MAGIC,       XFS_SUPER_MAGIC,      BTRFS_SUPER_MAGIC,
    F2FS_SUPER_MAGIC, MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC, OVERLAYFS_SUPER_MAGIC};

int reports = -1;  // the inotify instance, made for the first watch

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

int StateAt(int at, const char* entry, FileState& state) {
  return Status(at, entry, AT_SYMLINK_NOFOLLOW, state);
}

int StateOf(int fd, FileState& state) { return Status(fd, "", AT_EMPTY_PATH, state); }

int LinkAt(int at, const char* entry, FileState& state, std::string& target) {
  const int link = RetryAfterSignal(-1, os.openat, at, entry, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (link < 0) return errno;
  struct stat got {};
  int error = os.fstat(link, &got) == 0 ? 0 : errno;
  state = {got.st_mode, got.st_nlink, got.st_uid, got.st_gid, got.st_dev, got.st_ino};
  char read[PATH_MAX];
  ssize_t length = 0;
  if (error == 0 && S_ISLNK(state.mode) &&
      (length = os.readlinkat(link, "", read, sizeof read)) < 0)
    error = errno;
  os.close(link);
  if (error == 0 && length == sizeof read) error = ENAMETOOLONG;
  if (error == 0) target.assign(read, static_cast<std::size_t>(length));
  return error;
}

namespace {

int ReadFrom(int fd, EachEntry each, void* context) {
  alignas(dirent64) char buffer[8192];
  for (ssize_t got;
       (got = RetryAfterSignal(-1, linuxCalls.getdents64, fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0) return errno;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (!each(context, entry->d_name, entry->d_type, entry->d_off)) return 0;
    }
  }
  return 0;
}

}  // namespace

int ReadEntries(int fd, bool again, EachEntry each, void* context) {
  if (again && os.lseek(fd, 0, SEEK_SET) != 0) return errno;
  return ReadFrom(fd, each, context);
}

int ReadEntriesAt(int fd, off_t place, EachEntry each, void* context) {
  if (os.lseek(fd, place, SEEK_SET) != place) return errno;
  return ReadFrom(fd, each, context);
}

bool ChangesReported(int fd) {
  struct statfs fs {};
  return linuxCalls.fstatfs(fd, &fs) == 0 &&
         std::ranges::count(kLocalFileSystems, static_cast<unsigned long>(fs.f_type));
}

// The kernel takes a watch by name only: the directory is the current one for
// that moment, watched as "." (cheaper than /proc/self/fd/N).
int WatchEntries(int fd, int current, int& watch) {
  watch = -1;
  if (linuxCalls.fchdir(fd) != 0) return 0;
  if (reports < 0) reports = linuxCalls.inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (reports >= 0) watch = linuxCalls.inotify_add_watch(reports, ".", kChanges);
  return linuxCalls.fchdir(current) == 0 ? 0 : errno;
}

constexpr std::size_t kLargestReport = sizeof(inotify_event) + NAME_MAX + 1;

bool ReadChanges(EachChange each) {
  alignas(inotify_event) char buffer[16 * kLargestReport];
  // A read that leaves room for another report took all there were.
  for (ssize_t got = sizeof buffer; reports >= 0 && got + kLargestReport > sizeof buffer;) {
    got = RetryAfterSignal(-1, os.read, reports, buffer, sizeof buffer);
    if (got < 0 && errno == EAGAIN) return true;
    if (got <= 0) return false;
    for (ssize_t at = 0; at < got;) {
      const auto& event = *reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      // A report of no single entry: a directory gone, a watch lost, reports dropped.
      if (event.len == 0 || (event.mask & IN_Q_OVERFLOW)) return false;
      // Two entries swapped in one step report as two plain renames.
      const Change change = event.mask & IN_CREATE   ? Change::Created
                            : event.mask & IN_DELETE ? Change::Deleted
                                                     : Change::Other;
      each(event.wd, change, event.name, (event.mask & IN_ISDIR) != 0);
    }
  }
  return true;
}

// Removed one by one, the instance kept: the kernel lets a removed watch go
// while the program goes on, where closing the instance (or the exit that
// closes it) waits until it has let every watch go, some 15 ms.
void EndWatch(int watch) {
  if (reports >= 0) (void)linuxCalls.inotify_rm_watch(reports, watch);
}

void DropChanges() {
  if (reports < 0) return;
  alignas(inotify_event) char buffer[16 * kLargestReport];
  // A read that leaves room for another report took all there were.
  for (ssize_t got = sizeof buffer; got > 0 && got + kLargestReport > sizeof buffer;)
    got = RetryAfterSignal(-1, os.read, reports, buffer, sizeof buffer);
}

// A directory without reports (a share's, a FUSE daemon's, one no watch could
// be had for) is read afresh at every use: a share's stamps come from another
// clock and through another cache.
int StampOf(int, DirectoryStamp& stamp) {
  stamp = {};
  return 0;
}

bool SameStamp(const DirectoryStamp&, const DirectoryStamp&) { return false; }

int OpenUnnamed(int at, int& fd) {
  fd = RetryAfterSignal(-1, os.openat, at, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0) return 0;
  // EISDIR: a kernel that knows no unnamed files opened the directory.
  return errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
}

// Through /proc, which needs no right beyond the process's own: a link by
// the descriptor itself (AT_EMPTY_PATH) needs CAP_DAC_READ_SEARCH.
int LinkUnnamed(int fd, int at, const char* entry) {
  const std::string path = ProcPath(fd);
  if (RetryAfterSignal(-1, linuxCalls.linkat, AT_FDCWD, path.c_str(), at, entry,
                       AT_SYMLINK_FOLLOW) != 0)
    return errno;
  return 0;
}

// Every name of the list, a value at a time; a list or a value that grows
// between its size and its read is asked for again.
void CopyExtendedAttributes(int from, int to) {
  std::string names;
  for (ssize_t size = 0;;) {
    if ((size = linuxCalls.flistxattr(from, nullptr, 0)) <= 0) return;
    names.resize(static_cast<std::size_t>(size));
    if ((size = linuxCalls.flistxattr(from, names.data(), names.size())) >= 0) {
      names.resize(static_cast<std::size_t>(size));
      break;
    }
    if (errno != ERANGE) return;
  }
  std::string value;
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    ssize_t size = 0;
    for (int tries = 0; tries < 3; ++tries) {
      if ((size = linuxCalls.fgetxattr(from, name, nullptr, 0)) < 0) break;
      value.resize(static_cast<std::size_t>(size));
      if ((size = linuxCalls.fgetxattr(from, name, value.data(), value.size())) >= 0 ||
          errno != ERANGE)
        break;
    }
    if (size >= 0) (void)linuxCalls.fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0);
    if (names.find('\0', at) == std::string::npos) break;
  }
}

int DirectoryPath(int fd, std::string& path) {
  char read[PATH_MAX];
  ssize_t length = linuxCalls.readlink(ProcPath(fd).c_str(), read, sizeof read);
  if (length <= 0) return length < 0 ? errno : ENOENT;
  if (static_cast<std::size_t>(length) >= sizeof read) return ENAMETOOLONG;
  path.assign(read, static_cast<std::size_t>(length));
  return 0;
}

std::string RunningProgram() {
  char path[PATH_MAX];
  ssize_t got = linuxCalls.readlink("/proc/self/exe", path, sizeof path);
  return std::string(path, got > 0 && got < PATH_MAX ? static_cast<std::size_t>(got) : 0);
}

// The kernel names the program whatever the directories above it allow.
std::string LearntProgramPath(const std::string& hostPath) { return hostPath; }

}  // namespace zelq::host::posix
