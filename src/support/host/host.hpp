// The door as one object: every call the upgrade makes of its host, so that
// hosts are chosen and stacked at run time (a rehearsal in front of the real
// host, a fault host around any host) rather than by the archive linked. The
// free calls of files.hpp, process.hpp and terminal.hpp go to the host that
// the program's main, or a test, has put behind the door: one indirect call
// each, far below the system call behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/host/files.hpp"
#include "support/host/process.hpp"
#include "support/host/terminal.hpp"

namespace zelq::host {

// Each call as files.hpp, process.hpp and terminal.hpp tell it.
class Host {
 public:
  virtual ~Host() = default;

  virtual int FileAttributes(std::string_view name, std::uint8_t& attributes) = 0;
  virtual int FileOpen(std::string_view name, Access access, FileHandle& handle) = 0;
  virtual int FileCreate(std::string_view name, FileHandle& handle, FileHandle model) = 0;
  virtual FileHandle StandardInput() = 0;
  virtual int FileReplace(std::string_view name, std::string_view beside, FileHandle& handle,
                          FileHandle model) = 0;
  virtual int FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count) = 0;
  virtual int FileWrite(FileHandle handle, std::span<const std::byte> bytes,
                        std::size_t& count) = 0;
  virtual int FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from,
                       std::int64_t& position) = 0;
  virtual int FileClose(FileHandle handle) = 0;
  virtual int FileErase(std::string_view name) = 0;
  virtual int FileEraseIfPresent(std::string_view name) = 0;
  virtual int HostPath(std::string_view name, std::string& path) = 0;
  virtual int UnfollowedLinkOn(std::string_view name, UnfollowedLink& link) = 0;
  virtual int RefusedEntryAt(std::string_view name, RefusedEntry& refused) = 0;
  virtual int OwnerCouldWrite(std::string_view from, std::string_view into,
                              Owners& owners) = 0;
  virtual int LockRun(std::string_view programDir) = 0;
  virtual int LockListDirectory(std::string_view name) = 0;
  virtual void UnlockListDirectory() = 0;

  virtual void StartProcess() = 0;
  virtual std::string ProgramPath() = 0;
  virtual std::filesystem::path RunningProgramFile() = 0;
  virtual std::string ProgramFileName(std::string_view program) = 0;
  virtual ShellCommand CopyCommand(const std::string& from, const std::string& to) = 0;
  virtual void AssumeProgramPath(std::string hostPath) = 0;
  [[noreturn]] virtual void EndProcess(int status, std::string_view message) = 0;

  virtual bool TakeTerminal() = 0;
  virtual ScreenSize TerminalSize() = 0;
  virtual std::optional<ScreenPoint> TerminalCursor() = 0;
  virtual void DrawScreen(const ScreenUpdate& update) = 0;
  virtual KeyWait ReadKey(Key& key) = 0;
  virtual bool TakeBreakRequest() = 0;
  virtual void DropTypedAhead() = 0;
  virtual void ReleaseTerminal() = 0;
};

// A host of a real system, which can also say what the system would answer
// a change without making it, for a host that stands in front of it (the
// rehearsal in zelq-check). Each question answers with the code that the
// change would get now, for the user who runs the process: 0 where it would
// be granted.
class RealHost : public Host {
 public:
  // FileOpen for reading and writing of the file that stands at the name.
  virtual int OpeningForWriting(std::string_view name) = 0;
  // FileCreate at the name as the disk holds it: a new entry, or the file
  // there cut (or replaced, where other links share it).
  virtual int Creation(std::string_view name) = 0;
  // FileReplace at the name: 0 where the file that stands there (if any) may
  // be replaced through a new entry beside it; 0 with `inPlace` where the
  // directory takes no new entry but the file may be cut and written in place.
  virtual int Replacement(std::string_view name, bool& inPlace) = 0;
  // A new entry at the name in its directory, whatever stands there now (for
  // a name whose entry the rehearsal has removed already).
  virtual int NewEntry(std::string_view name) = 0;
  // FileErase of the file that stands at the name.
  virtual int Erasure(std::string_view name) = 0;
  // FileErase of a file that the run made at the name and the disk does not
  // hold: whether the directory lets an entry go.
  virtual int MadeEntryErasure(std::string_view name) = 0;
  // The owner and group that a file made at the name from `model` (open)
  // would get, as far as this process may give it the model's (`was`): a
  // file cut keeps its own where it cannot, a new one (`fresh`, or none
  // stands) takes the process's (or a set-group-ID directory's). False where
  // the host gives no owners and groups, or they cannot be told.
  virtual bool MadeOwnership(FileHandle model, std::string_view name, bool fresh,
                             Ownership& was, Ownership& gets) = 0;
  // A symbolic link stands at the name: no file to the door.
  virtual bool LinkAt(std::string_view name) = 0;
  // The columns of standard output where it is a terminal, otherwise 0.
  virtual int OutputColumns() = 0;
};

// This system's host: one per process, made at its first use.
RealHost& SystemHost();

// Puts `host` behind the door, where it must stay as long as calls come;
// gives the host that stood there (none before the first: a program's main
// chooses before it makes any call).
Host* Use(Host& host);

}  // namespace zelq::host
