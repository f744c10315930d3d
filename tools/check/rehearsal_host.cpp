#include "check/rehearsal_host.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "support/host/letter_case.hpp"

namespace zelq::check {

using host::Access;
using host::FileHandle;
using host::kArchive;
using host::kDirectory;
using host::kNoFile;
using host::Owners;
using host::RefusedEntry;
using host::SeekFrom;
using host::UnfollowedLink;

struct RehearsalHost::MadeFile {
  std::string bytes;  // where kept
  std::uint64_t size = 0;
  bool keepsBytes = true;
};

// What the run changed at one name: the file it made there, or, with none,
// the tree's file there removed.
struct RehearsalHost::Entry {
  std::shared_ptr<MadeFile> file;
  std::string path;     // as listed
  bool onDisk = false;  // a file of the tree stands at the name underneath
};

struct RehearsalHost::OpenFile {
  bool used = false;
  FileHandle real = kNoFile;  // a file of the tree, open for reading
  std::shared_ptr<MadeFile> made;
  std::uint64_t position = 0;
  bool readingOnly = false;
  std::string path;  // of a file of the tree
};

// The run's changes, kept in front of the real tree.
struct RehearsalHost::Overlay {
  std::map<std::string, Entry> entries;  // by the host path, a to z in capitals
  std::vector<OpenFile> open;            // by handle
  Observer observer;
  // Zeros handed out by the last read of a file whose bytes are not kept:
  // the run may only write them on, at once and whole.
  std::span<std::byte> zeros;
  bool inexact = false;
};

void RehearsalHost::Tell(Event event) {
  if (state_->observer) state_->observer(event);
}

// Any call but the write of the zeros just read means they were used.
void RehearsalHost::Settle() {
  Overlay& state = *state_;
  if (!state.zeros.empty()) state.inexact = true;
  state.zeros = {};
}

struct RehearsalHost::Place {
  std::string path;
  Entry* entry = nullptr;
};

// A name whose way the real host refuses through a link is told once it fails.
void RehearsalHost::NoteUnfollowed(std::string_view name) {
  UnfollowedLink link;
  if (real_.UnfollowedLinkOn(name, link) != 0) return;
  Event event{Event::Kind::LinkRefused, std::string(name), link.path};
  event.link = &link;
  Tell(event);
}

// An entry that the real host will not take at the name: told where the run
// would change it, and where it reads the name and finds nothing.
int RehearsalHost::NoteRefusedEntry(std::string_view name, RefusedEntry& refused) {
  const int code = real_.RefusedEntryAt(name, refused);
  if (code != 0) {
    Event event{Event::Kind::EntryRefused, std::string(name), refused.paths.front()};
    event.refused = &refused;
    Tell(event);
  }
  return code;
}

int RehearsalHost::Locate(std::string_view name, Place& place) {
  if (int code = real_.HostPath(name, place.path)) {
    NoteUnfollowed(name);
    return code;
  }
  auto found = state_->entries.find(host::UpperCased(place.path));
  place.entry = found == state_->entries.end() ? nullptr : &found->second;
  return 0;
}

namespace {

// A new entry is spelt as the run composed its name.
std::string AsComposed(const std::string& path, std::string_view name) {
  const std::size_t dir = path.find_last_of("/\\");
  const std::size_t last = name.find_last_of("/\\:");
  return path.substr(0, dir + 1) + std::string(name.substr(last + 1));
}

}  // namespace

void RehearsalHost::NoteLink(std::string_view name, const std::string& path) {
  if (real_.LinkAt(name)) Tell({Event::Kind::LinkMet, std::string(name), path});
}

// Granted in any case, so that the run goes on to what it meets next.
void RehearsalHost::Refuse(const char* change, std::string_view name, const std::string& path,
                           int code) {
  NoteLink(name, path);
  Event event{Event::Kind::Refused, std::string(name), path};
  event.change = change;
  event.code = code;
  Tell(event);
}

FileHandle RehearsalHost::NewHandle(OpenFile file) {
  auto& open = state_->open;
  auto free = std::find_if(open.begin(), open.end(), [](const OpenFile& f) { return !f.used; });
  if (free == open.end()) free = open.insert(open.end(), OpenFile{});
  file.used = true;
  *free = std::move(file);
  return free - open.begin();
}

RehearsalHost::OpenFile* RehearsalHost::Opened(FileHandle handle) {
  auto& open = state_->open;
  if (handle < 0 || static_cast<std::size_t>(handle) >= open.size() || !open[handle].used)
    return nullptr;
  return &open[handle];
}

// A file of the tree that the run writes becomes one the rehearsal holds.
int RehearsalHost::MakeOwn(OpenFile& file) {
  auto made = std::make_shared<MadeFile>();
  std::int64_t at = 0;
  if (int code = real_.FileSeek(file.real, 0, SeekFrom::Start, at)) return code;
  std::byte piece[4096];
  for (std::size_t count = 1; count > 0;) {
    if (int code = real_.FileRead(file.real, piece, count)) return code;
    made->bytes.append(reinterpret_cast<const char*>(piece), count);
  }
  made->size = made->bytes.size();
  real_.FileClose(std::exchange(file.real, kNoFile));
  file.made = made;
  state_->entries[host::UpperCased(file.path)] = Entry{made, file.path, true};
  return 0;
}

int RehearsalHost::FileAttributes(std::string_view name, std::uint8_t& attributes) {
  Settle();
  Place place;
  if (int code = Locate(name, place)) return code;
  if (place.entry != nullptr) {
    if (!place.entry->file) return 2;
    attributes = kArchive;
    return 0;
  }
  int code = real_.FileAttributes(name, attributes);
  if (code == 2) {
    NoteLink(name, place.path);
    RefusedEntry refused;
    NoteRefusedEntry(name, refused);
  }
  return code;
}

int RehearsalHost::FileOpen(std::string_view name, Access access, FileHandle& handle) {
  Settle();
  Place place;
  if (int code = Locate(name, place)) return code;
  const bool forWriting = access == Access::ReadWrite;
  if (place.entry != nullptr) {
    if (!place.entry->file) return 2;
    handle = NewHandle({true, kNoFile, place.entry->file, 0, !forWriting, place.entry->path});
    Event event{Event::Kind::Opened, std::string(name), place.entry->path, false, forWriting};
    event.size = place.entry->file->size;
    Tell(event);
    return 0;
  }
  FileHandle disk = kNoFile;
  if (int code = real_.FileOpen(name, Access::Read, disk)) {
    NoteLink(name, place.path);
    return code;
  }
  if (forWriting) {
    if (int code = real_.OpeningForWriting(name)) Refuse("open for writing", name, place.path, code);
  }
  handle = NewHandle({true, disk, nullptr, 0, !forWriting, place.path});
  Event event{Event::Kind::Opened, std::string(name), place.path, true, forWriting};
  std::int64_t size = 0, start = 0;
  if (real_.FileSeek(disk, 0, SeekFrom::End, size) == 0) event.size = static_cast<std::uint64_t>(size);
  real_.FileSeek(disk, 0, SeekFrom::Start, start);
  Tell(event);
  return 0;
}

// FileCreate, or with `replacing` FileReplace, whose file takes the place of
// the one at the name as it is closed: the same to the run's later steps.
int RehearsalHost::Create(std::string_view name, FileHandle& handle, FileHandle model,
                          bool replacing) {
  Place place;
  if (int code = Locate(name, place)) return code;
  bool inPlace = false;
  if (replacing) {
    if (int code = real_.Replacement(name, inPlace); code != 0 && code != 2) {
      if (code == 3) return code;
      Refuse("replace", name, place.path, code);
    }
  }
  // Made from a file open for reading only, a text file: read again later.
  const OpenFile* from = Opened(model);
  const bool keepsBytes = from == nullptr || from->readingOnly;
  std::shared_ptr<MadeFile> file;
  bool cut = false, granted = false;
  const bool made = place.entry != nullptr && place.entry->file;    // cut: what the run made
  const bool fresh = place.entry != nullptr && !place.entry->file;  // the tree's file gone
  if (made) {
    file = place.entry->file;
    *file = MadeFile{{}, 0, keepsBytes};
  } else {
    const bool removed = place.entry != nullptr;
    int code = removed ? real_.NewEntry(name) : replacing ? 0 : real_.Creation(name);
    if (code == 3) return code;
    if (code != 0) Refuse("create", name, place.path, code);
    granted = code != 0;
    std::uint8_t attributes = 0;
    cut = !removed && real_.FileAttributes(name, attributes) == 0 &&
          (attributes & kDirectory) == 0;
    file = std::make_shared<MadeFile>(MadeFile{{}, 0, keepsBytes});
    Entry entry{file, cut ? place.path : AsComposed(place.path, name), cut || removed};
    place.entry = &(state_->entries[host::UpperCased(place.path)] = entry);
  }
  handle = NewHandle({true, kNoFile, file, 0, false, place.entry->path});
  Event event{Event::Kind::Created, std::string(name), place.entry->path, cut};
  event.granted = granted;
  event.inPlace = inPlace;
  Tell(event);
  // A file made from one the run made has what that one got.
  Event regiven{Event::Kind::Regiven, std::string(name), place.entry->path};
  if (from != nullptr && from->real != kNoFile && !made &&
      real_.MadeOwnership(from->real, name, fresh, regiven.was, regiven.gets) &&
      !(regiven.was == regiven.gets)) {
    regiven.model = &from->path;
    Tell(regiven);
  }
  return 0;
}

int RehearsalHost::FileCreate(std::string_view name, FileHandle& handle, FileHandle model) {
  Settle();
  return Create(name, handle, model, false);
}

// The name beside is the caller's to keep free: one that stands is refused.
int RehearsalHost::FileReplace(std::string_view name, std::string_view beside, FileHandle& handle,
                FileHandle model) {
  Settle();
  Place aside;
  if (int code = Locate(beside, aside)) return code;
  std::uint8_t attributes = 0;
  if (aside.entry != nullptr ? aside.entry->file != nullptr
                             : real_.FileAttributes(beside, attributes) != 2 || real_.LinkAt(beside))
    return 5;
  return Create(name, handle, model, true);
}

int RehearsalHost::FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count) {
  Settle();
  count = 0;
  OpenFile* file = Opened(handle);
  if (file == nullptr) return 6;
  if (!file->made) return real_.FileRead(file->real, bytes, count);
  const MadeFile& made = *file->made;
  if (file->position < made.size)
    count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), made.size - file->position));
  if (made.keepsBytes) {
    std::memcpy(bytes.data(), made.bytes.data() + file->position, count);
  } else {
    std::memset(bytes.data(), 0, count);
    state_->zeros = bytes.first(count);
  }
  file->position += count;
  return 0;
}

int RehearsalHost::FileWrite(FileHandle handle, std::span<const std::byte> bytes,
                             std::size_t& count) {
  Overlay& state = *state_;
  const bool copied = !state.zeros.empty() && state.zeros.data() == bytes.data() &&
                      state.zeros.size() == bytes.size();
  if (!copied) Settle();
  state.zeros = {};
  count = 0;
  OpenFile* file = Opened(handle);
  if (file == nullptr) return 6;
  if (file->readingOnly) return 5;
  if (!file->made) {
    if (int code = MakeOwn(*file)) return code;
  }
  MadeFile& made = *file->made;
  if (made.keepsBytes) {
    if (made.bytes.size() < file->position + bytes.size())
      made.bytes.resize(file->position + bytes.size(), '\0');
    std::memcpy(made.bytes.data() + file->position, bytes.data(), bytes.size());
  }
  // Zeros copied into a file whose bytes are read again stand for bytes unknown.
  if (copied && made.keepsBytes) state.inexact = true;
  file->position += bytes.size();
  made.size = std::max(made.size, file->position);
  count = bytes.size();
  return 0;
}

int RehearsalHost::FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from,
                            std::int64_t& position) {
  Settle();
  OpenFile* file = Opened(handle);
  if (file == nullptr) return 6;
  if (!file->made) return real_.FileSeek(file->real, offset, from, position);
  const std::int64_t base = from == SeekFrom::Start     ? 0
                            : from == SeekFrom::Current ? static_cast<std::int64_t>(file->position)
                                                        : static_cast<std::int64_t>(file->made->size);
  if (base + offset < 0) return 131;
  file->position = static_cast<std::uint64_t>(base + offset);
  position = base + offset;
  return 0;
}

int RehearsalHost::FileClose(FileHandle handle) {
  Settle();
  OpenFile* file = Opened(handle);
  if (file == nullptr) return 6;
  OpenFile closed = std::exchange(*file, OpenFile{});
  if (!closed.made) return real_.FileClose(closed.real);
  Event event{Event::Kind::Closed, {}, closed.path};
  event.size = closed.made->size;
  event.bytes = closed.made->keepsBytes ? &closed.made->bytes : nullptr;
  Tell(event);
  return 0;
}

int RehearsalHost::Erase(std::string_view name, Place& place) {
  if (place.entry != nullptr) {
    if (!place.entry->file) return 2;
    // The tree's entry underneath goes with it: the system is asked as for it.
    if (place.entry->onDisk) {
      if (int code = real_.Erasure(name); code != 0 && code != 2) Refuse("erase", name, place.path, code);
    } else if (int code = real_.MadeEntryErasure(name)) {
      Refuse("erase", name, place.path, code);
    }
    Tell({Event::Kind::Erased, std::string(name), place.entry->path, false});
    if (place.entry->onDisk) {
      place.entry->file = nullptr;
    } else {
      state_->entries.erase(host::UpperCased(place.path));
    }
    return 0;
  }
  int code = real_.Erasure(name);
  if (host::Absent(code)) return code;
  if (code != 0) Refuse("erase", name, place.path, code);
  state_->entries[host::UpperCased(place.path)] = Entry{nullptr, place.path, true};
  Tell({Event::Kind::Erased, std::string(name), place.path, true});
  return 0;
}

int RehearsalHost::FileErase(std::string_view name) {
  Settle();
  Place place;
  if (int code = Locate(name, place)) return code;
  return Erase(name, place);
}

int RehearsalHost::FileEraseIfPresent(std::string_view name) {
  Settle();
  Place place;
  int code = Locate(name, place);
  if (host::Absent(code)) return 0;
  if (code != 0) return code;
  if (place.entry == nullptr) {
    std::uint8_t attributes = 0;
    code = real_.FileAttributes(name, attributes);
    if (host::Absent(code) || (code == 0 && (attributes & kDirectory) != 0)) return 0;
    if (code != 0) return code;
  } else if (!place.entry->file) {
    return 0;
  }
  return Erase(name, place);
}

int RehearsalHost::HostPath(std::string_view name, std::string& path) {
  Place place;
  if (int code = Locate(name, place)) return code;
  path = place.entry != nullptr ? place.entry->path : place.path;
  return 0;
}

int RehearsalHost::UnfollowedLinkOn(std::string_view name, UnfollowedLink& link) {
  return real_.UnfollowedLinkOn(name, link);
}

// As the real host answers, for the tree as it stands: the run asks before
// its first change, when it has made nothing at the name.
int RehearsalHost::RefusedEntryAt(std::string_view name, RefusedEntry& refused) {
  Settle();
  return NoteRefusedEntry(name, refused);
}

int RehearsalHost::OwnerCouldWrite(std::string_view from, std::string_view into, Owners& owners) {
  Settle();
  return real_.OwnerCouldWrite(from, into, owners);
}

// The run's locks are the real ones: a rehearsal beside a run reads the
// lists as that run leaves them, not while it cuts them.
int RehearsalHost::LockRun(std::string_view programDir) {
  Settle();
  return real_.LockRun(programDir);
}

int RehearsalHost::LockListDirectory(std::string_view name) {
  Settle();
  return real_.LockListDirectory(name);
}

void RehearsalHost::UnlockListDirectory() { real_.UnlockListDirectory(); }

// Nothing the upgrade reads.
FileHandle RehearsalHost::StandardInput() { return real_.StandardInput(); }

// The tool's own process is started already.
void RehearsalHost::StartProcess() {}

std::string RehearsalHost::ProgramPath() { return real_.ProgramPath(); }

std::filesystem::path RehearsalHost::RunningProgramFile() { return real_.RunningProgramFile(); }

std::string RehearsalHost::ProgramFileName(std::string_view program) {
  return real_.ProgramFileName(program);
}

host::ShellCommand RehearsalHost::CopyCommand(const std::string& from, const std::string& to) {
  return real_.CopyCommand(from, to);
}

void RehearsalHost::AssumeProgramPath(std::string hostPath) {
  real_.AssumeProgramPath(std::move(hostPath));
}

void RehearsalHost::EndProcess(int status, std::string_view message) {
  throw End{status, std::string(message)};
}

// The console shows nothing and answers Y: a plain stream that is never read
// to its end.
bool RehearsalHost::TakeTerminal() { return false; }

host::ScreenSize RehearsalHost::TerminalSize() { return {}; }

std::optional<ScreenPoint> RehearsalHost::TerminalCursor() { return std::nullopt; }

void RehearsalHost::DrawScreen(const ScreenUpdate&) {}

host::KeyWait RehearsalHost::ReadKey(host::Key& key) {
  key = {'Y', false};
  return host::KeyWait::Key;
}

bool RehearsalHost::TakeBreakRequest() { return false; }

void RehearsalHost::DropTypedAhead() {}

void RehearsalHost::ReleaseTerminal() {}

RehearsalHost::RehearsalHost(host::RealHost& real) : real_(real), state_(new Overlay) {}

RehearsalHost::~RehearsalHost() { Start({}); }

void RehearsalHost::Start(Observer observer) {
  Overlay& state = *state_;
  for (OpenFile& file : state.open)
    if (file.used && !file.made) real_.FileClose(file.real);
  state = Overlay();
  state.observer = std::move(observer);
}

bool RehearsalHost::Inexact() const { return state_->inexact; }

}  // namespace zelq::check
