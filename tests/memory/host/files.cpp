// The memory host's files, names, owners and locks.
#include <algorithm>
#include <cstring>
#include <utility>

#include "memory/host/machine.hpp"

namespace zelq::testing {
namespace {

using host::FileHandle;
using host::kNoFile;
using memory::Machine;
using memory::Node;
using memory::OpenFile;
using memory::Place;

// As many files as DOS gave a program at once.
constexpr std::size_t kHandles = 15;

int NewHandle(Machine& m, OpenFile file, FileHandle& handle) {
  auto& open = m.open;
  auto free = std::find_if(open.begin(), open.end(), [](const OpenFile& f) { return !f.file; });
  if (free == open.end()) {
    if (open.size() == kHandles) return 4;
    free = open.insert(open.end(), OpenFile{});
  }
  *free = std::move(file);
  handle = free - open.begin();
  return 0;
}

OpenFile* Opened(Machine& m, FileHandle handle) {
  auto& open = m.open;
  if (handle < 0 || static_cast<std::size_t>(handle) >= open.size() || !open[handle].file)
    return nullptr;
  return &open[handle];
}

// A look-up for a call that creates, cuts or erases the file: case twins
// leave it no file to take.
int ForChange(Machine& m, std::string_view name, Place& place) {
  if (int code = memory::Locate(m, name, place)) return code;
  return place.matches > 1 ? 5 : 0;
}

// A look-up for a call that needs the entry: 2 where only the name is missing.
int Existing(Machine& m, std::string_view name, Place& place, bool change = false) {
  if (int code = change ? ForChange(m, name, place) : memory::Locate(m, name, place)) return code;
  return place.node ? 0 : 2;
}

}  // namespace

int MemoryHost::FileAttributes(std::string_view name, std::uint8_t& attributes) {
  Machine& m = *machine_;
  Place place;
  if (int code = Existing(m, name, place)) return code;
  attributes = place.node->directory
                   ? host::kDirectory
                   : static_cast<std::uint8_t>(
                         host::kArchive | (memory::IsReadOnly(*place.node) ? host::kReadOnly : 0));
  return 0;
}

int MemoryHost::FileOpen(std::string_view name, host::Access access, FileHandle& handle) {
  Machine& m = *machine_;
  Place place;
  if (int code = Existing(m, name, place)) return code;
  const bool writable = access == host::Access::ReadWrite;
  if (place.node->directory || (writable && memory::IsReadOnly(*place.node))) return 5;
  return NewHandle(m, {place.node, place.directory, 0, writable, false, {}, {}, false, false},
                   handle);
}

namespace {

// As the POSIX host gives a file its model's owner, group and permissions:
// owner and group first (failing that, the group alone), then the mode, as
// far as the process may, its owner's write bit always set.
void GiveOwner(Machine& m, Node& file, const Owner& model) {
  ++m.changes;
  const Identity& process = m.identity;
  const bool root = process.uid == 0;
  const bool mayGroup = root || (file.owner.uid == process.uid && model.gid == process.gid);
  if (root || (mayGroup && model.uid == file.owner.uid)) {
    file.owner.uid = model.uid;
    file.owner.gid = model.gid;
  } else if (mayGroup) {
    file.owner.gid = model.gid;
  }
}

void GiveMode(Machine& m, Node& file, const Owner& model) {
  ++m.changes;
  const Identity& process = m.identity;
  if (process.uid == 0 || file.owner.uid == process.uid)
    file.owner.mode = (model.mode & 07777) | 0200;
}

std::shared_ptr<Node> MadeByProcess(const Machine& m, unsigned mode) {
  auto file = std::make_shared<Node>();
  const Identity& process = m.identity;
  file->owner = {process.uid, process.gid, mode};
  return file;
}

// As the POSIX host weighs a descriptor that another may have opened on the
// file before: an owner neither the model's nor the process's, another group
// with a right, or open to more than the model.
bool OpenToOthers(const Machine& m, const Owner& standing, const Owner& model) {
  return (standing.uid != model.uid && standing.uid != m.identity.uid) ||
         ((standing.mode & 070) != 0 && standing.gid != model.gid) ||
         (standing.mode & 077 & ~model.mode) != 0;
}

// Whether the process may add an entry to the directory: root may.
bool MayAddEntry(const Machine& m, const Node& directory) {
  const Identity& process = m.identity;
  const Owner& owner = directory.owner;
  const unsigned bit = process.uid == owner.uid ? 0200 : process.gid == owner.gid ? 020 : 02;
  return process.uid == 0 || (owner.mode & bit) != 0;
}

// The POSIX host's rules: a name that stands keeps its file, given its
// model's owner and mode before it is cut, unless others may have it open
// (another owner or group, or wider permissions than the model's); such a
// name, or one that other links share, gets a file of its own, with the
// model's owner and mode or else the old file's; a file made from another is
// made unnamed, given them, and linked, or, where the file system cannot,
// made the process's with 0600 and then given them. The owner's write bit is
// set on all of them.
int CreateAt(Machine& m, Place& place, FileHandle& handle, const OpenFile* modelFile) {
  if (place.node && (place.node->directory || memory::IsReadOnly(*place.node))) return 5;
  const bool from = modelFile != nullptr;
  Owner source = from ? modelFile->file->owner : Owner{};
  if (int code =
          NewHandle(m, {nullptr, place.directory, 0, true, true, {}, {}, false, false}, handle))
    return code;
  m.open[handle].file = place.node;
  if (place.node && place.node->links == 1 &&
      (!from || !OpenToOthers(m, place.node->owner, source))) {
    if (from) {
      GiveOwner(m, *place.node, source);
      memory::Step(m);
      GiveMode(m, *place.node, source);
      memory::Step(m);
    }
    memory::CutToZero(m, *place.node);
    return 0;
  }
  const bool replacing = place.node != nullptr;
  if (replacing && !from) source = place.node->owner;
  const bool fromSource = from || replacing;
  if (fromSource && m.unnamedFiles) {
    auto file = MadeByProcess(m, 0600);
    GiveOwner(m, *file, source);
    GiveMode(m, *file, source);
    if (replacing) {
      memory::RemoveEntry(m, place);
      memory::Step(m);  // the old name is gone, the new file not yet linked
    }
    memory::AddEntry(m, place, file);
  } else {
    if (replacing) memory::RemoveEntry(m, place);
    const unsigned mode = fromSource ? 0600 : 0666 & ~m.identity.umask;
    memory::AddEntry(m, place, MadeByProcess(m, mode));
    // Made under its name: a kill from here on finds it the process's.
    m.open[handle].file = place.node;
    if (fromSource) {
      memory::Step(m);
      GiveOwner(m, *place.node, source);
      memory::Step(m);
      GiveMode(m, *place.node, source);
    }
  }
  m.open[handle].file = place.node;
  return 0;
}

}  // namespace

int MemoryHost::FileCreate(std::string_view name, FileHandle& handle, FileHandle model) {
  Machine& m = *machine_;
  Place place;
  if (int code = ForChange(m, name, place)) return code;
  const OpenFile* modelFile = model == kNoFile ? nullptr : Opened(m, model);
  if (model != kNoFile && !modelFile) return 6;
  return CreateAt(m, place, handle, modelFile);
}

// As the POSIX host does it: the replacement made unnamed, or, where the file
// system cannot, under `beside` as the process's with 0600 first; linked
// there at the close, once flushed, and renamed over the name in one step.
// Kills and power cuts may come between the steps.
int MemoryHost::FileReplace(std::string_view name, std::string_view beside, FileHandle& handle,
                            FileHandle model) {
  Machine& m = *machine_;
  Place aside, place;
  if (int code = ForChange(m, beside, aside)) return code;
  if (aside.node) return 5;
  if (int code = ForChange(m, name, place)) return code;
  if (place.directory != aside.directory) return 5;
  if (place.node && (place.node->directory || memory::IsReadOnly(*place.node))) return 5;
  const OpenFile* modelFile = model == kNoFile ? nullptr : Opened(m, model);
  if (model != kNoFile && !modelFile) return 6;
  if (place.node && !MayAddEntry(m, *place.directory)) return CreateAt(m, place, handle, nullptr);
  const Owner source = place.node ? place.node->owner
                       : modelFile
                           ? modelFile->file->owner
                           : Owner{m.identity.uid, m.identity.gid, 0666 & ~m.identity.umask};
  auto file = MadeByProcess(m, 0600);
  const bool unnamed = m.unnamedFiles;
  OpenFile opened{file, place.directory, 0, true, true, aside.name, place.name, unnamed, false};
  if (int code = NewHandle(m, std::move(opened), handle)) return code;
  if (!unnamed) {
    memory::AddEntry(m, aside, file);
    memory::Step(m);
  }
  GiveOwner(m, *file, source);
  if (!unnamed) memory::Step(m);
  GiveMode(m, *file, source);
  return 0;
}

int MemoryHost::FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count) {
  Machine& m = *machine_;
  count = 0;
  OpenFile* file = Opened(m, handle);
  if (!file) return 6;
  const std::string& data = file->file->bytes;
  if (file->position < data.size()) count = std::min(bytes.size(), data.size() - file->position);
  std::memcpy(bytes.data(), data.data() + file->position, count);
  file->position += count;
  return 0;
}

int MemoryHost::FileWrite(FileHandle handle, std::span<const std::byte> bytes, std::size_t& count) {
  Machine& m = *machine_;
  count = 0;
  OpenFile* file = Opened(m, handle);
  if (!file) return 6;
  if (!file->writable) return 5;
  memory::WriteAt(m, *file->file, file->position,
                  {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  file->position += bytes.size();
  file->written = true;
  count = bytes.size();
  return 0;
}

int MemoryHost::FileSeek(FileHandle handle, std::int64_t offset, host::SeekFrom from,
                         std::int64_t& position) {
  Machine& m = *machine_;
  OpenFile* file = Opened(m, handle);
  if (!file) return 6;
  std::int64_t base = from == host::SeekFrom::Start ? 0
                      : from == host::SeekFrom::Current
                          ? static_cast<std::int64_t>(file->position)
                          : static_cast<std::int64_t>(file->file->bytes.size());
  if (base + offset < 0) return 131;
  file->position = static_cast<std::size_t>(base + offset);
  position = base + offset;
  return 0;
}

int MemoryHost::FileClose(FileHandle handle) {
  Machine& m = *machine_;
  OpenFile* file = Opened(m, handle);
  if (!file) return 6;
  OpenFile closed = std::exchange(*file, OpenFile{});
  if (!closed.replaced.empty()) {
    if (closed.failed) {  // the old file stands as it was
      if (!closed.unnamed) {
        Place aside{closed.directory, closed.beside, closed.file, {}};
        memory::RemoveEntry(m, aside);
      }
      return 0;
    }
    memory::FlushFile(m, *closed.file);
    if (closed.unnamed) {
      Place aside{closed.directory, closed.beside, nullptr, {}};
      memory::AddEntry(m, aside, closed.file);
    }
    memory::Step(m);  // linked beside the old file
    memory::RenameEntry(m, *closed.directory, closed.beside, closed.replaced);
    memory::Step(m);  // renamed, the directory not yet flushed
    memory::FlushDirectory(m, *closed.directory);
    return 0;
  }
  if (closed.written) {
    memory::FlushFile(m, *closed.file);
    memory::FlushDirectory(m, *closed.directory);
  }
  return 0;
}

namespace {

int Erase(Machine& m, Place& place) {
  if (place.node->directory || memory::IsReadOnly(*place.node)) return 5;
  memory::RemoveEntry(m, place);
  memory::FlushDirectory(m, *place.directory);
  return 0;
}

}  // namespace

int MemoryHost::FileErase(std::string_view name) {
  Machine& m = *machine_;
  Place place;
  if (int code = Existing(m, name, place, true)) return code;
  return Erase(m, place);
}

int MemoryHost::FileEraseIfPresent(std::string_view name) {
  Machine& m = *machine_;
  Place place;
  int code = Existing(m, name, place, true);
  if (host::Absent(code)) return 0;
  if (code != 0) return code;
  if (place.node->directory) return 0;
  return Erase(m, place);
}

namespace {

std::string PathOf(const Place& place, std::string_view entry) {
  std::string path;
  for (std::string_view component : place.path) (path += "/") += component;
  return path + "/" + std::string(entry);
}

std::string UserText(unsigned uid) { return "uid " + std::to_string(uid); }

}  // namespace

int MemoryHost::HostPath(std::string_view name, std::string& path) {
  Machine& m = *machine_;
  Place place;
  if (int code = memory::Locate(m, name, place)) return code;
  path = PathOf(place, place.name);
  return 0;
}

// Twins alone: no directory of the memory tree is one that others may write.
int MemoryHost::RefusedEntryAt(std::string_view name, host::RefusedEntry& refused) {
  Machine& m = *machine_;
  Place place;
  if (memory::Locate(m, name, place) != 0 || place.matches < 2) return 0;
  refused = {host::RefusedEntry::Why::Twins, {}, {}, {}, {}};
  for (const auto& [twin, node] : place.directory->entries.at(host::UpperCased(place.name)))
    refused.paths.push_back(PathOf(place, twin));
  return 5;
}

// The owner of `from` could write `into` where it is root or the process's
// own user, or owns `into`; where `into` is missing, where the directory
// grants it (as its owner, or as anyone else) both writing and searching.
int MemoryHost::OwnerCouldWrite(std::string_view from, std::string_view into,
                                host::Owners& owners) {
  Machine& m = *machine_;
  Place source, target;
  if (int code = Existing(m, from, source)) return code;
  if (int code = memory::Locate(m, into, target)) return code;
  const Owner& directory = target.directory->owner;
  const unsigned fromOwner = source.node->owner.uid;
  const unsigned intoOwner = target.node ? target.node->owner.uid : directory.uid;
  owners = {UserText(fromOwner), UserText(intoOwner), !target.node};
  if (fromOwner == 0 || fromOwner == m.identity.uid) return 0;
  if (target.node) return fromOwner == intoOwner ? 0 : 5;
  const unsigned wanted = directory.uid == fromOwner ? 0300 : 0003;
  return (directory.mode & wanted) == wanted ? 0 : 5;
}

// The memory tree has no symbolic links.
int MemoryHost::UnfollowedLinkOn(std::string_view, host::UnfollowedLink&) { return 2; }

// One process alone uses the tree: every lock is free, and nothing waits.
int MemoryHost::LockRun(std::string_view) { return 0; }

int MemoryHost::LockListDirectory(std::string_view name) {
  Place place;
  return memory::Locate(*machine_, name, place);
}

void MemoryHost::UnlockListDirectory() {}

}  // namespace zelq::testing
