// The memory host, for tests only: a tree of directories and files in memory
// behind the same door as the real hosts, with DOS names as posix-host.md
// reads them, and for every file and directory the state last flushed to its
// imagined disk. A test sets the tree up, can fail the Nth call through the
// door with any code or cut the power at it, and runs the program in the
// test's own process: its end is thrown as ProgramEnd.
//
// Never linked into the programs.
#pragma once

#include <cstdint>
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
void PutFile(std::string_view path, std::string_view bytes, bool readOnly = false);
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
  ProgramPath
};
const char* CallName(Call call);

// What the power cut keeps of the writes since each file's last flush; the
// entries made or removed since a directory's last flush are undone in every
// case.
enum class Keeps : std::uint8_t { None, Some, All };

struct Fault {
  enum class Kind : std::uint8_t { None, Fail, Kill, Cut } kind = Kind::None;
  long call = 0;              // the Nth call of the run
  int code = 0;               // Fail: the code it answers (ProgramPath: an empty path)
  Keeps keeps = Keeps::None;  // Cut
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

struct Run {
  std::string screen;       // all the console showed, as a plain stream carries it
  std::vector<Call> calls;  // the calls made, in their order
  bool cut = false;         // the armed kill or cut came
};
// The end of the run: files left open are released, as the system would.
Run FinishRun();

}  // namespace zelq::host::memory
