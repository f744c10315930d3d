// The memory host's tree and the state of one run, shared by its door files.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/host/letter_case.hpp"
#include "support/host/memory/control.hpp"

namespace zelq::host::memory {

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
  // Changes of owner and mode are the file system's metadata, journaled in
  // their order before any later write: a power cut keeps them.
  FileOwner owner;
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
// 0, or 3 when the name is too long or a drive or directory on its path is missing.
int Locate(std::string_view dosName, Place& place);
// The program's file in DOS form, on its drive.
std::string DosProgramPath();

// The node at the host path `path`, or none.
NodeRef Found(std::string_view path);
void WriteAt(Node& file, std::size_t offset, std::string_view bytes);
void CutToZero(Node& file);
void FlushFile(Node& file);
void FlushDirectory(Node& directory);
void AddEntry(Place& place, NodeRef node);
void RemoveEntry(Place& place);
// The entry `from` takes the name `to` in one step, the file there losing it.
void RenameEntry(Node& directory, const std::string& from, const std::string& to);
// What the disk holds after the power fails: every directory's flushed
// entries, every file's flushed bytes with the pieces `keeps` says.
void CutPower(Keeps keeps);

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

// The machine this host plays: its disk, the process on it and the faults armed.
struct Machine {
  NodeRef root = std::make_shared<Node>();
  struct {
    std::vector<std::string_view> path, parts;
  } lookUp;  // a look-up's working space
  std::vector<Drive> drives;                  // learnt at the first look-up of a run
  std::vector<std::string> currentDirectory;  // host components
  std::vector<std::string> program;
  std::vector<OpenFile> open;  // by handle
  Identity identity;
  bool unnamedFiles = true;
  Fault fault;
  struct {
    long call = 0;
    std::function<void()> change;
  } meddle;
  Run run;
  std::string keys;
};
Machine& TheMachine();

// Counts a call through the door: 0, the code of an armed failure, or, at an
// armed kill or power cut, the end of the process.
int Enter(Call call);
// Marks the last call as one that changed the tree or its disk.
void Changed();

}  // namespace zelq::host::memory
