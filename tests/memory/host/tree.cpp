// The memory tree: its set-up, its flushed state, and its snapshots.
#include <utility>

#include "memory/host/machine.hpp"

namespace zelq::testing {
namespace memory {
namespace {

// Empty parts are dropped, so leading, doubled and trailing slashes make no difference:
// "/drive_c//GAME/" gives drive_c and GAME, and "/" gives nothing, which means the root.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> components;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty()) components.emplace_back(part);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  return components;
}

// Entries are kept under the upper-cased name first and the exact one second. The set-up calls
// need the exact spelling, so "ab" does not reach "AB" here, as it may through a DOS name.
NodeRef Child(const Node& directory, const std::string& name) {
  auto folded = directory.entries.find(host::UpperCased(name));
  if (folded == directory.entries.end()) return nullptr;
  auto entry = folded->second.find(name);
  return entry == folded->second.end() ? nullptr : entry->second;
}

// Set up as it stands on the disk: flushed, the entry too.
void PutEntry(Node& directory, const std::string& name, NodeRef node) {
  ++node->links;
  directory.entries[host::UpperCased(name)][name] = node;
  directory.flushedEntries[host::UpperCased(name)][name] = std::move(node);
}

// Directories that stand are kept and walked through, and only missing ones are made. With no
// components it gives the root.
NodeRef MakePath(Machine& m, const std::vector<std::string>& components) {
  NodeRef at = m.root;
  for (const std::string& name : components) {
    NodeRef next = Child(*at, name);
    if (!next) {
      next = std::make_shared<Node>();
      next->directory = true;
      PutEntry(*at, name, next);
    }
    at = next;
  }
  return at;
}

// Starts from the flushed bytes and plays the writes since then in their order. Take "config"
// flushed, then a cut, 128 a's at 0 and 128 b's at 128: Some keeps pieces 0 and 2, the cut and the
// b's, so the file is 128 zero bytes and then the b's.
std::string Replayed(std::string bytes, const std::vector<Piece>& pieces, Keeps keeps) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Some: every other piece, the first among them, so that what is kept
    // has holes where the lost pieces were.
    if (keeps == Keeps::None || (keeps == Keeps::Some && i % 2 == 1)) continue;
    const Piece& piece = pieces[i];
    if (piece.cut) {
      bytes.clear();
      continue;
    }
    // A kept piece may start past the end when one before it was lost; the gap is filled with
    // zeros, as in a file with a hole.
    if (bytes.size() < piece.offset + piece.bytes.size())
      bytes.resize(piece.offset + piece.bytes.size(), '\0');
    bytes.replace(piece.offset, piece.bytes.size(), piece.bytes);
  }
  return bytes;
}

// The links of every node below, counted again after the entries changed.
void CountLinks(const Node& directory, int add) {
  for (const auto& [folded, names] : directory.entries) {
    for (const auto& [name, node] : names) {
      // With 0 this resets, with 1 it counts one for each entry met, so a file with two names ends
      // at 2.
      node->links = add == 0 ? 0 : node->links + add;
      if (node->directory) CountLinks(*node, add);
    }
  }
}

// The flushed entries come back first, so the walk goes down only into what the disk still names.
void CutBelow(Node& directory, Keeps keeps) {
  directory.entries = directory.flushedEntries;
  for (auto& [folded, names] : directory.entries) {
    for (auto& [name, node] : names) {
      if (node->directory) {
        CutBelow(*node, keeps);
        continue;
      }
      // A file with two names is reached twice. By the second time its pieces are gone and its
      // flushed bytes are the result, so nothing is replayed again.
      node->bytes = node->flushedBytes = Replayed(node->flushedBytes, node->unflushed, keeps);
      node->unflushed.clear();
    }
  }
}

// Every file below, by its path from `prefix`.
template <typename Take>
void EachFile(const Node& directory, const std::string& prefix, const Take& take) {
  for (const auto& [folded, names] : directory.entries) {
    for (const auto& [name, node] : names) {
      if (node->directory) {
        EachFile(*node, prefix + name + "/", take);
      } else {
        take(prefix + name, *node);
      }
    }
  }
}

// A node's copy, once per node, so that what stands and what is flushed
// keep sharing what they shared.
using Copies = std::map<const Node*, NodeRef>;

NodeRef Copy(const NodeRef& node, Copies& copies);

Entries CopyEntries(const Entries& entries, Copies& copies) {
  Entries copied;
  for (const auto& [folded, names] : entries) {
    for (const auto& [name, node] : names) copied[folded][name] = Copy(node, copies);
  }
  return copied;
}

// The plain copy still points at the original's children, so both entry maps are then built anew
// from copies.
NodeRef Copy(const NodeRef& node, Copies& copies) {
  auto done = copies.find(node.get());
  if (done != copies.end()) return done->second;
  auto copy = std::make_shared<Node>(*node);
  // Noted before going down, so that a second link, or the same node among the flushed entries,
  // gets this copy and not another.
  copies[node.get()] = copy;
  copy->entries = CopyEntries(node->entries, copies);
  copy->flushedEntries = CopyEntries(node->flushedEntries, copies);
  return copy;
}

}  // namespace

// Null as soon as one component is missing; an empty path gives the root.
NodeRef Found(const Machine& m, std::string_view path) {
  NodeRef at = m.root;
  for (const std::string& name : Components(path)) {
    at = at ? Child(*at, name) : nullptr;
  }
  return at;
}

// Changes the bytes as they stand and notes the piece for a power cut to keep or lose; the flushed
// bytes stay as they were.
void WriteAt(Machine& m, Node& file, std::size_t offset, std::string_view bytes) {
  ++m.changes;
  if (file.bytes.size() < offset + bytes.size()) file.bytes.resize(offset + bytes.size(), '\0');
  file.bytes.replace(offset, bytes.size(), bytes);
  file.unflushed.push_back({false, offset, std::string(bytes)});
}

void CutToZero(Machine& m, Node& file) {
  ++m.changes;
  file.bytes.clear();
  // The cut is a piece of its own, so a power cut may lose it and bring the old bytes back.
  file.unflushed.push_back({true, 0, {}});
}

void FlushFile(Machine& m, Node& file) {
  ++m.changes;
  file.flushedBytes = file.bytes;
  file.unflushed.clear();
}

// Flushes the names in this one directory, not the bytes of its files nor the directories below
// it.
void FlushDirectory(Machine& m, Node& directory) {
  ++m.changes;
  directory.flushedEntries = directory.entries;
}

// The entry is not flushed: until FlushDirectory runs on the directory, a power cut undoes it.
void AddEntry(Machine& m, Place& place, NodeRef node) {
  ++m.changes;
  ++node->links;
  place.directory->entries[host::UpperCased(place.name)][place.name] = node;
  place.node = std::move(node);
}

// The place must hold a node under its exact name, as it does after a look-up that found one.
void RemoveEntry(Machine& m, Place& place) {
  ++m.changes;
  auto folded = place.directory->entries.find(host::UpperCased(place.name));
  folded->second.erase(place.name);
  // No empty group may stay: a look-up takes the first name of the group it finds without asking
  // whether there is one.
  if (folded->second.empty()) place.directory->entries.erase(folded);
  --place.node->links;
  place.node = nullptr;
}

// An entry must stand under `from`, spelt exactly. The moved node loses one name and gains one, so
// its own count of links stays.
void RenameEntry(Machine& m, Node& directory, const std::string& from, const std::string& to) {
  ++m.changes;
  auto folded = directory.entries.find(host::UpperCased(from));
  NodeRef moved = folded->second.at(from);
  folded->second.erase(from);
  if (folded->second.empty()) directory.entries.erase(folded);
  auto& names = directory.entries[host::UpperCased(to)];
  // A file already under the new name is replaced and loses that link.
  if (auto there = names.find(to); there != names.end()) --there->second->links;
  names[to] = std::move(moved);
}

}  // namespace memory

using memory::Components;
using memory::Found;
using memory::Node;
using memory::NodeRef;

struct MemoryHost::Snapshot {
  memory::Machine state;
};

MemoryHost::MemoryHost() : machine_(std::make_unique<memory::Machine>()) {}
MemoryHost::~MemoryHost() = default;

void MemoryHost::MakeDirectories(std::string_view path) {
  memory::MakePath(*machine_, Components(path));
}

// The path must have at least one component, the file's name; missing directories above it are
// made.
void MemoryHost::PutFile(std::string_view path, std::string_view bytes, bool readOnly) {
  std::vector<std::string> components = Components(path);
  std::string name = components.back();
  components.pop_back();
  auto file = std::make_shared<Node>();
  file->bytes = file->flushedBytes = std::string(bytes);
  file->owner.mode = readOnly ? 0444 : 0644;
  memory::PutEntry(*memory::MakePath(*machine_, components), name, file);
}

// Both names share one node, so bytes and owner are the same through either. A file must stand at
// `path`.
void MemoryHost::PutLink(std::string_view path, std::string_view link) {
  std::vector<std::string> components = Components(link);
  std::string name = components.back();
  components.pop_back();
  memory::PutEntry(*memory::MakePath(*machine_, components), name, Found(*machine_, path));
}

void MemoryHost::SetOwner(std::string_view path, const Owner& owner) {
  Found(*machine_, path)->owner = owner;
}

void MemoryHost::SetIdentity(const Identity& identity) { machine_->identity = identity; }

void MemoryHost::SetUnnamedFiles(bool made) { machine_->unnamedFiles = made; }

void MemoryHost::SetCurrentDirectory(std::string_view path) {
  // Kept as spelt, and matched against the drives' roots letter for letter, so its case must be
  // that of the tree.
  machine_->currentDirectory = Components(path);
}

void MemoryHost::SetProgram(std::string_view path) {
  machine_->program = Components(path);
  // The drives are worked out from the program's path, so they are learnt again at the next
  // look-up.
  machine_->drives.clear();
}

Files MemoryHost::FilesBelow(std::string_view path) const {
  Files files;
  if (NodeRef at = Found(*machine_, path))
    memory::EachFile(*at, "",
                     [&](const std::string& file, const Node& node) { files[file] = node.bytes; });
  return files;
}

Owners MemoryHost::OwnersBelow(std::string_view path) const {
  Owners owners;
  if (NodeRef at = Found(*machine_, path))
    memory::EachFile(*at, "",
                     [&](const std::string& file, const Node& node) { owners[file] = node.owner; });
  return owners;
}

// Open files, keys, screen and the count of changes are not saved.
std::shared_ptr<const MemoryHost::Snapshot> MemoryHost::Save() const {
  auto snapshot = std::make_shared<Snapshot>();
  memory::Copies copies;
  snapshot->state.root = memory::Copy(machine_->root, copies);
  snapshot->state.currentDirectory = machine_->currentDirectory;
  snapshot->state.program = machine_->program;
  snapshot->state.identity = machine_->identity;
  snapshot->state.unnamedFiles = machine_->unnamedFiles;
  return snapshot;
}

// The count of changes goes on: a host around this one tells changes by it.
void MemoryHost::Restore(const std::shared_ptr<const Snapshot>& snapshot) {
  memory::Machine& m = *machine_;
  memory::Copies copies;
  // Copied once more, so that the program's writes leave the snapshot as it was and it can be
  // restored many times.
  m.root = memory::Copy(snapshot->state.root, copies);
  m.currentDirectory = snapshot->state.currentDirectory;
  m.program = snapshot->state.program;
  m.identity = snapshot->state.identity;
  m.unnamedFiles = snapshot->state.unnamedFiles;
  m.drives.clear();
  // Open files belong to the tree just replaced.
  m.open.clear();
}

void MemoryHost::StartProgram(std::string_view keys) {
  machine_->open.clear();
  machine_->drives.clear();
  machine_->keys = keys;
  machine_->screen.clear();
}

std::string MemoryHost::EndProgram() {
  machine_->open.clear();
  return std::exchange(machine_->screen, {});
}

// Makes two pieces, the cut and the write. If nothing else was unflushed, a power cut with Some
// keeps only the cut and leaves the file empty.
void MemoryHost::Rewrite(std::string_view path, std::string_view bytes) {
  if (NodeRef file = Found(*machine_, path)) {
    memory::CutToZero(*machine_, *file);
    memory::WriteAt(*machine_, *file, 0, bytes);
  }
}

void MemoryHost::WriteFailed(host::FileHandle handle) {
  // A handle that is negative or past the table is ignored.
  if (handle >= 0 && static_cast<std::size_t>(handle) < machine_->open.size())
    machine_->open[static_cast<std::size_t>(handle)].failed = true;
}

void MemoryHost::CutPower(Keeps keeps) {
  memory::CutBelow(*machine_->root, keeps);
  // All counts go to zero before any is added: in a single pass, a file's second name would wipe
  // out what its first had counted.
  memory::CountLinks(*machine_->root, 0);
  memory::CountLinks(*machine_->root, 1);
}

std::uint64_t MemoryHost::Changes() const { return machine_->changes; }

void MemoryHost::OnStep(std::function<void()> step) { machine_->step = std::move(step); }

}  // namespace zelq::testing
