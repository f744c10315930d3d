#include "support/host/posix/directories.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>
#include <vector>

namespace zelq::host::posix {

using Identity = std::pair<dev_t, ino_t>;

struct Entry {
  unsigned char type = DT_UNKNOWN;  // as the listing, a report or a look at it told
  Directory* child = nullptr;       // where a plain directory leads, once entered
};

// A directory the program reached, kept by its identity with a handle on it
// and its entries. Where the kernel reports each change of the entries
// (inotify), they are read once and kept in step with the reports: exact
// whatever the precision of the file system's clock, the program's own changes
// included. Elsewhere (a network share's server or a FUSE daemon may change it
// unseen; no watch to be had) they are read afresh for each look-up.
struct Directory {
  int fd = -1;
  Identity identity;
  bool local = false;  // every change of its file system passes this kernel
  int watch = -1;
  bool read = false;  // the handle's position is past the start
  bool listed = false;
  unsigned long listedFor = 0;  // the look-up it was read for
  int kept = 0;
  // Keyed by the name in capitals, then the name itself, so that case twins
  // lie side by side in byte order.
  std::map<std::pair<std::string, std::string>, Entry> entries;
};

namespace {

// Changes of the entries only: a report of anything its files undergo would
// tax every read and write of them.
constexpr std::uint32_t kChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

constexpr unsigned long kLocalFileSystems[] = {
    EXT4_SUPER_MAGIC, TMPFS_MAGIC,       RAMFS_MAGIC,       XFS_SUPER_MAGIC,      BTRFS_SUPER_MAGIC,
    F2FS_SUPER_MAGIC, MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC, OVERLAYFS_SUPER_MAGIC};

struct Directories {
  std::map<Identity, Directory> held;
  std::vector<Directory*> byWatch;
  int reports = -1;  // the inotify instance, made for the first watch
  bool reportsTried = false;
  unsigned long lookUp = 0;
  // Well below the descriptor limit, so that "no free handle" still means the
  // program's own files ran out.
  std::size_t bound = [] {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return std::clamp<rlim_t>(limit.rlim_cur / 2, 4, 1024);
  }();
};

// Never destroyed: a look-up may come as the process ends.
Directories& all = *new Directories;

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = c >= 'a' && c <= 'z' ? char(c - 0x20) : c;
  return folded;
}

auto KeyOf(std::string_view name) { return std::pair(Folded(name), std::string(name)); }

// The first entry that the name reaches, or the end.
auto Matching(Directory& dir, std::string_view name) {
  const std::pair<std::string, std::string> first(Folded(name), "");
  auto found = dir.entries.lower_bound(first);
  return found != dir.entries.end() && found->first.first == first.first ? found
                                                                          : dir.entries.end();
}

// Nothing known is trusted any more: every listing goes, and every directory
// that no open file needs. The instance goes with all its watches.
void ForgetAll() {
  if (all.reports >= 0) close(all.reports);
  all.reports = -1;
  all.reportsTried = false;
  all.byWatch.clear();
  for (auto at = all.held.begin(); at != all.held.end();) {
    Directory& dir = at->second;
    dir.watch = -1;
    dir.listed = false;
    dir.entries.clear();
    if (dir.kept > 0) {
      ++at;
    } else {
      close(dir.fd);
      at = all.held.erase(at);
    }
  }
}

// False when the report is of no single entry: a directory gone, a watch
// lost, reports dropped.
bool Apply(const inotify_event& event) {
  if (event.len == 0 || (event.mask & IN_Q_OVERFLOW)) return false;
  auto watch = static_cast<std::size_t>(event.wd);
  Directory* dir = watch < all.byWatch.size() ? all.byWatch[watch] : nullptr;
  if (dir == nullptr) return true;
  if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
    auto type = static_cast<unsigned char>(event.mask & IN_ISDIR ? DT_DIR : DT_UNKNOWN);
    dir->entries[KeyOf(event.name)] = {type};
  } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
    dir->entries.erase(KeyOf(event.name));
  }
  return true;
}

void Watch(Directory& dir) {
  if (!std::exchange(all.reportsTried, true)) all.reports = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  std::string path = "/proc/self/fd/" + std::to_string(dir.fd);
  int watch = all.reports < 0 ? -1 : inotify_add_watch(all.reports, path.c_str(), kChanges);
  if (watch < 0) return;
  auto index = static_cast<std::size_t>(watch);
  if (index >= all.byWatch.size()) all.byWatch.resize(index + 1);
  all.byWatch[index] = &dir;
  dir.watch = watch;
}

// 0, or the errno that kept the entries from being read. The watch comes
// first, so that no change made while they are read goes unreported.
int List(Directory& dir) {
  if (dir.listed && (dir.watch >= 0 || dir.listedFor == all.lookUp)) return 0;
  if (dir.local && dir.watch < 0) Watch(dir);
  if (std::exchange(dir.read, true) && lseek(dir.fd, 0, SEEK_SET) != 0) return errno;
  dir.listed = false;
  dir.entries.clear();
  alignas(dirent64) char buffer[8192];
  for (ssize_t got; (got = getdents64(dir.fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") dir.entries[KeyOf(name)] = {entry->d_type};
    }
  }
  dir.listed = true;
  dir.listedFor = all.lookUp;
  return 0;
}

// 0 and the directory that `name` opens, held from then on (a directory held
// already keeps its own handle), or an errno.
int OpenDirectory(int at, const char* name, Directory*& dir) {
  int fd;
  do {
    fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat state {};
  if (fd < 0 || fstat(fd, &state) != 0) {
    int error = errno;
    if (fd >= 0) close(fd);
    return error;
  }
  auto [held, fresh] = all.held.try_emplace({state.st_dev, state.st_ino});
  dir = &held->second;
  if (!fresh) {
    close(fd);
    return 0;
  }
  struct statfs fs {};
  dir->fd = fd;
  dir->identity = held->first;
  dir->local = fstatfs(fd, &fs) == 0 &&
               std::ranges::count(kLocalFileSystems, static_cast<unsigned long>(fs.f_type));
  return 0;
}

}  // namespace

void CatchUp() {
  ++all.lookUp;
  if (all.held.size() >= all.bound) ForgetAll();
  constexpr std::size_t kLargest = sizeof(inotify_event) + NAME_MAX + 1;
  alignas(inotify_event) char buffer[16 * kLargest];
  // A read that leaves room for another report took all there were.
  for (ssize_t got = sizeof buffer; all.reports >= 0 && got + kLargest > sizeof buffer;) {
    got = read(all.reports, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) return ForgetAll();  // what changed cannot be known: nothing is
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (!Apply(*event)) return ForgetAll();
    }
  }
}

int Find(Directory& dir, std::string_view component, std::string& entry, Entry*& known) {
  if (int error = List(dir)) return error;
  auto found = Matching(dir, component);
  bool matched = found != dir.entries.end();
  entry = matched ? found->first.second : std::string();
  known = matched ? &found->second : nullptr;
  return 0;
}

bool IsRegular(const Entry* entry) { return entry != nullptr && entry->type == DT_REG; }

void NoteRegular(Entry* entry) {
  if (entry != nullptr) entry->type = DT_REG;
}

// A plain directory stays where its entry leads while the entry stands; a
// link may lead elsewhere at any moment and is followed afresh each time.
int Enter(Directory& dir, std::string_view component, Directory*& child) {
  if (int error = List(dir)) return error;
  auto found = Matching(dir, component);
  if (found == dir.entries.end()) return ENOENT;
  child = found->second.child;
  if (child != nullptr) return 0;
  if (int error = OpenDirectory(dir.fd, found->first.second.c_str(), child)) return error;
  if (found->second.type == DT_DIR) found->second.child = child;
  return 0;
}

int Parent(Directory& dir, Directory*& parent) { return OpenDirectory(dir.fd, "..", parent); }

int Anchor(const char* path, Directory*& anchor) {
  if (anchor != nullptr) return 0;
  if (int error = OpenDirectory(AT_FDCWD, path, anchor)) return error;
  ++anchor->kept;
  return 0;
}

int DescriptorOf(const Directory& directory) { return directory.fd; }
void KeepDirectory(Directory& directory) { ++directory.kept; }
void ReleaseDirectory(Directory& directory) { --directory.kept; }

}  // namespace zelq::host::posix
