// The calls of the POSIX host that Linux answers more cheaply or more safely
// than POSIX does, each with a way that any POSIX system has: the build takes
// system_linux.cpp on Linux, system_portable.cpp elsewhere and wherever
// ZELQ_PORTABLE_POSIX is set. Every error is an errno value; nothing else in
// the host knows which way was built.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>
#include <string_view>

namespace zelq::host::posix {

// A file's state as the host weighs it.
struct FileState {
  mode_t mode = 0;
  nlink_t links = 0;
  uid_t owner = 0;
  gid_t group = 0;
  dev_t device = 0;
  ino_t inode = 0;
  bool appendOnly = false;  // where the system tells such attributes
  bool immutable = false;
};

// The entry itself, a link not followed; or the open file.
int StateAt(int at, const char* entry, FileState& state);
int StateOf(int fd, FileState& state);

// What the entry is, a link not followed, and where a link leads, read from
// the very link whose state is given.
int LinkAt(int at, const char* entry, FileState& state, std::string& target);

// The entries of the directory open as `fd`, "." and ".." among them, until
// `each` returns false; `type` is a DT_ value, DT_UNKNOWN where the system
// does not tell; `next` is the place where a reading of the entries after
// this one begins, -1 where the way gives none. `again`: the handle was read
// before, and goes back to its start first.
using EachEntry = bool (*)(void* context, std::string_view name, int type, off_t next);
int ReadEntries(int fd, bool again, EachEntry each, void* context);
// The same from such a place on.
int ReadEntriesAt(int fd, off_t place, EachEntry each, void* context);

// Whether the system reports each change of the entries of the directory
// open as `fd`, so that a listing may be kept in step with the reports.
bool ChangesReported(int fd);

// Reports from now on for the directory open as `fd`; `watch` is -1 where
// none can be had. `current` is the process's current directory, which it
// is again on return.
int WatchEntries(int fd, int current, int& watch);

enum class Change { Created, Deleted, Other };

// The changes reported since the last call, each to `each`; false where what
// changed cannot be known (a report lost, a directory gone): nothing known is
// to be trusted then. A watch is a directory's number from WatchEntries.
using EachChange = void (*)(int watch, Change change, std::string_view name, bool directory);
bool ReadChanges(EachChange each);

// A watch ends; the reports it left go at the next DropChanges.
void EndWatch(int watch);
// Every report not yet read goes.
void DropChanges();

// What the directory open as `fd` shows of its last change, for a listing
// kept where no reports come: a stamp taken before the listing was read and
// the same again later proves the entries unchanged, but only where it is
// `settled`: its change lies more than a tick of the file system's clock
// behind the moment it was taken, for another change within that tick may
// leave the stamp as it was. Never settled where the way trusts no stamp.
struct DirectoryStamp {
  struct timespec modified {}, changed {};
  ino_t inode = 0;
  dev_t device = 0;
  nlink_t links = 0;
  off_t size = 0;
  bool settled = false;
};
int StampOf(int fd, DirectoryStamp& stamp);
bool SameStamp(const DirectoryStamp& a, const DirectoryStamp& b);

// A file without a name in the directory `at`, readable and writable, 0600;
// EOPNOTSUPP where the file system or the system makes none.
int OpenUnnamed(int at, int& fd);

// The unnamed file's name from now on; ENOENT where it cannot be linked.
int LinkUnnamed(int fd, int at, const char* entry);

// The extended attributes of the file open as `from` (its access list, its
// security label) given to the file open as `to`, each as far as the process
// may, as `cp --preserve=all` does; nothing where the system offers a
// program no way to copy them.
void CopyExtendedAttributes(int from, int to);

// The path of the directory open as `fd`, as the system names it now; an
// errno where it cannot tell.
int DirectoryPath(int fd, std::string& path);

// The running program file, links resolved; empty when it cannot be had.
std::string RunningProgram();
// What RunningProgram would give a program that lay at `hostPath` (absolute,
// links resolved): the path, or empty where a directory above it that this
// user may not search hides it from the system's way of learning it.
std::string LearntProgramPath(const std::string& hostPath);

}  // namespace zelq::host::posix
