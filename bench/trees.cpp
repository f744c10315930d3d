/*
 * Builds the sample trees that the benchmark runs on, copies them for a run and compares two trees
 * afterwards. A template is written by the sample tree tool and then filled up with spare list
 * lines and empty files. Each copy is flushed and left to rest before it is handed over, so that
 * its making does not weigh on the run that follows. Failed checks and file system errors reach
 * the caller as exceptions.
 */
#include "trees.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>

#include "runs.hpp"

namespace zelq::bench {
namespace {

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// Appends only what is missing: a list of 3 lines gets 509 more, numbered 3 to 511, and one of 512
// or more gets none.
void PadList(const fs::path& list) {
  std::ifstream in(list, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  int lines = 0;
  for (char c : text) lines += c == '\n';
  std::ofstream out(list, std::ios::binary | std::ios::app);
  for (int k = lines; k < kListLines; ++k) out << "C:\\DOORS\\SPARE\\Spare.exe /N " << k << "\r\n";
  Check(out.good(), "padding " + list.string());
}

void FlushFileSystem(const fs::path& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncfs(fd);
  close(fd);
}

// Keyed by the path below the root, so entries of two trees can be matched; links are recorded as
// links, not followed.
std::map<std::string, fs::file_status> Entries(const fs::path& root) {
  std::map<std::string, fs::file_status> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    entries[fs::relative(entry.path(), root).string()] = entry.symlink_status();
  return entries;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  if (fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::string p(1 << 16, '\0'), q(1 << 16, '\0');
  // A file of exactly 65536 bytes takes a second, empty read to reach its end. A read error leaves
  // eof unset and so counts as a difference.
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || p.compare(0, x.gcount(), q, 0, y.gcount()) != 0) return false;
  }
  return x.eof() && y.eof();
}

}  // namespace

// "/tmp/game" becomes "Z:\TMP\GAME\". The floor program builds the same text from its argument and
// compares whole launch lines with it, so the two must agree.
std::string DosDirText(const fs::path& gameDir) {
  std::string text = "Z:";
  for (char c : gameDir.string())
    text += c == '/' ? '\\' : (c >= 'a' && c <= 'z' ? char(c - 0x20) : c);
  return text + "\\";
}

void MakeTemplate(const std::string& sampleTreeTool, const fs::path& dir, const Shape& shape,
                  const fs::path& runDir) {
  fs::remove_all(dir);
  // One node is written "0", sixteen are written "0-15".
  std::string nodes = shape.nodes == 1 ? "0" : "0-" + std::to_string(shape.nodes - 1);
  Run made =
      RunHeadless({sampleTreeTool, "--nodes", nodes, "--players", std::to_string(shape.players),
                   "--configs", "1", "--program-dir", DosDirText(runDir), dir.string()},
                  ".");
  Check(made.status == 0, "make-sample-tree for " + dir.string());
  PadList(dir / "Host" / "3rdparty.dat");
  for (int k = 0; k < shape.otherEntries; ++k)
    std::ofstream(dir / ("Other" + std::to_string(k) + ".dat"));
  for (int n = 0; n < shape.nodes; ++n) {
    for (int k = 0; k < shape.nodeEntries; ++k)
      std::ofstream(dir / ("Quor" + std::to_string(n)) / ("Other" + std::to_string(k) + ".dat"));
  }
}

void FreshCopy(const fs::path& templateDir, const fs::path& runDir, const std::string& program) {
  fs::remove_all(runDir);
  fs::copy(templateDir, runDir, fs::copy_options::recursive);
  fs::copy_file(program, runDir / "zelq-upgrade");
  FlushFileSystem(runDir);
  // Past the coarse clock tick of the file system: the directories' last
  // change lies behind, as in a game tree that is not being worked on.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The first pass finds what is missing, of another kind or of other content; the second finds
// names that only `b` has. Owners, permissions and times are not compared.
std::string TreeDifference(const fs::path& a, const fs::path& b) {
  auto left = Entries(a), right = Entries(b);
  for (const auto& [name, status] : left) {
    auto other = right.find(name);
    if (other == right.end()) return name + " only in " + a.string();
    if (status.type() != other->second.type()) return name + " differs in kind";
    if (status.type() == fs::file_type::regular && !SameBytes(a / name, b / name))
      return name + " differs";
  }
  for (const auto& [name, status] : right)
    if (!left.contains(name)) return name + " only in " + b.string();
  return {};
}

}  // namespace zelq::bench
