/*
 * Turns the host path of the program file into a drive letter, the directory that holds its drive
 * tree and a DOS path. An assumed path goes before the one read from /proc/self/exe. The tree is
 * worked out at the first query that needs it and then shared by all of them, so a path has to be
 * assumed before that query to shape the tree.
 */
#include "support/host/posix/drives.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace zelq::host::posix {
namespace {

std::string& AssumedProgramPath() {
  static std::string path;
  return path;
}

std::string ReadProgramLink() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // readlink neither ends the string nor tells of a cut, so a result that fills the buffer may be
  // incomplete and counts as a failure.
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

// The drive tree that holds the program file: the parent of its nearest
// drive_<letter> ancestor, and the program's path on that drive.
struct DriveTree {
  char letter = 0;  // 0: the program lies in no drive tree
  std::string parent;
  std::string pathOnDrive;
};

DriveTree FindDriveTree(std::string_view programPath) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0, end; start < programPath.size(); start = end + 1) {
    end = std::min(programPath.find('/', start), programPath.size());
    if (end > start) parts.push_back(programPath.substr(start, end - start));
  }
  DriveTree tree;
  // Skips the last part, the program file itself, and goes backwards so that the innermost drive
  // wins: /a/drive_c/x/drive_d/p.exe gives D, the parent /a/drive_c/x and the path \p.exe.
  for (std::size_t i = parts.size() >= 2 ? parts.size() - 1 : 0; i-- > 0;) {
    if (char letter = DriveLetterOf(parts[i])) {
      tree.letter = letter;
      for (std::size_t k = 0; k < i; ++k) tree.parent += "/" + std::string(parts[k]);
      // An empty parent means no drive tree, so a drive directory right under the root needs this.
      if (tree.parent.empty()) tree.parent = "/";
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

}  // namespace

char DriveLetterOf(std::string_view directory) {
  if (directory.size() != 7) return 0;
  std::string folded(directory);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? char(c - 0x20) : c; });
  char letter = folded[6];
  return folded.compare(0, 6, "DRIVE_") == 0 && letter >= 'A' && letter <= 'Z' ? letter : 0;
}

const std::string& DriveTreeParent() { return ProgramDriveTree().parent; }

char CurrentDrive() {
  const DriveTree& tree = ProgramDriveTree();
  if (tree.letter == 0) return 'Z';
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return 'Z';
  std::string_view cwd(buffer);
  // The closing slash keeps /home/ab from passing for a directory inside /home/a. The parent
  // itself lacks it and so answers Z.
  std::string prefix = tree.parent == "/" ? "/" : tree.parent + "/";
  if (cwd.substr(0, prefix.size()) != prefix) return 'Z';
  cwd.remove_prefix(prefix.size());
  char letter = DriveLetterOf(cwd.substr(0, cwd.find('/')));
  return letter != 0 ? letter : 'Z';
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
