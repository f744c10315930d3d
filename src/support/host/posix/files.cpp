#include "support/host/files.hpp"
#include "support/host/posix/door.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "support/host/posix/calls.hpp"
#include "support/host/posix/errors.hpp"
#include "support/host/posix/names.hpp"
#include "support/host/posix/system.hpp"

namespace zelq::host::posix {
namespace {

using posix::DosCode;
using posix::os;
using posix::FileState;
using posix::HostName;
using posix::Transfer;

// What closing needs to know of an open file: the directory kept for it, to
// be flushed when the file was written.
struct OpenFileState {
  posix::Directory* directory = nullptr;
  int directoryFd = -1;
  bool written = false;
  // A replacement's: the entry it is made as, or linked as when it is still
  // unnamed, and the entry it takes the place of.
  std::string beside, replaced;
  bool unnamed = false;
  bool failed = false;  // a write failed: it does not take the old one's place
};

// By descriptor: they are small numbers, and every record written looks here.
std::vector<OpenFileState> openFiles;

// None for a handle that no open gave, whatever its number.
OpenFileState* StateOf(FileHandle handle) {
  const auto index = static_cast<std::size_t>(handle);
  return handle >= 0 && index < openFiles.size() ? &openFiles[index] : nullptr;
}

int Fd(FileHandle handle) { return static_cast<int>(handle); }

// DOS's read-only attribute is the owner's write bit; it binds root too.
bool IsReadOnly(const FileState& state) { return (state.mode & S_IWUSR) == 0; }

int StatusOf(int fd, FileState& state) {
  int error = posix::StateOf(fd, state);
  return error == 0 ? 0 : DosCode(error);
}

// What the entry is, a link not followed: only a regular file is a file.
int Inspect(const HostName& name, FileState& state) {
  if (int error = posix::StateAt(name.at, name.entry.c_str(), state)) return DosCode(error);
  if (S_ISREG(state.mode) && name.known != nullptr) name.known->type = DT_REG;
  return 0;
}

// Never through a link; O_NONBLOCK: should a FIFO take the file's place
// meanwhile, no wait. A name that another made meanwhile is not taken over.
int OpenAt(const HostName& name, int flags, mode_t mode, int& fd) {
  fd = posix::RetryAfterSignal(-1, os.openat, name.at, name.entry.c_str(),
                               flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  return fd >= 0 ? 0 : errno == ELOOP || errno == EEXIST ? 5 : DosCode(errno);
}

// Opens the file the name found, a regular file only: never a link, a FIFO
// or a device (looked at first unless the listing knows the entry for a
// regular file), and the descriptor checked in any case; `state` is the file's.
int OpenFound(const HostName& name, bool forWriting, int& fd, FileState& state) {
  if (name.known == nullptr || name.known->type != DT_REG) {
    if (int code = Inspect(name, state)) return code;
    if (!S_ISREG(state.mode)) return 5;
  }
  if (int code = OpenAt(name, forWriting ? O_RDWR : O_RDONLY, 0, fd)) return code;
  int code = StatusOf(fd, state);
  if (code == 0 && (!S_ISREG(state.mode) || (forWriting && IsReadOnly(state)))) code = 5;
  if (code != 0) os.close(fd);
  return code;
}

void Opened(int fd, const HostName& name, bool forWriting, bool written, FileHandle& handle) {
  handle = fd;
  if (forWriting) posix::KeepDirectory(*name.directory);
  const auto index = static_cast<std::size_t>(fd);
  if (index >= openFiles.size()) openFiles.resize(index + 1);
  openFiles[index] = {forWriting ? name.directory : nullptr, name.at, written, {}, {}, false, false};
}

int Flush(int fd) {
  if (posix::RetryAfterSignal(-1, os.fsync, fd) == 0) return 0;
  // Some file systems cannot flush a directory: nothing to wait for.
  if (errno == EINVAL || errno == EOPNOTSUPP) return 0;
  return DosCode(errno, Transfer::Flush);
}

int Unlink(const HostName& name) {
  return os.unlinkat(name.at, name.entry.c_str(), 0) != 0 ? DosCode(errno) : 0;
}

// A deletion that only the cache knows of is undone by a power cut: a
// temporary file would stand again beside the files it was made for, and the
// next run could not tell which list it holds.
int UnlinkFlushed(const HostName& name) {
  if (int code = Unlink(name)) return code;
  return Flush(name.at);
}

// Owner and group first, then the permissions: never wider open than its
// model in between. A process that may not give a file away keeps what it
// may. The owner may always write it: a temporary file made read-only from a
// read-only list would stop every later run.
void TakeOwnerAndMode(int fd, const FileState& model) {
  if (os.fchown(fd, model.owner, model.group) != 0)
    (void)!os.fchown(fd, static_cast<uid_t>(-1), model.group);
  (void)!os.fchmod(fd, (model.mode & 07777) | S_IWUSR);
}

bool SameFile(const FileState& a, const FileState& b) {
  return a.inode == b.inode && a.device == b.device;
}

// Whether a descriptor that another opened on `standing` before may read
// what is written as the model's: its owner is another than the model's or
// the process's, its group another than the model's with a right, or it is
// open to group or others where the model is not.
bool OpenToOthers(const FileState& standing, const FileState& model) {
  return (standing.owner != model.owner && standing.owner != os.geteuid()) ||
         ((standing.mode & 070) != 0 && standing.group != model.group) ||
         (standing.mode & 077 & ~model.mode) != 0;
}

// The system or the file system makes no unnamed files, or cannot link them.
constexpr int kNoUnnamedFiles = -1;

// The file is made unnamed in the directory, given its owner and mode, and
// only then linked to its name: a kill or a power cut never leaves it under
// the name with other owners or permissions. The name is opened afresh and
// checked to be that file, so that the descriptor is the name's own (the
// system shows an unnamed file's descriptor as deleted, whatever its name).
// `replacing`: the name stands, and goes just before the new file takes it.
int MakeUnnamed(const HostName& name, const FileState& source, bool& replacing, int& fd) {
  int unnamed;
  if (int error = posix::OpenUnnamed(name.at, unnamed)) {
    return error == EOPNOTSUPP ? kNoUnnamedFiles : DosCode(error);
  }
  TakeOwnerAndMode(unnamed, source);
  FileState made, named;
  int code = StatusOf(unnamed, made);
  if (code == 0 && replacing) {
    code = Unlink(name);
    replacing = code != 0;
  }
  if (int error = code == 0 ? posix::LinkUnnamed(unnamed, name.at, name.entry.c_str()) : 0) {
    code = error == ENOENT ? kNoUnnamedFiles : error == EEXIST ? 5 : DosCode(error);
  }
  if (code == 0) code = OpenAt(name, O_RDWR, 0, fd);
  if (code == 0 && (code = StatusOf(fd, named)) == 0 && !SameFile(made, named)) code = 5;
  if (code != 0 && fd >= 0) os.close(fd);
  os.close(unnamed);
  return code;
}

// A file of its own under the name, made from `source` where there is one.
int MakeFile(const HostName& name, const FileState* source, bool replacing, int& fd) {
  fd = -1;
  if (source != nullptr) {
    if (int code = MakeUnnamed(name, *source, replacing, fd); code != kNoUnnamedFiles) return code;
  }
  if (replacing) {
    if (int code = Unlink(name)) return code;
  }
  // Where the file system cannot make it unnamed, a kill between the making
  // and the owner's change leaves it the process's with 0600: the next run
  // cuts it, and gives it its model's owner and mode again.
  if (int code = OpenAt(name, O_RDWR | O_CREAT | O_EXCL, source != nullptr ? 0600 : 0666, fd)) {
    return code == 2 ? 3 : code;  // the directory went away
  }
  if (source != nullptr) TakeOwnerAndMode(fd, *source);
  return 0;
}

}  // namespace

int FileAttributes(std::string_view dosName, std::uint8_t& attributes) {
  HostName name;
  if (int code = posix::ResolveName(dosName, name)) return code;
  if (!name.found) return 2;
  FileState state;
  if (int code = Inspect(name, state)) return code;
  if (S_ISDIR(state.mode)) {
    attributes = kDirectory;
  } else if (S_ISREG(state.mode)) {
    attributes = IsReadOnly(state) ? kArchive | kReadOnly : kArchive;
  } else {
    return 2;  // links, FIFOs, sockets and devices are no DOS files
  }
  return 0;
}

int FileOpen(std::string_view dosName, Access access, FileHandle& handle) {
  HostName name;
  if (int code = posix::ResolveName(dosName, name)) return code;
  if (!name.found) return 2;
  FileState state;
  bool forWriting = access == Access::ReadWrite;
  int fd;
  if (int code = OpenFound(name, forWriting, fd, state)) return code;
  Opened(fd, name, forWriting, false, handle);
  return 0;
}

int FileCreate(std::string_view dosName, FileHandle& handle, FileHandle model) {
  HostName name;
  if (int code = posix::ResolveName(dosName, name, posix::Use::Change)) return code;
  FileState source;
  if (model != kNoFile) {
    if (int code = StatusOf(Fd(model), source)) return code;
  }
  int fd;
  FileState old;
  int found = name.found ? OpenFound(name, true, fd, old) : 2;
  if (found != 0 && !Absent(found)) return found;
  if (found == 0 && old.links == 1 && (model == kNoFile || !OpenToOthers(old, source))) {
    // The name keeps its file, which takes its model's owner and mode before
    // it is cut: whatever a kill leaves, a cut file has them.
    if (model != kNoFile) TakeOwnerAndMode(fd, source);
    if (os.ftruncate(fd, 0) != 0) {
      int code = DosCode(errno, Transfer::Write);
      os.close(fd);
      return code;
    }
    Opened(fd, name, true, true, handle);
    return 0;
  }
  if (found == 0) {
    // Other names share its data, or others may hold it open: this name
    // gets a file of its own, which takes the place of the old one, with
    // the old one's owner and mode where no model gives them.
    os.close(fd);
    if (model == kNoFile) source = old;
  }
  const bool fromSource = model != kNoFile || found == 0;
  if (int code = MakeFile(name, fromSource ? &source : nullptr, found == 0, fd)) return code;
  Opened(fd, name, true, true, handle);
  return 0;
}

FileHandle StandardInput() { return STDIN_FILENO; }

namespace {

// The replacement, unnamed where the file system makes such files (a kill
// before its close leaves nothing then), otherwise under `beside` with 0600
// until it has its owner and mode. An errno value.
int MakeReplacement(const HostName& beside, int& fd, bool& unnamed) {
  int error = posix::OpenUnnamed(beside.at, fd);
  unnamed = error == 0;
  if (error != EOPNOTSUPP) return error;
  fd = posix::RetryAfterSignal(
      -1, os.openat, beside.at, beside.entry.c_str(),
      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  return fd >= 0 ? 0 : errno;
}

}  // namespace

int FileReplace(std::string_view dosName, std::string_view dosBeside, FileHandle& handle,
                FileHandle model) {
  HostName beside, name;
  if (int code = posix::ResolveName(dosName, name, posix::Use::Change)) return code;
  // Held while the name beside is looked up, which may forget what is known.
  posix::KeepDirectory(*name.directory);
  struct Held {
    posix::Directory& directory;
    ~Held() { posix::ReleaseDirectory(directory); }
  } held{*name.directory};
  if (int code = posix::ResolveName(dosBeside, beside, posix::Use::Change)) return code;
  name.known = nullptr;
  if (beside.found || name.directory != beside.directory) return 5;
  // The old file, opened as FileCreate would cut it: its state and its
  // attributes are the new one's.
  int old = -1;
  FileState source;
  if (name.found) {
    if (int code = OpenFound(name, true, old, source)) return code;
  } else if (model != kNoFile) {
    if (int code = StatusOf(Fd(model), source)) return code;
  }
  int fd = -1;
  bool unnamed = false;
  const int error = MakeReplacement(beside, fd, unnamed);
  // A close that fails on the old file is reported as FileClose's would be.
  auto closeOld = [&old](int code) {
    if (os.close(old) != 0 && errno != EINTR && code == 0) code = DosCode(errno);
    return code;
  };
  if ((error == EACCES || error == EPERM) && old >= 0) {
    // The directory takes no new entry: the file is written where it stands.
    if (int code = closeOld(0)) return code;
    return FileCreate(dosName, handle, kNoFile);
  }
  if (error != 0) {
    if (old >= 0) os.close(old);
    // Missing: the directory went away; EEXIST: another made the name meanwhile.
    return posix::Missing(error) ? 3 : error == EEXIST ? 5 : DosCode(error);
  }
  if (old >= 0 || model != kNoFile) TakeOwnerAndMode(fd, source);
  if (old >= 0) {
    posix::CopyExtendedAttributes(old, fd);
    if (int code = closeOld(0)) {
      os.close(fd);
      return code;
    }
  }
  Opened(fd, beside, true, true, handle);
  OpenFileState& state = *StateOf(fd);
  state.beside = beside.entry;
  state.replaced = name.entry;
  state.unnamed = unnamed;
  return 0;
}

int FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count) {
  const ssize_t got = posix::RetryAfterSignal(-1, os.read, Fd(handle), bytes.data(), bytes.size());
  count = 0;
  if (got < 0) return DosCode(errno, Transfer::Read);
  count = static_cast<std::size_t>(got);
  return 0;
}

int FileWrite(FileHandle handle, std::span<const std::byte> bytes, std::size_t& count) {
  count = 0;
  OpenFileState* open = StateOf(handle);
  if (open == nullptr) return 6;
  OpenFileState& state = *open;
  state.written = true;
  while (count < bytes.size()) {
    const ssize_t put = posix::RetryAfterSignal(-1, os.write, Fd(handle), bytes.data() + count,
                                                bytes.size() - count);
    state.failed |= put <= 0;
    if (put < 0) return DosCode(errno, Transfer::Write);
    if (put == 0) return 101;
    count += static_cast<std::size_t>(put);
  }
  return 0;
}

int FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from, std::int64_t& position) {
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t moved = os.lseek(Fd(handle), static_cast<off_t>(offset), whence);
  if (moved < 0) return DosCode(errno);
  position = moved;
  return 0;
}

namespace {

// The replacement, flushed, takes its name: linked beside the old file where
// it is unnamed, then renamed over it. A kill in between leaves it beside a
// list that stands whole.
int PutInPlace(int fd, const OpenFileState& state) {
  const int at = state.directoryFd;
  if (state.failed) {  // the old file stands as it was
    if (!state.unnamed) (void)os.unlinkat(at, state.beside.c_str(), 0);
    return 0;
  }
  if (int code = Flush(fd)) return code;
  if (state.unnamed) {
    if (int error = posix::LinkUnnamed(fd, at, state.beside.c_str()))
      return error == EEXIST ? 5 : DosCode(error);
  }
  if (posix::RetryAfterSignal(-1, os.renameat, at, state.beside.c_str(), at,
                              state.replaced.c_str()) == 0)
    return 0;
  const int code = DosCode(errno);
  (void)os.unlinkat(at, state.beside.c_str(), 0);
  return code;
}

}  // namespace

int FileClose(FileHandle handle) {
  OpenFileState* open = StateOf(handle);
  if (open == nullptr) return 6;
  OpenFileState state = std::exchange(*open, {});
  int code = 0;
  if (!state.replaced.empty()) {
    code = PutInPlace(Fd(handle), state);
    if (code == 0) code = Flush(state.directoryFd);
  } else if (state.written) {
    code = Flush(Fd(handle));
    if (int flushed = Flush(state.directoryFd); code == 0) code = flushed;
  }
  if (state.directory != nullptr) posix::ReleaseDirectory(*state.directory);
  // Linux releases the descriptor even when close reports EINTR: no retry.
  if (os.close(Fd(handle)) != 0 && code == 0 && errno != EINTR) {
    code = DosCode(errno, state.written ? Transfer::Write : Transfer::Other);
  }
  return code;
}

int FileErase(std::string_view dosName) {
  HostName name;
  if (int code = posix::ResolveName(dosName, name, posix::Use::Change)) return code;
  if (!name.found) return 2;
  FileState state;
  if (int code = Inspect(name, state)) return code;
  if (!S_ISREG(state.mode) || IsReadOnly(state)) return 5;
  return UnlinkFlushed(name);
}

// Absent is only what the lookup finds missing. A lookup that fails for any
// other reason is reported: a deletion skipped in silence would leave a 1.0
// file standing beside its converted copy, for a later run to convert again.
int FileEraseIfPresent(std::string_view dosName) {
  HostName name;
  int code = posix::ResolveName(dosName, name, posix::Use::Change);
  if (Absent(code) || (code == 0 && !name.found)) return 0;
  if (code != 0) return code;
  FileState state;
  code = Inspect(name, state);
  if (code != 0) return Absent(code) ? 0 : code;
  if (!S_ISREG(state.mode)) return 0;
  if (IsReadOnly(state)) return 5;
  return UnlinkFlushed(name);
}

int HostPath(std::string_view dosName, std::string& path) {
  HostName name;
  if (int code = posix::ResolveName(dosName, name)) return code;
  return posix::EntryPath(name.at, name.entry, path);
}

int UnfollowedLinkOn(std::string_view dosName, UnfollowedLink& link) {
  HostName name;
  int code = posix::ResolveName(dosName, name);
  const posix::Refusal& refused = posix::LastRefusal();
  if (refused.at < 0) return code == 0 || Absent(code) ? 2 : code;
  link.target = refused.target;
  link.owner = refused.linkOwner;
  link.targetOwner = refused.targetOwner;
  return posix::EntryPath(refused.at, refused.link, link.path);
}

}  // namespace zelq::host::posix
