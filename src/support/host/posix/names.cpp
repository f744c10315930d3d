#include "support/host/posix/names.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "support/host/posix/directories.hpp"
#include "support/host/posix/errors.hpp"

namespace zelq::host::posix {
namespace {

constexpr std::size_t kLongestName = 255;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
char Folded(char c) { return c >= 'a' && c <= 'z' ? char(c - 0x20) : c; }

// The next piece of `name` between separators, taken off its front; empty
// when none is left.
template <typename Separator>
std::string_view NextPiece(std::string_view& name, Separator separator) {
  std::size_t start = 0, end;
  while (start < name.size() && separator(name[start])) ++start;
  for (end = start; end < name.size() && !separator(name[end]);) ++end;
  std::string_view piece = name.substr(start, end - start);
  name.remove_prefix(end);
  return piece;
}

std::string assumedProgramPath;

// Read once, as DOS learns it once at the start: the drives are learnt from it
// once too, and every node would otherwise ask again.
const std::string& HostProgramPath() {
  if (!assumedProgramPath.empty()) return assumedProgramPath;
  static const std::string path = [] {
    char link[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", link, sizeof link);
    bool whole = length > 0 && static_cast<std::size_t>(length) < sizeof link;
    return whole ? std::string(link, static_cast<std::size_t>(length)) : std::string();
  }();
  return path;
}

// "drive_c", in any case, is C; any other name gives 0.
char DriveLetterOf(std::string_view name) {
  std::string folded;
  for (char c : name) folded += Folded(c);
  bool drive = folded.size() == 7 && folded.starts_with("DRIVE_");
  return drive && folded[6] >= 'A' && folded[6] <= 'Z' ? folded[6] : 0;
}

// The drive tree that holds the program file: the parent of its nearest
// drive_<letter> ancestor, and the program's path on that drive.
struct DriveTree {
  char letter = 0;  // 0: the program lies in no drive tree
  std::string parent, pathOnDrive;
};

const DriveTree& ProgramDriveTree() {
  static const DriveTree tree = [] {
    std::vector<std::string_view> parts;
    std::string_view program = HostProgramPath();
    auto slash = [](char c) { return c == '/'; };
    for (std::string_view piece; !(piece = NextPiece(program, slash)).empty();)
      parts.push_back(piece);
    DriveTree found;
    for (std::size_t i = parts.size() >= 2 ? parts.size() - 1 : 0; i-- > 0 && !found.letter;) {
      if (!(found.letter = DriveLetterOf(parts[i]))) continue;
      for (std::size_t k = 0; k < i; ++k) found.parent += "/" + std::string(parts[k]);
      if (found.parent.empty()) found.parent = "/";
      for (std::size_t k = i + 1; k < parts.size(); ++k)
        found.pathOnDrive += "\\" + std::string(parts[k]);
    }
    return found;
  }();
  return tree;
}

// The drive that holds the current directory, learnt once as the directory
// is: Z outside a drive tree.
char CurrentDrive() {
  static const char drive = [] {
    const DriveTree& tree = ProgramDriveTree();
    char cwd[PATH_MAX];
    if (tree.letter == 0 || getcwd(cwd, sizeof cwd) == nullptr) return 'Z';
    std::string prefix = tree.parent == "/" ? "/" : tree.parent + "/";
    std::string_view path(cwd);
    if (!path.starts_with(prefix)) return 'Z';
    path.remove_prefix(prefix.size());
    char letter = DriveLetterOf(path.substr(0, path.find('/')));
    return letter != 0 ? letter : 'Z';
  }();
  return drive;
}

// A directory on the way that is missing, or is no directory, is path not found.
int PathCode(int error) {
  return error == ENOENT || error == ENOTDIR ? 3 : error ? DosCode(error) : 0;
}

// 0 and the root directory of a drive, or a DOS code: 3 for a drive that
// has no directory.
int DriveRoot(char letter, Directory*& root) {
  static Directory *hostRoot = nullptr, *treeParent = nullptr;
  const std::string& parent = ProgramDriveTree().parent;
  if (letter == 'Z') {
    int error = Anchor("/", hostRoot);
    root = hostRoot;
    return PathCode(error);
  }
  if (parent.empty()) return 3;
  int error = Anchor(parent.c_str(), treeParent);
  return PathCode(error ? error : Enter(*treeParent, std::string("DRIVE_") + letter, root));
}

// Learnt at the first look-up and held: the program never changes it.
int CurrentDirectory(Directory*& current) {
  static Directory* held = nullptr;
  int error = Anchor(".", held);
  current = held;
  return PathCode(error);
}

// 0, the directory that a name's first component is relative to, and the
// root of its drive when the name named one.
int BaseOf(std::string_view& name, Directory*& base, Directory*& root) {
  char drive = CurrentDrive();
  if (name.size() >= 2 && name[1] == ':' && Folded(name[0]) >= 'A' && Folded(name[0]) <= 'Z') {
    bool current = Folded(name[0]) == drive;
    drive = Folded(name[0]);
    name.remove_prefix(2);
    if (current && (name.empty() || !IsSeparator(name[0]))) return CurrentDirectory(base);
  } else if (name.empty() || !IsSeparator(name[0])) {
    return CurrentDirectory(base);
  }
  int code = DriveRoot(drive, root);
  base = root;
  return code;
}

// The directories a name passed through, for "..": the root of a drive is
// its own parent, so that no name leads out of its drive's directory.
struct Way {
  Directory* directories[kLongestName / 2 + 1];
  std::size_t depth = 1;
  Directory* root = nullptr;  // of the drive the name is on, once known
  Directory*& Last() { return directories[depth - 1]; }
};

int Climb(Way& way) {
  if (way.root == nullptr) {
    if (int code = DriveRoot(CurrentDrive(), way.root)) return code;
  }
  if (way.Last() == way.root) return 0;
  if (way.depth > 1) {
    --way.depth;
    return 0;
  }
  return PathCode(Parent(*way.Last(), way.Last()));
}

}  // namespace

int ResolveName(std::string_view dosName, HostName& name) {
  // Never cut a name short: a longer name designates no file at all.
  if (dosName.size() > kLongestName || dosName.find('\0') != std::string_view::npos) return 3;
  CatchUp();
  Way way;
  if (int code = BaseOf(dosName, way.Last(), way.root)) return code;
  std::string_view piece = NextPiece(dosName, [](char c) { return IsSeparator(c); });
  if (piece.empty()) return 3;
  for (std::string_view next; !piece.empty(); piece = next) {
    next = NextPiece(dosName, [](char c) { return IsSeparator(c); });
    if (piece == "..") {
      if (int code = Climb(way)) return code;
    }
    if (piece == "." || piece == "..") {
      if (next.empty()) {  // the directory itself, as its own entry "."
        name.entry.assign(1, '.');
        name.found = true;
      }
    } else if (next.empty()) {
      if (int code = PathCode(Find(*way.Last(), piece, name.entry, name.known))) return code;
      name.found = !name.entry.empty();
      if (!name.found) name.entry = piece;
    } else {
      Directory* child = nullptr;
      if (int code = PathCode(Enter(*way.Last(), piece, child))) return code;
      way.directories[way.depth++] = child;
    }
  }
  name.directory = way.Last();
  name.at = DescriptorOf(*way.Last());
  return 0;
}

void AssumeProgramPath(std::string hostPath) { assumedProgramPath = std::move(hostPath); }

std::string DosProgramPath() {
  std::string path = HostProgramPath();
  if (path.empty()) return {};
  const DriveTree& tree = ProgramDriveTree();
  if (tree.letter != 0) return std::string(1, tree.letter) + ":" + tree.pathOnDrive;
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

}  // namespace zelq::host::posix
