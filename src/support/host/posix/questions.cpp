// The rehearsal's questions, asked of the kernel as the process's own user
// would meet them: access with the effective ids (AT_EACCESS), which tells a
// read-only file system (EROFS) and an immutable file (EPERM) too; the
// append-only and immutable attributes that access does not weigh for a
// removal; the sticky rule; and the owner's write bit, which binds root.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "support/host/posix/door.hpp"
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

int StatusOf(int at, const char* entry, FileState& state) {
  int error = posix::StateAt(at, entry, state);
  return error == 0 ? 0 : DosCode(error);
}

int Accessible(int at, const char* entry, int mode) {
  return os.faccessat(at, entry, mode, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : DosCode(errno);
}

// The entry the name found, a regular file only, as the real host opens it.
int FileThere(std::string_view dosName, HostName& name, FileState& state, posix::Use use) {
  if (int code = posix::ResolveName(dosName, name, use)) return code;
  if (!name.found) return 2;
  if (int code = StatusOf(name.at, name.entry.c_str(), state)) return code;
  return S_ISREG(state.mode) ? 0 : 5;
}

int Writable(const HostName& name, const FileState& state) {
  if (int code = Accessible(name.at, name.entry.c_str(), R_OK | W_OK)) return code;
  if (state.appendOnly) return 5;  // opened without O_APPEND
  return (state.mode & S_IWUSR) == 0 ? 5 : 0;
}

// The name's directory lets an entry go: writable, searchable, not append-only.
int DirectoryLetsGo(const HostName& name, FileState& directory) {
  if (int code = Accessible(name.at, ".", W_OK | X_OK)) return code;
  if (int error = posix::StateOf(name.at, directory)) return DosCode(error);
  return directory.appendOnly ? 5 : 0;
}

int EntryMayGo(const HostName& name, const FileState& file) {
  FileState directory;
  if (int code = DirectoryLetsGo(name, directory)) return code;
  if (file.appendOnly || file.immutable) return 5;
  // In a sticky directory only the file's owner, the directory's or root may remove it.
  const uid_t user = os.geteuid();
  if ((directory.mode & S_ISVTX) != 0 && user != 0 && user != file.owner &&
      user != directory.owner)
    return 5;
  return 0;
}

}  // namespace

int OpeningForWriting(std::string_view dosName) {
  HostName name;
  FileState state;
  if (int code = FileThere(dosName, name, state, posix::Use::Read)) return code;
  return Writable(name, state);
}

int NewEntry(std::string_view dosName) {
  HostName name;
  if (int code = posix::ResolveName(dosName, name, posix::Use::Change)) return code;
  return Accessible(name.at, ".", W_OK | X_OK);
}

namespace {

// The file that stands at the name, for a change of it, and whether it may be
// written; 0 with `name.found` false where none stands.
int StandingWritable(std::string_view dosName, HostName& name, FileState& state) {
  if (int code = posix::ResolveName(dosName, name, posix::Use::Change)) return code;
  if (!name.found) return 0;
  if (int code = FileThere(dosName, name, state, posix::Use::Change)) return code;
  return Writable(name, state);
}

}  // namespace

int Creation(std::string_view dosName) {
  HostName name;
  FileState state;
  if (int code = StandingWritable(dosName, name, state)) return code;
  if (!name.found) return NewEntry(dosName);
  // Other names share its data: it is replaced, not cut.
  return state.links > 1 ? EntryMayGo(name, state) : 0;
}

int Replacement(std::string_view dosName, bool& inPlace) {
  inPlace = false;
  HostName name;
  FileState state;
  if (int code = StandingWritable(dosName, name, state)) return code;
  if (!name.found) return NewEntry(dosName);
  // The rename over it takes its entry, as a removal does.
  const int code = EntryMayGo(name, state);
  inPlace = code == 5 && Accessible(name.at, ".", W_OK) == 5;
  return inPlace ? 0 : code;
}

int Erasure(std::string_view dosName) {
  HostName name;
  FileState state;
  if (int code = FileThere(dosName, name, state, posix::Use::Change)) return code;
  if ((state.mode & S_IWUSR) == 0) return 5;
  return EntryMayGo(name, state);
}

int MadeEntryErasure(std::string_view dosName) {
  HostName name;
  if (int code = posix::ResolveName(dosName, name, posix::Use::Change)) return code;
  FileState directory;
  return DirectoryLetsGo(name, directory);
}

bool MadeOwnership(FileHandle model, std::string_view dosName, bool fresh, Ownership& was,
                   Ownership& gets) {
  FileState source, standing, directory;
  HostName name;
  if (posix::StateOf(static_cast<int>(model), source) != 0 ||
      posix::ResolveName(dosName, name) != 0)
    return false;
  was = {source.owner, source.group};
  const uid_t user = os.geteuid();
  if (user == 0) {
    gets = was;
    return true;
  }
  // As the host makes it: a file with no other name is cut, any other made anew.
  const bool cut = !fresh && name.found && StatusOf(name.at, name.entry.c_str(), standing) == 0 &&
                   S_ISREG(standing.mode) && standing.links == 1;
  if (!cut && posix::StateOf(name.at, directory) != 0) return false;
  // A process may give a file it owns any group it is in, no other owner.
  bool member = source.group == os.getegid();
  const int count = os.getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (count > 0 && os.getgroups(count, groups.data()) == count)
    member = member || std::find(groups.begin(), groups.end(), source.group) != groups.end();
  // Only the file's owner may give it another group; no one but root another owner.
  if (cut) {
    gets.owner = standing.owner;
    gets.group = member && standing.owner == user ? source.group : standing.group;
  } else {
    gets.owner = user;
    gets.group = member                            ? source.group
                 : (directory.mode & S_ISGID) != 0 ? directory.group
                                                   : os.getegid();
  }
  return true;
}

bool LinkAt(std::string_view dosName) {
  HostName name;
  FileState state;
  return posix::ResolveName(dosName, name) == 0 && name.found &&
         StatusOf(name.at, name.entry.c_str(), state) == 0 && S_ISLNK(state.mode);
}

int OutputColumns() {
  winsize size{};
  if (!os.isatty(STDOUT_FILENO) || os.ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace zelq::host::posix
