// The memory host's machine: its tree, the process on it, and what its files
// share among themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "memory/host/memory_host.hpp"
#include "support/host/letter_case.hpp"

namespace zelq::testing::memory {

struct Node;
using NodeRef = std::shared_ptr<Node>;
// By the name with a to z in capitals, then by the name in byte order: the
// first of a folded name is the entry that every spelling reaches.
using Entries = std::map<std::string, std::map<std::string, NodeRef>>;

// A write since the file's last flush, or its cut to length 0.
struct Piece {
  bool cut = false;
  std::size_t offset = 0;
  std::string bytes;
};

struct Node {
  bool directory = false;
  // Changes of owner and mode are the file system's metadata, written to the
  // disk in their order before any later write: a power cut keeps them.
  Owner owner{0, 0, 0644};
  int links = 0;             // the entries that name it, as look-ups see them
  std::string bytes;         // as reads see it
  std::string flushedBytes;  // on the disk
  std::vector<Piece> unflushed;
  Entries entries;         // as look-ups see them
  Entries flushedEntries;  // on the disk
};

// DOS's read-only attribute is the owner's write bit.
inline bool IsReadOnly(const Node& file) { return (file.owner.mode & 0200) == 0; }

// Where a name leads: the directory that holds or would hold its entry, the
// entry's name (as spelt there, or as composed), and its node if there is one.
struct Place {
  NodeRef directory;
  std::string name;
  NodeRef node;
  std::vector<std::string_view> path;  // host components of `directory`, while the tree stands
  std::size_t matches = 0;             // entries the name matches: case twins when more than one
};

struct OpenFile {
  NodeRef file;  // null: the handle is free
  NodeRef directory;
  std::size_t position = 0;
  bool writable = false;
  bool written = false;
  // A replacement's: its entry (where it is still unnamed, the entry it is
  // linked as) and the entry whose place it takes as it is closed.
  std::string beside, replaced;
  bool unnamed = false;
  bool failed = false;  // a write failed: it does not take the old one's place
};

struct Drive {
  char letter;
  std::vector<std::string> root;  // host components
};

struct Machine {
  NodeRef root = std::make_shared<Node>();
  struct {
    std::vector<std::string_view> path, parts;
  } lookUp;                                   // a look-up's working space
  std::vector<Drive> drives;                  // learnt at the first look-up of a process
  std::vector<std::string> currentDirectory;  // host components
  std::vector<std::string> program;
  std::vector<OpenFile> open;  // by handle
  Identity identity;
  bool unnamedFiles = true;
  std::uint64_t changes = 0;  // of the tree or its disk, ever
  std::function<void()> step;
  std::string keys, screen;
};

// 0, or 3 when the name is too long or a drive or directory on its path is missing.
int Locate(Machine& m, std::string_view dosName, Place& place);
// The program's file in DOS form, on its drive.
std::string DosProgramPath(Machine& m);

// A step within a call, for a host around this one.
inline void Step(Machine& m) {
  if (m.step) m.step();
}

// The node at the host path `path`, or none.
NodeRef Found(const Machine& m, std::string_view path);
void WriteAt(Machine& m, Node& file, std::size_t offset, std::string_view bytes);
void CutToZero(Machine& m, Node& file);
void FlushFile(Machine& m, Node& file);
void FlushDirectory(Machine& m, Node& directory);
void AddEntry(Machine& m, Place& place, NodeRef node);
void RemoveEntry(Machine& m, Place& place);
// The entry `from` takes the name `to` in one step, the file there losing it.
void RenameEntry(Machine& m, Node& directory, const std::string& from, const std::string& to);

}  // namespace zelq::testing::memory
