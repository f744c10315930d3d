#include "support/host/posix/directories.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelq::host::posix {

using Identity = std::pair<dev_t, ino_t>;

namespace {

struct Entry {
  std::string name;
  unsigned char type = DT_UNKNOWN;  // as the listing or the report tells it
};

// The entries that match one folded name, in byte order: the first is the one
// every spelling reaches. `child` is the directory it leads to, while nothing
// changed the entries of this name.
struct Matches {
  std::vector<Entry> entries;
  Identity child;
  bool linked = false;
};

void Add(Matches& matches, Entry entry) {
  auto& entries = matches.entries;
  auto at = std::find_if(entries.begin(), entries.end(),
                         [&](const Entry& e) { return e.name >= entry.name; });
  if (at != entries.end() && at->name == entry.name) {
    *at = std::move(entry);
  } else {
    entries.insert(at, std::move(entry));
  }
  matches.linked = false;
}

void Remove(Matches& matches, const std::string& name) {
  std::erase_if(matches.entries, [&](const Entry& e) { return e.name == name; });
  matches.linked = false;
}

}  // namespace

// A directory the program reached, kept by its identity with a handle on it
// and its entries. Where the kernel reports each change of the directory
// (inotify), the entries are read once and kept in step with the reports:
// exact whatever the precision of the file system's clock, the program's own
// changes included. Elsewhere (a network share's server or a FUSE daemon may
// change it unseen; no watch to be had) they are read afresh for each look-up.
struct Directory {
  int fd = -1;
  Identity identity;
  bool reported = false;  // every change of its file system passes this kernel
  int watch = -1;
  bool read = false;  // the handle's position is past the start
  bool listed = false;
  unsigned long listedFor = 0;  // the look-up it was listed for
  int kept = 0;
  std::unordered_map<std::string, Matches> entries;
};

namespace {

// Changes of the entries only: a report of anything its files undergo would
// tax every read and write of them.
constexpr std::uint32_t kChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

struct Directories {
  std::map<Identity, Directory> byIdentity;
  std::vector<Directory*> byWatch;
  int reports = -1;  // the inotify instance
  bool reportsTried = false, forked = false;
  unsigned long lookUp = 0;
  // Directories held at most: well below the descriptor limit, so that "no
  // free handle" still means the program's own files ran out.
  std::size_t bound = 0;
};

Directories& All() {
  static Directories* all = [] {
    // A child shares its parent's instance, whose reports its reads would
    // take away: it starts afresh instead.
    pthread_atfork(nullptr, nullptr, [] { All().forked = true; });
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    auto* made = new Directories;
    made->bound = std::clamp<rlim_t>(limit.rlim_cur / 2, 4, 1024);
    return made;
  }();
  return *all;
}

Directory* Known(const Identity& identity) {
  auto found = All().byIdentity.find(identity);
  return found == All().byIdentity.end() ? nullptr : &found->second;
}

bool ChangesAreReported(int fd) {
  static constexpr unsigned long kLocal[] = {
      EXT4_SUPER_MAGIC,  TMPFS_MAGIC,       RAMFS_MAGIC,
      XFS_SUPER_MAGIC,   BTRFS_SUPER_MAGIC, F2FS_SUPER_MAGIC,
      MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC, OVERLAYFS_SUPER_MAGIC};
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && std::ranges::count(kLocal, static_cast<unsigned long>(fs.f_type));
}

// What is known of `dir` is dropped; it is let go unless an open file needs it.
void Forget(Directory& dir) {
  Directories& all = All();
  if (dir.watch >= 0) all.byWatch[static_cast<std::size_t>(dir.watch)] = nullptr;
  dir.watch = -1;
  dir.listed = false;
  dir.entries.clear();
  if (dir.kept > 0) return;
  close(dir.fd);
  all.byIdentity.erase(dir.identity);
}

void ForgetAll() {
  Directories& all = All();
  if (all.reports >= 0) close(all.reports);
  all.reports = -1;
  all.reportsTried = false;
  for (auto at = all.byIdentity.begin(); at != all.byIdentity.end();) Forget((at++)->second);
  all.byWatch.clear();
}

void Apply(const inotify_event& event) {
  Directories& all = All();
  auto watch = static_cast<std::size_t>(event.wd);
  Directory* dir = watch < all.byWatch.size() ? all.byWatch[watch] : nullptr;
  if (dir == nullptr) return;
  // It is gone, or no longer watched: it is reached afresh, as by a path.
  if (event.len == 0) return Forget(*dir);
  if ((event.mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) == 0) return;
  const std::string name = event.name, folded = FoldedName(name);
  Matches& matches = dir->entries[folded];
  if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
    Add(matches, {name, static_cast<unsigned char>(event.mask & IN_ISDIR ? DT_DIR : DT_UNKNOWN)});
  } else {
    Remove(matches, name);
    if (matches.entries.empty()) dir->entries.erase(folded);
  }
}

volatile sig_atomic_t reportsArrived = 0;

void NoteReports(int) { reportsArrived = 1; }

// The kernel signals each report, so that a look-up need not ask for them
// with a call of its own. A signal of its own: SIGIO is the terminal's.
int OpenReports() {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  struct sigaction action {};
  action.sa_handler = NoteReports;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (fd >= 0 &&
      (sigaction(SIGRTMIN, &action, nullptr) != 0 || fcntl(fd, F_SETSIG, SIGRTMIN) != 0 ||
       fcntl(fd, F_SETOWN, getpid()) != 0 || fcntl(fd, F_SETFL, O_NONBLOCK | O_ASYNC) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

void Watch(Directory& dir) {
  Directories& all = All();
  if (!dir.reported) return;
  if (all.reports < 0 && !all.reportsTried) {
    all.reportsTried = true;
    all.reports = OpenReports();
  }
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", dir.fd);
  int watch = all.reports < 0 ? -1 : inotify_add_watch(all.reports, path, kChanges);
  if (watch < 0) return;
  auto index = static_cast<std::size_t>(watch);
  if (index >= all.byWatch.size()) all.byWatch.resize(index + 1);
  all.byWatch[index] = &dir;
  dir.watch = watch;
}

// 0, or the errno that kept the entries from being read. The watch comes
// first, so that no change made while they are read goes unreported.
int List(Directory& dir) {
  Directories& all = All();
  if (dir.listed && (dir.watch >= 0 || dir.listedFor == all.lookUp)) return 0;
  if (dir.watch < 0) Watch(dir);
  if (dir.read && lseek(dir.fd, 0, SEEK_SET) != 0) return errno;
  dir.read = true;
  dir.listed = false;
  dir.entries.clear();
  alignas(dirent64) char buffer[8192];
  for (;;) {
    ssize_t got = getdents64(dir.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      std::string_view name = entry->d_name;
      if (name != "." && name != "..")
        Add(dir.entries[FoldedName(name)], {std::string(name), entry->d_type});
    }
  }
  dir.listed = true;
  dir.listedFor = all.lookUp;
  return 0;
}

// 0 and the directory `fd` holds, which takes the descriptor over (a
// directory already held keeps its own), or an errno.
int Hold(int fd, Directory*& dir) {
  struct stat state {};
  if (fstat(fd, &state) != 0) {
    int error = errno;
    close(fd);
    return error;
  }
  auto [held, fresh] = All().byIdentity.try_emplace({state.st_dev, state.st_ino});
  dir = &held->second;
  if (!fresh) {
    close(fd);
    return 0;
  }
  dir->fd = fd;
  dir->identity = held->first;
  dir->reported = ChangesAreReported(fd);
  return 0;
}

int OpenDirectory(int at, const char* name, Directory*& dir) {
  int fd;
  do {
    fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? errno : Hold(fd, dir);
}

// 0 with the entries that match `component` (none: nullptr), or an errno.
int Matching(Directory& dir, std::string_view component, Matches*& matches) {
  if (int error = List(dir)) return error;
  auto found = dir.entries.find(FoldedName(component));
  matches = found == dir.entries.end() ? nullptr : &found->second;
  return 0;
}

}  // namespace

// Every look-up begins with the changes reported since the one before.
void CatchUp() {
  Directories& all = All();
  ++all.lookUp;
  if (std::exchange(all.forked, false) || all.byIdentity.size() >= all.bound) ForgetAll();
  if (all.reports < 0 || !reportsArrived) return;
  reportsArrived = 0;
  constexpr std::size_t kLargest = sizeof(inotify_event) + NAME_MAX + 1;
  alignas(inotify_event) char buffer[16 * kLargest];
  // A read that leaves room for another report took all there were; any that
  // came after it are signalled anew.
  for (ssize_t got = sizeof buffer; got + kLargest > sizeof buffer;) {
    got = read(all.reports, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) return ForgetAll();  // what changed cannot be known: nothing is
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) return ForgetAll();
      Apply(*event);
    }
  }
}

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = c >= 'a' && c <= 'z' ? char(c - 0x20) : c;
  return folded;
}

int Find(Directory& dir, std::string_view component, std::string& entry, unsigned char& type) {
  Matches* matches = nullptr;
  int error = Matching(dir, component, matches);
  entry = matches != nullptr ? matches->entries.front().name : std::string();
  type =
      matches != nullptr ? matches->entries.front().type : static_cast<unsigned char>(DT_UNKNOWN);
  return error;
}

// A plain directory stays where its entry leads while the entry stands; a
// link may lead elsewhere at any moment and is followed afresh each time.
int Enter(Directory& dir, std::string_view component, Directory*& child) {
  Matches* matches = nullptr;
  if (int error = Matching(dir, component, matches)) return error;
  if (matches == nullptr) return ENOENT;
  child = matches->linked && dir.watch >= 0 ? Known(matches->child) : nullptr;
  if (child != nullptr) return 0;
  if (int error = OpenDirectory(dir.fd, matches->entries.front().name.c_str(), child)) return error;
  matches->linked = matches->entries.front().type == DT_DIR;
  matches->child = child->identity;
  return 0;
}

int Parent(Directory& dir, Directory*& parent) { return OpenDirectory(dir.fd, "..", parent); }

// 0 and the directory at a host path learnt at the start, held from then on.
int Anchor(const char* path, Directory*& anchor) {
  if (anchor != nullptr) return 0;
  if (int error = OpenDirectory(AT_FDCWD, path, anchor)) return error;
  ++anchor->kept;
  return 0;
}

int CurrentDirectory(Directory*& dir) {
  struct stat state {};
  if (stat(".", &state) != 0) return errno;
  dir = Known({state.st_dev, state.st_ino});
  return dir != nullptr ? 0 : OpenDirectory(AT_FDCWD, ".", dir);
}

int DescriptorOf(const Directory& directory) { return directory.fd; }
void KeepDirectory(Directory& directory) { ++directory.kept; }
void ReleaseDirectory(Directory& directory) { --directory.kept; }

}  // namespace zelq::host::posix
