/*
 * Keeps an in-memory disk on which a power cut can be played. Each node holds two states: what
 * reads and look-ups see, and what is on the disk. Changes made during a run touch the first
 * state, and writes and cuts are also logged as pieces. A flush copies the first state to the
 * second, for a file's bytes and a directory's entries separately, so a new file lasts only once
 * both are flushed. The set-up functions fill both states at once. Everything hangs from the one
 * machine, whose root each path walk starts from.
 */
#include "support/host/memory/tree.hpp"

#include <utility>

namespace zelq::host::memory {
namespace {

// Empty parts are dropped, so "/a//b/" gives a and b, and "" or "/" gives no component, which
// stands for the root. "." and ".." are kept as plain names.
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

// The capitals only pick the group; the name must then match in its exact case, as host paths do.
NodeRef Child(const Node& directory, const std::string& name) {
  auto folded = directory.entries.find(UpperCased(name));
  if (folded == directory.entries.end()) return nullptr;
  auto entry = folded->second.find(name);
  return entry == folded->second.end() ? nullptr : entry->second;
}

// Set up as it stands on the disk: flushed, the entry too.
void PutEntry(Node& directory, const std::string& name, NodeRef node) {
  ++node->links;
  directory.entries[UpperCased(name)][name] = node;
  directory.flushedEntries[UpperCased(name)][name] = std::move(node);
}

NodeRef MakePath(const std::vector<std::string>& components) {
  NodeRef at = TheMachine().root;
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

// With flushed bytes "abc" and the writes X at 0, Y at 1 and Z at 5, Some keeps the first and
// third: "Xbc", two zero bytes, then "Z".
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
    // Growing first keeps the offset within the string, as replace throws for one past the end.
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
      node->links = add == 0 ? 0 : node->links + add;
      if (node->directory) CountLinks(*node, add);
    }
  }
}

void CollectOwners(const Node& directory, const std::string& prefix,
                   std::map<std::string, FileOwner>& owners) {
  for (const auto& [folded, names] : directory.entries) {
    for (const auto& [name, node] : names) {
      if (node->directory) {
        CollectOwners(*node, prefix + name + "/", owners);
      } else {
        owners[prefix + name] = node->owner;
      }
    }
  }
}

// A file with two names is met twice. The first visit empties its pieces, so the second replays
// nothing and leaves the bytes as they are.
void CutBelow(Node& directory, Keeps keeps) {
  // Unflushed new names vanish here and unflushed removals come back; the flushed entries'
  // references kept those nodes alive.
  directory.entries = directory.flushedEntries;
  for (auto& [folded, names] : directory.entries) {
    for (auto& [name, node] : names) {
      if (node->directory) {
        CutBelow(*node, keeps);
        continue;
      }
      node->bytes = node->flushedBytes = Replayed(node->flushedBytes, node->unflushed, keeps);
      node->unflushed.clear();
    }
  }
}

void CollectFiles(const Node& directory, const std::string& prefix, Files& files) {
  for (const auto& [folded, names] : directory.entries) {
    for (const auto& [name, node] : names) {
      if (node->directory) {
        CollectFiles(*node, prefix + name + "/", files);
      } else {
        files[prefix + name] = node->bytes;
      }
    }
  }
}

}  // namespace

NodeRef Found(std::string_view path) {
  NodeRef at = TheMachine().root;
  for (const std::string& name : Components(path)) {
    // Once a component is missing, the rest of the path stays null.
    at = at ? Child(*at, name) : nullptr;
  }
  return at;
}

void WriteAt(Node& file, std::size_t offset, std::string_view bytes) {
  Changed();
  if (file.bytes.size() < offset + bytes.size()) file.bytes.resize(offset + bytes.size(), '\0');
  file.bytes.replace(offset, bytes.size(), bytes);
  // The log must stay in the order of the writes, since a replay lays later pieces over earlier
  // ones.
  file.unflushed.push_back({false, offset, std::string(bytes)});
}

void CutToZero(Node& file) {
  Changed();
  file.bytes.clear();
  file.unflushed.push_back({true, 0, {}});
}

// Flushes the bytes alone; the entry that names the file waits for FlushDirectory.
void FlushFile(Node& file) {
  Changed();
  file.flushedBytes = file.bytes;
  file.unflushed.clear();
}

void FlushDirectory(Node& directory) {
  Changed();
  directory.flushedEntries = directory.entries;
}

void AddEntry(Place& place, NodeRef node) {
  Changed();
  ++node->links;
  place.directory->entries[UpperCased(place.name)][place.name] = node;
  place.node = std::move(node);
}

// The entry must exist. Its node lives on while the flushed entries or another holder refer to it.
void RemoveEntry(Place& place) {
  Changed();
  auto folded = place.directory->entries.find(UpperCased(place.name));
  folded->second.erase(place.name);
  // An empty group would leave a folded name that is found but has no first entry.
  if (folded->second.empty()) place.directory->entries.erase(folded);
  --place.node->links;
  place.node = nullptr;
}

void RenameEntry(Node& directory, const std::string& from, const std::string& to) {
  auto folded = directory.entries.find(UpperCased(from));
  NodeRef moved = folded->second.at(from);
  folded->second.erase(from);
  if (folded->second.empty()) directory.entries.erase(folded);
  // Taken only after the erase above: when just the case changes, both names share a group, which
  // may have been erased.
  auto& names = directory.entries[UpperCased(to)];
  if (auto there = names.find(to); there != names.end()) --there->second->links;
  names[to] = std::move(moved);
}

void CutPower(Keeps keeps) {
  CutBelow(*TheMachine().root, keeps);
  // Two passes, because a file with two names would lose its first count if it were zeroed and
  // counted in one.
  CountLinks(*TheMachine().root, 0);
  CountLinks(*TheMachine().root, 1);
}

Machine& TheMachine() {
  static Machine state;
  return state;
}

void Reset() { TheMachine() = Machine(); }

void MakeDirectories(std::string_view path) { MakePath(Components(path)); }

// The path needs at least one component, the file's name; missing directories above it are made.
void PutFile(std::string_view path, std::string_view bytes, bool readOnly) {
  std::vector<std::string> components = Components(path);
  std::string name = components.back();
  components.pop_back();
  auto file = std::make_shared<Node>();
  file->bytes = file->flushedBytes = std::string(bytes);
  file->owner.mode = readOnly ? 0444 : 0644;
  PutEntry(*MakePath(components), name, file);
}

// Both names share one node, so a write through either shows in both. The file at `path` must
// exist already.
void PutLink(std::string_view path, std::string_view link) {
  std::vector<std::string> components = Components(link);
  std::string name = components.back();
  components.pop_back();
  PutEntry(*MakePath(components), name, Found(path));
}

void SetOwner(std::string_view path, const FileOwner& owner) { Found(path)->owner = owner; }

std::map<std::string, FileOwner> OwnersBelow(std::string_view path) {
  std::map<std::string, FileOwner> owners;
  if (NodeRef at = Found(path)) CollectOwners(*at, "", owners);
  return owners;
}

void SetIdentity(const Identity& identity) { TheMachine().identity = identity; }

void SetUnnamedFiles(bool made) { TheMachine().unnamedFiles = made; }

void SetCurrentDirectory(std::string_view path) {
  TheMachine().currentDirectory = Components(path);
}

void SetProgram(std::string_view path) {
  TheMachine().program = Components(path);
  // Drives learnt for an earlier program go, so that the next look-up learns them anew.
  TheMachine().drives.clear();
}

// Names are relative to `path`, and the bytes are those that reads see, flushed or not. A missing
// path gives an empty result.
Files FilesBelow(std::string_view path) {
  Files files;
  NodeRef at = TheMachine().root;
  for (const std::string& name : Components(path)) {
    at = Child(*at, name);
    if (!at) return files;
  }
  CollectFiles(*at, "", files);
  return files;
}

}  // namespace zelq::host::memory
