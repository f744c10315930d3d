/*
 * Hands trees to another user and writes down the state of each entry as text, so that two states
 * compare as plain strings. StateBelow collects the names first, then lets StateOf fill in each
 * one, which reads a regular file's bytes through BytesOf. A failed look or open throws.
 */
#include "testing/tree_state.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace zelq::testing {

namespace fs = std::filesystem;

void GiveLink(const fs::path& link, uid_t uid, gid_t gid) {
  if (lchown(link.c_str(), uid, gid) != 0) throw std::runtime_error("cannot give " + link.string());
}

// Links below `dir` are given away but not followed. A failure throws midway, with the entries
// before it already given.
void GiveTree(const fs::path& dir, uid_t uid, gid_t gid) {
  GiveLink(dir, uid, gid);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) GiveLink(entry.path(), uid, gid);
}

namespace {

// The nanoseconds are not padded: 5 seconds and 7 nanoseconds give "5.7". That is enough to tell
// times apart, but not to order them.
std::string Time(const timespec& time) {
  return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
}

// O_NOATIME: the owner's or root's reading leaves the access time as it was.
std::string BytesOf(const fs::path& file) {
  int fd = open(file.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + file.string());
  std::string bytes;
  char buffer[8192];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  close(fd);
  return bytes;
}

std::string StateOf(const fs::path& entry) {
  struct stat state {};
  if (lstat(entry.c_str(), &state) != 0) throw std::runtime_error("cannot look at " + entry.string());
  std::string text = std::to_string(state.st_mode) + " " + std::to_string(state.st_uid) + ":" +
                     std::to_string(state.st_gid) + " " + std::to_string(state.st_size) +
                     " a" + Time(state.st_atim) + " c" + Time(state.st_ctim) + " m" +
                     Time(state.st_mtim);
  // Only regular files are opened, since opening a FIFO could wait for a writer.
  if (S_ISREG(state.st_mode))
    text += " bytes #" + std::to_string(std::hash<std::string>{}(BytesOf(entry)));
  if (S_ISLNK(state.st_mode)) text += " -> " + fs::read_symlink(entry).string();
  return text;
}

}  // namespace

// Listed before anything is looked at: a listing may move a directory's
// access time once, as a run that lists it may.
std::map<std::string, std::string> StateBelow(const fs::path& dir) {
  std::map<std::string, std::string> states{{".", ""}};
  // The subscript alone enters the name, with an empty state.
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    states[fs::relative(entry.path(), dir).string()];
  for (auto& [name, state] : states) state = StateOf(dir / name);
  return states;
}

}  // namespace zelq::testing
