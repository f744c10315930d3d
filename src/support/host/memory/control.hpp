// The memory host, for tests only: a tree of directories and files in memory
// behind the same door as the real hosts, with DOS names as the POSIX host
// reads them (`\` and `/` separate, letter case does not count and of the
// entries that differ only in case the first in byte order is reached, Z:
// is the root and a drive_<letter> directory above the program is that
// drive), and for every file and directory the state last flushed to its
// imagined disk. A test sets the tree up, can fail the Nth call through the
// door with any code or cut the power at it, and runs the program in the
// test's own process: its end is thrown as ProgramEnd.
//
// Never linked into the programs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelq::host::memory {

// Relative path below a directory ('/' separating) to bytes.
using Files = std::map<std::string, std::string>;

// An empty tree: the root alone, the current directory and the program
// nowhere, every counter at zero.
void Reset();
// Host paths are absolute, '/' separating, as spelt on the imagined disk.
void MakeDirectories(std::string_view path);
// A file of uid 0 and gid 0, with 0644 (0444: read-only).
void PutFile(std::string_view path, std::string_view bytes, bool readOnly = false);
// A second name for the file at `path`, as `ln` makes it.
void PutLink(std::string_view path, std::string_view link);

// Owner, group and permission bits of a file, as chown and chmod set them.
struct FileOwner {
  unsigned uid = 0, gid = 0;
  unsigned mode = 0644;
  bool operator==(const FileOwner&) const = default;
};
void SetOwner(std::string_view path, const FileOwner& owner);
// Every file below `path` by its relative path, as FilesBelow.
std::map<std::string, FileOwner> OwnersBelow(std::string_view path);
// Who the program runs as: root (0, 0) by default, which may give files away;
// anyone else may only give a file of its own to its own group. Files made
// from nothing get 0666 less `umask`.
struct Identity {
  unsigned uid = 0, gid = 0;
  unsigned umask = 022;
};
void SetIdentity(const Identity& identity);
// Whether the file system makes unnamed files, as most Linux ones do: then a
// file made from another is linked to its name once it has its owner and
// mode. Where it cannot (FAT, network shares), the file stands under its
// name as the process's with 0600 first, and a kill may come before the
// owner's change (the step CreateStep) or before the mode's.
void SetUnnamedFiles(bool made);
void SetCurrentDirectory(std::string_view path);
// The running program's file; a `drive_<letter>` directory above it is drive C:.
void SetProgram(std::string_view path);
// Every file below `path` by its path relative to it, as stands now.
Files FilesBelow(std::string_view path);
// The whole tree, flushed state and all, to be put back by Restore.
struct Snapshot;
std::shared_ptr<Snapshot> Save();
void Restore(const std::shared_ptr<Snapshot>& snapshot);

// The calls through the door, counted from 1 in each run.
enum class Call : std::uint8_t {
  Attributes,
  Open,
  Create,
  Read,
  Write,
  Seek,
  Close,
  Erase,
  EraseIfPresent,
  Lock,
  ListLock,
  ProgramPath,
  // Within a creation, where the real host makes several system calls in
  // turn: a kill or a power cut may come between them. A failure there is
  // not reported, as the real host ignores an owner change refused.
  CreateStep
};
const char* CallName(Call call);

// What the power cut keeps of the writes since each file's last flush; the
// entries made or removed since a directory's last flush are undone in every
// case.
enum class Keeps : std::uint8_t { None, Some, All };

// Change: another program rewrites the file at the host path `path` in
// place as the Nth call comes, so that it holds `bytes`; the call goes on.
struct Fault {
  enum class Kind : std::uint8_t { None, Fail, Kill, Cut, Change } kind = Kind::None;
  long call = 0;              // the Nth call of the run
  int code = 0;               // Fail: the code it answers (ProgramPath: an empty path)
  Keeps keeps = Keeps::None;  // Cut
  std::string path = {}, bytes = {};  // Change
};

// Thrown by the end of the process: the program's own end (status, and the
// failure message when there is one), or a kill or power cut at a call
// (status -1), after which the tree is what the disk holds.
struct ProgramEnd {
  int status = 0;
  std::string message;
};

// One run of the program: the fault armed, `keys` for the console to read
// (a plain stream: when they run out, the program has a break stop), the
// call counter and the screen from zero.
void StartRun(const Fault& fault, std::string_view keys);

// For the next run: what another process does to the tree just before its
// Nth call, as another run that held the lock the call takes would; the call
// then goes on.
void MeddleAt(long call, std::function<void()> change);

struct Run {
  std::string screen;       // all the console showed, as a plain stream carries it
  std::vector<Call> calls;  // the calls made, in their order
  // For each call, whether the tree or what its disk holds changed between
  // it and the next: a kill or a power cut anywhere in a stretch of calls
  // that change nothing leaves the same.
  std::vector<bool> changes;
  bool cut = false;         // the armed kill or cut came
};
// The end of the run: files left open are released, as the system would.
Run FinishRun();

}  // namespace zelq::host::memory
