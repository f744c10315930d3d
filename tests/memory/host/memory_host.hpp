// A host in memory, for tests: a tree of directories and files behind the
// door, with DOS names read as the POSIX host reads them (`\` and `/`
// separate, letter case does not count and of the entries that differ only
// in case the first in byte order is reached, Z: is the root and a
// drive_<letter> directory above the program is that drive), and for every
// file and directory the state last flushed to its imagined disk. The
// program runs in the test's own process: its end is thrown as ProgramEnd.
// A fault host around it fails, kills and cuts the power at chosen calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "support/host/host.hpp"
#include "testing/game_tree.hpp"
#include "testing/owners.hpp"

namespace zelq::testing {

namespace memory {
struct Machine;
}  // namespace memory

// Who the program runs as: root (0, 0) by default, which may give files away;
// anyone else may only give a file of its own to its own group. Files made
// from nothing get 0666 less `umask`.
struct Identity {
  unsigned uid = 0, gid = 0;
  unsigned umask = 022;
};

// What a power cut keeps of the writes since each file's last flush: none,
// every other one (which leaves holes), or all; the entries made or removed
// since a directory's last flush are undone in every case.
enum class Keeps : std::uint8_t { None, Some, All };

class MemoryHost final : public host::Host {
 public:
  // The root alone; the current directory and the program nowhere.
  MemoryHost();
  ~MemoryHost() override;

  // Host paths are absolute, '/' separating, as spelt on the imagined disk;
  // what is set up is flushed.
  void MakeDirectories(std::string_view path);
  // A file of uid 0 and gid 0, with 0644 (0444: read-only).
  void PutFile(std::string_view path, std::string_view bytes, bool readOnly = false);
  // A second name for the file at `path`, as `ln` makes it.
  void PutLink(std::string_view path, std::string_view link);
  // As chown and chmod set them.
  void SetOwner(std::string_view path, const Owner& owner);
  void SetIdentity(const Identity& identity);
  // Whether the file system makes unnamed files, as most Linux ones do: then a
  // file made from another is linked to its name once it has its owner and
  // mode. Where it cannot (FAT, network shares), the file stands under its
  // name as the process's with 0600 first, and a kill may come before the
  // owner's change or before the mode's.
  void SetUnnamedFiles(bool made);
  void SetCurrentDirectory(std::string_view path);
  // The running program's file; a `drive_<letter>` directory above it is drive C:.
  void SetProgram(std::string_view path);

  // Every file below `path` by its path relative to it, as it stands now.
  Files FilesBelow(std::string_view path) const;
  Owners OwnersBelow(std::string_view path) const;

  // The whole tree, flushed state and all, to be put back by Restore.
  struct Snapshot;
  std::shared_ptr<const Snapshot> Save() const;
  void Restore(const std::shared_ptr<const Snapshot>& snapshot);

  // A process begins: no file open, the drives to be learnt again, `keys`
  // for its console to read (a plain stream: when they run out, the program
  // has a break stop).
  void StartProgram(std::string_view keys);
  // Its end, however it came: its files are released, as the system does.
  // Gives all its console showed, as a plain stream carries it.
  std::string EndProgram();

  // Another program rewrites the file at `path` in place, so that it holds
  // `bytes`, not yet flushed.
  void Rewrite(std::string_view path, std::string_view bytes);

  // For a host around this one. What the disk holds after the power fails:
  // every directory's flushed entries, every file's flushed bytes with the
  // writes since that `keeps` says.
  void CutPower(Keeps keeps);
  // A write on the handle failed, as one of this host's own would: a
  // replacement then does not take the old file's place as it is closed.
  void WriteFailed(host::FileHandle handle);
  // How many times the tree or what its disk holds has changed, ever.
  std::uint64_t Changes() const;
  // Called between the steps of one call where the real host makes several
  // system calls in turn (an owner's change, a mode's, a cut, an entry's
  // removal, a link, a rename), so that a kill or a power cut may come there.
  void OnStep(std::function<void()> step);

  int FileAttributes(std::string_view name, std::uint8_t& attributes) override;
  int FileOpen(std::string_view name, host::Access access, host::FileHandle& handle) override;
  int FileCreate(std::string_view name, host::FileHandle& handle, host::FileHandle model) override;
  host::FileHandle StandardInput() override;
  int FileReplace(std::string_view name, std::string_view beside, host::FileHandle& handle,
                  host::FileHandle model) override;
  int FileRead(host::FileHandle handle, std::span<std::byte> bytes, std::size_t& count) override;
  int FileWrite(host::FileHandle handle, std::span<const std::byte> bytes,
                std::size_t& count) override;
  int FileSeek(host::FileHandle handle, std::int64_t offset, host::SeekFrom from,
               std::int64_t& position) override;
  int FileClose(host::FileHandle handle) override;
  int FileErase(std::string_view name) override;
  int FileEraseIfPresent(std::string_view name) override;
  int HostPath(std::string_view name, std::string& path) override;
  int UnfollowedLinkOn(std::string_view name, host::UnfollowedLink& link) override;
  int RefusedEntryAt(std::string_view name, host::RefusedEntry& refused) override;
  int OwnerCouldWrite(std::string_view from, std::string_view into, host::Owners& owners) override;
  int LockRun(std::string_view programDir) override;
  int LockListDirectory(std::string_view name) override;
  void UnlockListDirectory() override;

  void StartProcess() override;
  std::string ProgramPath() override;
  std::filesystem::path RunningProgramFile() override;
  std::string ProgramFileName(std::string_view program) override;
  host::ShellCommand CopyCommand(const std::string& from, const std::string& to) override;
  void AssumeProgramPath(std::string hostPath) override;
  [[noreturn]] void EndProcess(int status, std::string_view message) override;

  bool TakeTerminal() override;
  host::ScreenSize TerminalSize() override;
  std::optional<ScreenPoint> TerminalCursor() override;
  void DrawScreen(const ScreenUpdate& update) override;
  host::KeyWait ReadKey(host::Key& key) override;
  bool TakeBreakRequest() override;
  void DropTypedAhead() override;
  void ReleaseTerminal() override;

 private:
  std::unique_ptr<memory::Machine> machine_;
};

}  // namespace zelq::testing
