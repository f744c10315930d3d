#include "support/host/posix/names.hpp"

#include <fcntl.h>

#include <cerrno>
#include <vector>

#include "support/host/posix/directories.hpp"
#include "support/host/posix/drives.hpp"
#include "support/host/posix/errors.hpp"

namespace zelq::host::posix {
namespace {

constexpr std::size_t kLongestName = 255;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
char Folded(char c) { return c >= 'a' && c <= 'z' ? char(c - 0x20) : c; }

// A directory on the way that is missing, or is no directory, is path not found.
int PathCode(int error) {
  return error == ENOENT || error == ENOTDIR ? 3 : error ? DosCode(error) : 0;
}

// 0 and the root directory of a drive, or a DOS code: 3 for a drive that
// has no directory.
int DriveRoot(char letter, Directory*& root) {
  static Directory *hostRoot = nullptr, *treeParent = nullptr;
  if (letter == 'Z') {
    int error = Anchor("/", hostRoot);
    root = hostRoot;
    return PathCode(error);
  }
  if (DriveTreeParent().empty()) return 3;
  int error = Anchor(DriveTreeParent().c_str(), treeParent);
  return PathCode(error ? error : Enter(*treeParent, std::string("DRIVE_") + letter, root));
}

// 0, the directory that a name's first component is relative to, and the
// root of its drive when the name named one.
int BaseOf(std::string_view& name, Directory*& base, Directory*& root) {
  bool rooted;
  char drive;
  if (name.size() >= 2 && name[1] == ':' && Folded(name[0]) >= 'A' && Folded(name[0]) <= 'Z') {
    drive = Folded(name[0]);
    name.remove_prefix(2);
    rooted = !name.empty() && IsSeparator(name[0]);
    if (!rooted && drive == CurrentDrive()) return PathCode(CurrentDirectory(base));
  } else {
    rooted = !name.empty() && IsSeparator(name[0]);
    if (!rooted) return PathCode(CurrentDirectory(base));
    drive = CurrentDrive();
  }
  int code = DriveRoot(drive, root);
  base = root;
  return code;
}

// "..": the parent of the directory reached last, but the root of a drive is
// its own parent, so that no name leads out of its drive's directory.
int Climb(std::vector<Directory*>& path, Directory*& root) {
  if (root == nullptr) {
    if (int code = DriveRoot(CurrentDrive(), root)) return code;
  }
  if (path.back() == root) return 0;
  if (path.size() > 1) {
    path.pop_back();
    return 0;
  }
  return PathCode(Parent(*path.back(), path.back()));
}

std::vector<std::string_view> Components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      if (i > start) parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

int ResolveName(std::string_view dosName, HostName& name) {
  // Never cut a name short: a longer name designates no file at all.
  if (dosName.size() > kLongestName || dosName.find('\0') != std::string_view::npos) return 3;
  CatchUp();
  Directory* root = nullptr;
  std::vector<Directory*> path(1);
  if (int code = BaseOf(dosName, path[0], root)) return code;
  auto parts = Components(dosName);
  if (parts.empty()) return 3;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (parts[i] == "..") {
      if (int code = Climb(path, root)) return code;
    }
    if (parts[i] == "." || parts[i] == "..") {
      if (last) {  // the directory itself, as its own entry "."
        name.entry.assign(1, '.');
        name.found = true;
      }
      continue;
    }
    if (last) {
      if (int code = PathCode(Find(*path.back(), parts[i], name.entry, name.regular))) return code;
      name.found = !name.entry.empty();
      if (!name.found) name.entry = parts[i];
    } else {
      Directory* child = nullptr;
      if (int code = PathCode(Enter(*path.back(), parts[i], child))) return code;
      path.push_back(child);
    }
  }
  name.directory = path.back();
  name.at = DescriptorOf(*path.back());
  return 0;
}

}  // namespace zelq::host::posix
