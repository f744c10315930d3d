#include "support/host/posix/names.hpp"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/host/posix/errors.hpp"

namespace zelq::host::posix {
namespace {

constexpr std::size_t kLongestName = 255;
constexpr int kNoEntry = -1;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Folded(char c) { return c >= 'a' && c <= 'z' ? char(c - 0x20) : c; }

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = Folded(c);
  return folded;
}

std::string Join(const std::string& directory, std::string_view entry) {
  if (directory == ".") return std::string(entry);
  if (directory == "/") return "/" + std::string(entry);
  return directory + "/" + std::string(entry);
}

// The entries that match one folded name: the first in byte order, which every
// spelling reaches, and the others. Most names have no others, and then cost
// no allocation beyond their own.
struct Matches {
  std::string first;  // empty: no entry matches
  std::vector<std::string> others;
};

void AddMatch(Matches& matches, const std::string& entry) {
  if (matches.first.empty()) {
    matches.first = entry;
  } else if (entry != matches.first &&
             std::find(matches.others.begin(), matches.others.end(), entry) ==
                 matches.others.end()) {
    matches.others.push_back(entry);
    if (entry < matches.first) std::swap(matches.first, matches.others.back());
  }
}

void RemoveMatch(Matches& matches, const std::string& entry) {
  auto& others = matches.others;
  if (entry != matches.first) {
    others.erase(std::remove(others.begin(), others.end(), entry), others.end());
    return;
  }
  matches.first.clear();
  if (others.empty()) return;
  auto least = std::min_element(others.begin(), others.end());
  matches.first = std::move(*least);
  others.erase(least);
}

// What a directory held when it was last read: for each folded name, the
// entries that match it. The directory's own state tells whether the listing
// still holds; one read in the same clock tick as the directory's last change
// may have missed that change, so it is not trusted.
struct Listing {
  struct stat state {};
  bool racy = false;
  std::unordered_map<std::string, Matches> entries;
};

// Listings are kept by the directory itself, not by the path that reached it:
// "." and the current directory's full path, which both the relative names and
// those under the program directory go through, share one.
struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

struct IdentityHash {
  std::size_t operator()(const Identity& id) const {
    return std::hash<ino_t>()(id.inode) ^ (std::hash<dev_t>()(id.device) << 1);
  }
};

Identity IdentityOf(const struct stat& state) { return {state.st_dev, state.st_ino}; }

std::unordered_map<Identity, Listing, IdentityHash>& Listings() {
  static std::unordered_map<Identity, Listing, IdentityHash> listings;
  return listings;
}

bool SameState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// File system clocks tick at most every 10 ms: a change 20 ms before the read
// cannot share its time stamp with a change after it.
bool ChangedJustNow(const struct stat& state) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  long long age = (now.tv_sec - state.st_mtim.tv_sec) * 1'000'000'000LL +
                  (now.tv_nsec - state.st_mtim.tv_nsec);
  return age < 20'000'000LL;
}

// 0 with the directory's listing, or the errno that kept it from being read.
int ReadListing(const std::string& directory, Listing*& listing) {
  struct stat state {};
  if (stat(directory.c_str(), &state) != 0) return errno;
  if (!S_ISDIR(state.st_mode)) return ENOTDIR;
  auto& listings = Listings();
  auto known = listings.find(IdentityOf(state));
  if (known != listings.end() && !known->second.racy &&
      SameState(known->second.state, state)) {
    listing = &known->second;
    return 0;
  }
  Listing fresh;
  fresh.state = state;
  fresh.racy = ChangedJustNow(state);
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) return errno;
  errno = 0;
  while (const dirent* entry = readdir(stream)) {
    std::string name = entry->d_name;
    AddMatch(fresh.entries[FoldedName(name)], name);
    errno = 0;
  }
  int error = errno;
  closedir(stream);
  if (error != 0) return error;
  listing = &(listings[IdentityOf(state)] = std::move(fresh));
  return 0;
}

// 0 and the first matching entry in byte order, kNoEntry, or an errno.
int FindEntry(const std::string& directory, std::string_view component,
              std::string& entry) {
  Listing* listing = nullptr;
  if (int error = ReadListing(directory, listing)) return error;
  auto match = listing->entries.find(FoldedName(component));
  if (match == listing->entries.end() || match->second.first.empty()) return kNoEntry;
  entry = match->second.first;
  return 0;
}

// Where the directory part of a full name led, by its drive root and the
// folded part. A case twin made meanwhile in a directory on the way is all
// that the route does not see; the directory at its end is checked each time.
// Relative names take no route: the current directory may change under them.
std::unordered_map<std::string, std::string>& Routes() {
  static std::unordered_map<std::string, std::string> routes;
  return routes;
}

std::string RouteKey(const std::string& root, const std::vector<std::string_view>& parts) {
  std::string key = root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) key += "\\" + FoldedName(parts[i]);
  return key;
}

// The listing of the directory that holds `name`, brought up to its state
// after the program's own change; none when the directory cannot be had.
Listing* ChangedListing(const HostName& name) {
  struct stat state {};
  if (stat(name.directory.c_str(), &state) != 0) return nullptr;
  auto known = Listings().find(IdentityOf(state));
  if (known == Listings().end()) return nullptr;
  known->second.state = state;
  return &known->second;
}

std::string& AssumedProgramPath() {
  static std::string path;
  return path;
}

std::string ReadProgramLink() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

// Read once, as DOS learns it once at the start: the drives are learnt from it
// once too, and every node would otherwise ask again.
std::string HostProgramPath() {
  if (!AssumedProgramPath().empty()) return AssumedProgramPath();
  static const std::string path = ReadProgramLink();
  return path;
}

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// "drive_c", in any case, is drive C.
char DriveLetterOf(std::string_view directory) {
  if (directory.size() != 7 || FoldedName(directory.substr(0, 6)) != "DRIVE_" ||
      !IsLetter(directory[6]))
    return 0;
  return Folded(directory[6]);
}

// The drive tree that holds the program file: the parent of its nearest
// drive_<letter> ancestor, and the program's path on that drive.
struct DriveTree {
  char letter = 0;  // 0: the program lies in no drive tree
  std::string parent;
  std::string pathOnDrive;
};

DriveTree FindDriveTree(const std::string& programPath) {
  DriveTree tree;
  auto parts = Components(programPath);
  for (std::size_t i = parts.size() >= 2 ? parts.size() - 1 : 0; i-- > 0;) {
    if (char letter = DriveLetterOf(parts[i])) {
      tree.letter = letter;
      tree.parent = "/";
      for (std::size_t k = 0; k < i; ++k) tree.parent = Join(tree.parent, parts[k]);
      for (std::size_t k = i + 1; k < parts.size(); ++k)
        tree.pathOnDrive += "\\" + std::string(parts[k]);
      break;
    }
  }
  return tree;
}

const DriveTree& ProgramDriveTree() {
  static const DriveTree tree = FindDriveTree(HostProgramPath());
  return tree;
}

// 0 and the host directory of a drive, or 3.
int DriveRoot(char letter, std::string& root) {
  if (letter == 'Z') {
    root = "/";
    return 0;
  }
  const DriveTree& tree = ProgramDriveTree();
  if (tree.letter == 0) return 3;
  std::string entry;
  int error = FindEntry(tree.parent, std::string("DRIVE_") + letter, entry);
  if (error == kNoEntry || error == ENOENT || error == ENOTDIR) return 3;
  if (error != 0) return DosCode(error);  // a drive that cannot be read is not missing
  root = Join(tree.parent, entry);
  return 0;
}

// The drive that holds the current directory: Z outside a drive tree.
char CurrentDrive() {
  const DriveTree& tree = ProgramDriveTree();
  if (tree.letter == 0) return 'Z';
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return 'Z';
  std::string_view cwd(buffer);
  std::string prefix = tree.parent == "/" ? "/" : tree.parent + "/";
  if (cwd.substr(0, prefix.size()) != prefix) return 'Z';
  cwd.remove_prefix(prefix.size());
  char letter = DriveLetterOf(cwd.substr(0, cwd.find('/')));
  return letter != 0 ? letter : 'Z';
}

// 0 and the host directory that a name's first component is relative to.
int BaseOf(std::string_view& name, std::string& base) {
  base = ".";
  bool rooted;
  char drive;
  if (name.size() >= 2 && name[1] == ':' && IsLetter(name[0])) {
    drive = Folded(name[0]);
    name.remove_prefix(2);
    rooted = !name.empty() && IsSeparator(name[0]);
    if (!rooted && drive == CurrentDrive()) return 0;
  } else {
    rooted = !name.empty() && IsSeparator(name[0]);
    if (!rooted) return 0;
    drive = CurrentDrive();
  }
  return DriveRoot(drive, base);
}

}  // namespace

int ResolveName(std::string_view dosName, HostName& name) {
  // Never cut a name short: a longer name designates no file at all.
  if (dosName.size() > kLongestName || dosName.find('\0') != std::string_view::npos)
    return 3;
  std::string directory;
  if (int code = BaseOf(dosName, directory)) return code;
  auto parts = Components(dosName);
  if (parts.empty()) return 3;
  // A full name takes the route it took before while that still leads to a
  // directory: only the directory that holds the entry is looked at again,
  // not every one above it.
  std::string key;
  auto route = Routes().end();
  if (parts.size() > 1 && directory != ".") {
    key = RouteKey(directory, parts);
    route = Routes().find(key);
  }
  int error = kNoEntry;
  if (route != Routes().end()) {
    error = FindEntry(route->second, parts.back(), name.entry);
    if (error == ENOENT || error == ENOTDIR) {
      Routes().erase(route);
      route = Routes().end();
    } else {
      directory = route->second;
    }
  }
  if (route == Routes().end()) {
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      std::string entry;
      error = FindEntry(directory, parts[i], entry);
      if (error == kNoEntry || error == ENOENT || error == ENOTDIR) return 3;
      if (error != 0) return DosCode(error);
      directory = Join(directory, entry);
    }
    error = FindEntry(directory, parts.back(), name.entry);
    if (!key.empty() && (error == 0 || error == kNoEntry)) Routes()[key] = directory;
  }
  if (error == ENOENT || error == ENOTDIR) return 3;
  if (error > 0) return DosCode(error);
  name.found = error == 0;
  if (!name.found) name.entry = std::string(parts.back());
  name.path = Join(directory, name.entry);
  name.directory = std::move(directory);
  return 0;
}

void NoteCreated(const HostName& name) {
  if (Listing* listing = ChangedListing(name))
    AddMatch(listing->entries[FoldedName(name.entry)], name.entry);
}

void NoteErased(const HostName& name) {
  if (Listing* listing = ChangedListing(name))
    RemoveMatch(listing->entries[FoldedName(name.entry)], name.entry);
}

void AssumeProgramPath(std::string hostPath) { AssumedProgramPath() = std::move(hostPath); }

std::string DosProgramPath() {
  std::string path = HostProgramPath();
  if (path.empty()) return {};
  const DriveTree& tree = ProgramDriveTree();
  if (tree.letter != 0) return std::string(1, tree.letter) + ":" + tree.pathOnDrive;
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

}  // namespace zelq::host::posix
