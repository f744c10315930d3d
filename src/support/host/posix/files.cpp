#include "support/host/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "support/host/posix/errors.hpp"
#include "support/host/posix/names.hpp"

namespace zelq::host {
namespace {

using posix::DosCode;
using posix::HostName;
using posix::Transfer;

// What closing needs to know of an open file.
struct OpenFileState {
  std::string directory;
  bool written = false;
};

// By descriptor: they are small numbers, and every record written looks here.
OpenFileState& StateOf(FileHandle handle) {
  static std::vector<OpenFileState> files;
  auto index = static_cast<std::size_t>(handle);
  if (index >= files.size()) files.resize(index + 1);
  return files[index];
}

int Fd(FileHandle handle) { return static_cast<int>(handle); }

// DOS's read-only attribute is the owner's write bit; it binds root too.
bool IsReadOnly(const struct stat& state) { return (state.st_mode & S_IWUSR) == 0; }

// Only regular files are files: FIFOs, sockets and devices are never opened.
int CheckOpenable(const HostName& name, bool forWriting) {
  struct stat state {};
  if (stat(name.path.c_str(), &state) != 0) return DosCode(errno);
  if (!S_ISREG(state.st_mode)) return 5;
  if (forWriting && IsReadOnly(state)) return 5;
  return 0;
}

int Open(const HostName& name, int flags, FileHandle& handle) {
  int fd;
  do {
    // O_NONBLOCK: should a FIFO take the file's place meanwhile, no wait.
    fd = open(name.path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosCode(errno);
  handle = fd;
  StateOf(fd) = OpenFileState{name.directory, (flags & O_CREAT) != 0};
  return 0;
}

int Flush(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Some file systems cannot flush a directory: nothing to wait for.
    if (errno == EINVAL || errno == EOPNOTSUPP) return 0;
    return 160;
  }
  return 0;
}

int Unlink(const HostName& name) {
  if (unlink(name.path.c_str()) != 0) return DosCode(errno);
  posix::NoteErased(name);
  return 0;
}

int FlushDirectory(const std::string& directory) {
  int fd;
  do {
    fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosCode(errno);
  int code = Flush(fd);
  close(fd);
  return code;
}

}  // namespace

int FileAttributes(std::string_view dosName, std::uint8_t& attributes) {
  HostName name;
  if (int code = posix::ResolveName(dosName, name)) return code;
  if (!name.found) return 2;
  struct stat state {};
  if (stat(name.path.c_str(), &state) != 0) return DosCode(errno);
  if (S_ISDIR(state.st_mode)) {
    attributes = kDirectory;
  } else if (S_ISREG(state.st_mode)) {
    attributes = IsReadOnly(state) ? kArchive | kReadOnly : kArchive;
  } else {
    return 2;  // FIFOs, sockets and devices are no DOS files
  }
  return 0;
}

int FileOpen(std::string_view dosName, Access access, FileHandle& handle) {
  HostName name;
  if (int code = posix::ResolveName(dosName, name)) return code;
  if (!name.found) return 2;
  bool forWriting = access == Access::ReadWrite;
  if (int code = CheckOpenable(name, forWriting)) return code;
  return Open(name, forWriting ? O_RDWR : O_RDONLY, handle);
}

namespace {

// The owner, group and permissions of `model`; a process that may not give
// a file away keeps what it may.
void TakeOwnerAndMode(int fd, FileHandle model) {
  struct stat state {};
  if (model == kNoFile || fstat(Fd(model), &state) != 0) return;
  if (fchown(fd, state.st_uid, state.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), state.st_gid);
  (void)!fchmod(fd, state.st_mode & 07777);
}

}  // namespace

int FileCreate(std::string_view dosName, FileHandle& handle, FileHandle model) {
  HostName name;
  if (int code = posix::ResolveName(dosName, name)) return code;
  if (name.found) {
    if (int code = CheckOpenable(name, true); code != 0 && code != 2) return code;
  }
  if (int code = Open(name, O_RDWR | O_CREAT | O_TRUNC, handle)) {
    return code == 2 ? 3 : code;  // the directory went away
  }
  if (!name.found) posix::NoteCreated(name);
  TakeOwnerAndMode(Fd(handle), model);
  return 0;
}

int FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count) {
  ssize_t got;
  do {
    got = read(Fd(handle), bytes.data(), bytes.size());
  } while (got < 0 && errno == EINTR);
  count = 0;
  if (got < 0) return DosCode(errno, Transfer::Read);
  count = static_cast<std::size_t>(got);
  return 0;
}

int FileWrite(FileHandle handle, std::span<const std::byte> bytes,
              std::size_t& count) {
  StateOf(handle).written = true;
  count = 0;
  while (count < bytes.size()) {
    ssize_t put = write(Fd(handle), bytes.data() + count, bytes.size() - count);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return DosCode(errno, Transfer::Write);
    if (put == 0) return 101;
    count += static_cast<std::size_t>(put);
  }
  return 0;
}

int FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from,
             std::int64_t& position) {
  int whence = from == SeekFrom::Start ? SEEK_SET
               : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t moved = lseek(Fd(handle), static_cast<off_t>(offset), whence);
  if (moved < 0) return DosCode(errno);
  position = moved;
  return 0;
}

int FileClose(FileHandle handle) {
  OpenFileState state = std::exchange(StateOf(handle), {});
  int code = 0;
  if (state.written) {
    code = Flush(Fd(handle));
    if (int flushed = FlushDirectory(state.directory); code == 0) code = flushed;
  }
  // Linux releases the descriptor even when close reports EINTR: no retry.
  if (close(Fd(handle)) != 0 && code == 0 && errno != EINTR) {
    code = DosCode(errno, state.written ? Transfer::Write : Transfer::Other);
  }
  return code;
}

int FileErase(std::string_view dosName) {
  HostName name;
  if (int code = posix::ResolveName(dosName, name)) return code;
  if (!name.found) return 2;
  if (int code = CheckOpenable(name, true)) return code;
  return Unlink(name);
}

// Absent is only what the lookup finds missing. A lookup that fails for any
// other reason is reported: a deletion skipped in silence would leave a 1.0
// file standing beside its converted copy, for a later run to convert again.
int FileEraseIfPresent(std::string_view dosName) {
  HostName name;
  int code = posix::ResolveName(dosName, name);
  if (code == 3 || (code == 0 && !name.found)) return 0;
  if (code != 0) return code;
  struct stat state {};
  if (stat(name.path.c_str(), &state) != 0) return errno == ENOENT ? 0 : DosCode(errno);
  if (!S_ISREG(state.st_mode)) return 0;
  if (IsReadOnly(state)) return 5;
  return Unlink(name);
}

int LockRun() {
  int fd;
  do {
    fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosCode(errno);
  // Kept open to the end: the system lets the lock go however the process ends.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int code = errno == EWOULDBLOCK ? 5 : DosCode(errno);
    close(fd);
    return code;
  }
  return 0;
}

}  // namespace zelq::host
