#include "support/host/files.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "support/host/memory/tree.hpp"

namespace zelq::host {
namespace {

using memory::Call;
using memory::Enter;
using memory::Locate;
using memory::OpenFile;
using memory::Place;
using memory::TheMachine;

// As many files as DOS gave a program at once.
constexpr std::size_t kHandles = 15;

int NewHandle(OpenFile file, FileHandle& handle) {
  auto& open = TheMachine().open;
  auto free = std::find_if(open.begin(), open.end(), [](const OpenFile& f) { return !f.file; });
  if (free == open.end()) {
    if (open.size() == kHandles) return 4;
    free = open.insert(open.end(), OpenFile{});
  }
  *free = std::move(file);
  handle = free - open.begin();
  return 0;
}

OpenFile* Opened(FileHandle handle) {
  auto& open = TheMachine().open;
  if (handle < 0 || static_cast<std::size_t>(handle) >= open.size() || !open[handle].file)
    return nullptr;
  return &open[handle];
}

// A look-up for a call that creates, cuts or erases the file: case twins
// leave it no file to take.
int ForChange(std::string_view name, Place& place) {
  if (int code = Locate(name, place)) return code;
  return place.matches > 1 ? 5 : 0;
}

// A look-up for a call that needs the entry: 2 where only the name is missing.
int Existing(std::string_view name, Place& place, bool change = false) {
  if (int code = change ? ForChange(name, place) : Locate(name, place)) return code;
  return place.node ? 0 : 2;
}

}  // namespace

int FileAttributes(std::string_view name, std::uint8_t& attributes) {
  if (int code = Enter(Call::Attributes)) return code;
  Place place;
  if (int code = Existing(name, place)) return code;
  attributes = place.node->directory
                   ? kDirectory
                   : static_cast<std::uint8_t>(kArchive | (memory::IsReadOnly(*place.node) ? kReadOnly : 0));
  return 0;
}

int FileOpen(std::string_view name, Access access, FileHandle& handle) {
  if (int code = Enter(Call::Open)) return code;
  Place place;
  if (int code = Existing(name, place)) return code;
  const bool writable = access == Access::ReadWrite;
  if (place.node->directory || (writable && memory::IsReadOnly(*place.node))) return 5;
  return NewHandle({place.node, place.directory, 0, writable, false, {}, {}, false, false}, handle);
}

namespace {

using memory::FileOwner;
using memory::Node;

// As the POSIX host gives a file its model's owner, group and permissions:
// owner and group first (failing that, the group alone), then the mode, as
// far as the process may, its owner's write bit always set.
void GiveOwner(Node& file, const FileOwner& model) {
  memory::Changed();
  const memory::Identity& process = TheMachine().identity;
  const bool root = process.uid == 0;
  const bool mayGroup = root || (file.owner.uid == process.uid && model.gid == process.gid);
  if (root || (mayGroup && model.uid == file.owner.uid)) {
    file.owner.uid = model.uid;
    file.owner.gid = model.gid;
  } else if (mayGroup) {
    file.owner.gid = model.gid;
  }
}

void GiveMode(Node& file, const FileOwner& model) {
  memory::Changed();
  const memory::Identity& process = TheMachine().identity;
  if (process.uid == 0 || file.owner.uid == process.uid)
    file.owner.mode = (model.mode & 07777) | 0200;
}

std::shared_ptr<Node> MadeByProcess(unsigned mode) {
  auto file = std::make_shared<Node>();
  const memory::Identity& process = TheMachine().identity;
  file->owner = {process.uid, process.gid, mode};
  return file;
}

// As the POSIX host weighs a descriptor that another may have opened on the
// file before: an owner neither the model's nor the process's, another group
// with a right, or open to more than the model.
bool OpenToOthers(const FileOwner& standing, const FileOwner& model) {
  return (standing.uid != model.uid && standing.uid != TheMachine().identity.uid) ||
         ((standing.mode & 070) != 0 && standing.gid != model.gid) ||
         (standing.mode & 077 & ~model.mode) != 0;
}

// Whether the process may add an entry to the directory: root may.
bool MayAddEntry(const Node& directory) {
  const memory::Identity& process = TheMachine().identity;
  const FileOwner& owner = directory.owner;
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
int CreateAt(Place& place, FileHandle& handle, const OpenFile* modelFile) {
  if (place.node && (place.node->directory || memory::IsReadOnly(*place.node))) return 5;
  const bool from = modelFile != nullptr;
  FileOwner source = from ? modelFile->file->owner : FileOwner{};
  if (int code = NewHandle({nullptr, place.directory, 0, true, true, {}, {}, false, false}, handle))
    return code;
  TheMachine().open[handle].file = place.node;
  if (place.node && place.node->links == 1 && (!from || !OpenToOthers(place.node->owner, source))) {
    if (from) {
      GiveOwner(*place.node, source);
      Enter(Call::CreateStep);
      GiveMode(*place.node, source);
      Enter(Call::CreateStep);
    }
    memory::CutToZero(*place.node);
    return 0;
  }
  const bool replacing = place.node != nullptr;
  if (replacing && !from) source = place.node->owner;
  const bool fromSource = from || replacing;
  if (fromSource && TheMachine().unnamedFiles) {
    auto file = MadeByProcess(0600);
    GiveOwner(*file, source);
    GiveMode(*file, source);
    if (replacing) {
      memory::RemoveEntry(place);
      Enter(Call::CreateStep);  // the old name is gone, the new file not yet linked
    }
    memory::AddEntry(place, file);
  } else {
    if (replacing) memory::RemoveEntry(place);
    const unsigned mode = fromSource ? 0600 : 0666 & ~TheMachine().identity.umask;
    memory::AddEntry(place, MadeByProcess(mode));
    // Made under its name: a kill from here on finds it the process's.
    TheMachine().open[handle].file = place.node;
    if (fromSource) {
      Enter(Call::CreateStep);
      GiveOwner(*place.node, source);
      Enter(Call::CreateStep);
      GiveMode(*place.node, source);
    }
  }
  TheMachine().open[handle].file = place.node;
  return 0;
}

}  // namespace

int FileCreate(std::string_view name, FileHandle& handle, FileHandle model) {
  if (int code = Enter(Call::Create)) return code;
  Place place;
  if (int code = ForChange(name, place)) return code;
  const OpenFile* modelFile = model == kNoFile ? nullptr : Opened(model);
  if (model != kNoFile && !modelFile) return 6;
  return CreateAt(place, handle, modelFile);
}

// As the POSIX host does it: the replacement made unnamed, or, where the file
// system cannot, under `beside` as the process's with 0600 first; linked
// there at the close, once flushed, and renamed over the name in one step.
// Kills and power cuts may come between the steps.
int FileReplace(std::string_view name, std::string_view beside, FileHandle& handle,
                FileHandle model) {
  if (int code = Enter(Call::Create)) return code;
  Place aside, place;
  if (int code = ForChange(beside, aside)) return code;
  if (aside.node) return 5;
  if (int code = ForChange(name, place)) return code;
  if (place.directory != aside.directory) return 5;
  if (place.node && (place.node->directory || memory::IsReadOnly(*place.node))) return 5;
  const OpenFile* modelFile = model == kNoFile ? nullptr : Opened(model);
  if (model != kNoFile && !modelFile) return 6;
  if (place.node && !MayAddEntry(*place.directory)) return CreateAt(place, handle, nullptr);
  const FileOwner source = place.node   ? place.node->owner
                           : modelFile ? modelFile->file->owner
                                       : FileOwner{TheMachine().identity.uid,
                                                   TheMachine().identity.gid,
                                                   0666 & ~TheMachine().identity.umask};
  auto file = MadeByProcess(0600);
  const bool unnamed = TheMachine().unnamedFiles;
  OpenFile opened{file, place.directory, 0, true, true, aside.name, place.name, unnamed, false};
  if (int code = NewHandle(std::move(opened), handle)) return code;
  if (!unnamed) {
    memory::AddEntry(aside, file);
    Enter(Call::CreateStep);
  }
  GiveOwner(*file, source);
  if (!unnamed) Enter(Call::CreateStep);
  GiveMode(*file, source);
  return 0;
}

int FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count) {
  count = 0;
  if (int code = Enter(Call::Read)) return code;
  OpenFile* file = Opened(handle);
  if (!file) return 6;
  const std::string& data = file->file->bytes;
  if (file->position < data.size()) count = std::min(bytes.size(), data.size() - file->position);
  std::memcpy(bytes.data(), data.data() + file->position, count);
  file->position += count;
  return 0;
}

int FileWrite(FileHandle handle, std::span<const std::byte> bytes, std::size_t& count) {
  count = 0;
  int code = Enter(Call::Write);
  OpenFile* file = Opened(handle);
  if (!file) return code ? code : 6;
  if (!file->writable) return 5;
  // A disk that fills takes part of the bytes first.
  const std::size_t taken = code == 0 ? bytes.size() : code == 101 ? bytes.size() / 2 : 0;
  memory::WriteAt(*file->file, file->position,
                  {reinterpret_cast<const char*>(bytes.data()), taken});
  file->position += taken;
  file->written = true;
  file->failed |= code != 0;
  count = taken;
  return code;
}

int FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from, std::int64_t& position) {
  if (int code = Enter(Call::Seek)) return code;
  OpenFile* file = Opened(handle);
  if (!file) return 6;
  std::int64_t base = from == SeekFrom::Start ? 0
                      : from == SeekFrom::Current
                          ? static_cast<std::int64_t>(file->position)
                          : static_cast<std::int64_t>(file->file->bytes.size());
  if (base + offset < 0) return 131;
  file->position = static_cast<std::size_t>(base + offset);
  position = base + offset;
  return 0;
}

// A failed close releases the handle too, and flushes nothing.
int FileClose(FileHandle handle) {
  int code = Enter(Call::Close);
  OpenFile* file = Opened(handle);
  if (!file) return code ? code : 6;
  OpenFile closed = std::exchange(*file, OpenFile{});
  if (code != 0) return code;
  if (!closed.replaced.empty()) {
    if (closed.failed) {  // the old file stands as it was
      if (!closed.unnamed) {
        Place aside{closed.directory, closed.beside, closed.file, {}};
        memory::RemoveEntry(aside);
      }
      return 0;
    }
    memory::FlushFile(*closed.file);
    if (closed.unnamed) {
      Place aside{closed.directory, closed.beside, nullptr, {}};
      memory::AddEntry(aside, closed.file);
    }
    Enter(Call::CreateStep);  // linked beside the old file
    memory::RenameEntry(*closed.directory, closed.beside, closed.replaced);
    Enter(Call::CreateStep);  // renamed, the directory not yet flushed
    memory::FlushDirectory(*closed.directory);
    return 0;
  }
  if (closed.written) {
    memory::FlushFile(*closed.file);
    memory::FlushDirectory(*closed.directory);
  }
  return 0;
}

namespace {

int Erase(Place& place) {
  if (place.node->directory || memory::IsReadOnly(*place.node)) return 5;
  memory::RemoveEntry(place);
  memory::FlushDirectory(*place.directory);
  return 0;
}

}  // namespace

int FileErase(std::string_view name) {
  if (int code = Enter(Call::Erase)) return code;
  Place place;
  if (int code = Existing(name, place, true)) return code;
  return Erase(place);
}

int FileEraseIfPresent(std::string_view name) {
  if (int code = Enter(Call::EraseIfPresent)) return code;
  Place place;
  int code = Existing(name, place, true);
  if (code == 2 || code == 3) return 0;
  if (code != 0) return code;
  if (place.node->directory) return 0;
  return Erase(place);
}

namespace {

std::string PathOf(const Place& place, std::string_view entry) {
  std::string path;
  for (std::string_view component : place.path) (path += "/") += component;
  return path + "/" + std::string(entry);
}

std::string UserText(unsigned uid) { return "uid " + std::to_string(uid); }

}  // namespace

int HostPath(std::string_view name, std::string& path) {
  Place place;
  if (int code = Locate(name, place)) return code;
  path = PathOf(place, place.name);
  return 0;
}

// Twins alone: no directory of the memory tree is one that others may write.
int RefusedEntryAt(std::string_view name, RefusedEntry& refused) {
  Place place;
  if (Locate(name, place) != 0 || place.matches < 2) return 0;
  refused = {RefusedEntry::Why::Twins, {}, {}, {}, {}};
  for (const auto& [twin, node] : place.directory->entries.at(UpperCased(place.name)))
    refused.paths.push_back(PathOf(place, twin));
  return 5;
}

// As the POSIX host, by the owner's permission bits on the directory.
int OwnerCouldWrite(std::string_view from, std::string_view into, Owners& owners) {
  Place source, target;
  if (int code = Existing(from, source)) return code;
  if (int code = Locate(into, target)) return code;
  const memory::FileOwner& directory = target.directory->owner;
  const unsigned fromOwner = source.node->owner.uid;
  const unsigned intoOwner = target.node ? target.node->owner.uid : directory.uid;
  owners = {UserText(fromOwner), UserText(intoOwner), !target.node};
  if (fromOwner == 0 || fromOwner == TheMachine().identity.uid) return 0;
  if (target.node) return fromOwner == intoOwner ? 0 : 5;
  const unsigned wanted = directory.uid == fromOwner ? 0300 : 0003;
  return (directory.mode & wanted) == wanted ? 0 : 5;
}

// The memory host has no links.
int UnfollowedLinkOn(std::string_view, UnfollowedLink&) { return 2; }

int LockRun(std::string_view) { return Enter(Call::Lock); }

int LockListDirectory(std::string_view name) {
  if (int code = Enter(Call::ListLock)) return code;
  Place place;
  return Locate(name, place);
}

// One process alone uses the tree: nothing waits.
void UnlockListDirectory() {}

}  // namespace zelq::host
