// The door's calls and the rehearsal's questions as the POSIX host answers
// them (files.hpp, process.hpp, terminal.hpp and host.hpp tell each), in the
// host's own namespace, so that its calls among themselves stay its own;
// PosixHost (host.cpp) passes to them.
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

namespace zelq::host::posix {

int FileAttributes(std::string_view name, std::uint8_t& attributes);
// Anything but a regular file gives 5, as does write access to one without its owner's write bit;
// a file opened for writing keeps its directory held until FileClose.
int FileOpen(std::string_view name, Access access, FileHandle& handle);
// A standing file is cut in place only when it has a single link and is no more open to others
// than the model; otherwise a new file takes its name.
int FileCreate(std::string_view name, FileHandle& handle, FileHandle model);
FileHandle StandardInput();
// The old file normally stands until FileClose renames the new one over it, and stays if a write
// failed; where the directory refuses new entries, it is cut and written in place.
int FileReplace(std::string_view name, std::string_view beside, FileHandle& handle,
                FileHandle model);
// One read, which may fill less than `bytes`.
int FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count);
int FileWrite(FileHandle handle, std::span<const std::byte> bytes, std::size_t& count);
int FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from, std::int64_t& position);
// Flushes a written file, then its directory, so a write fault may first show here.
int FileClose(FileHandle handle);
int FileErase(std::string_view name);
// A missing name or one that is no regular file gives 0, a read-only file still 5.
int FileEraseIfPresent(std::string_view name);
int HostPath(std::string_view name, std::string& path);
int UnfollowedLinkOn(std::string_view name, UnfollowedLink& link);
int RefusedEntryAt(std::string_view name, RefusedEntry& refused);
int OwnerCouldWrite(std::string_view from, std::string_view into, Owners& owners);
int LockRun(std::string_view programDir);
// Lets the previous list lock go first, and takes none where LockRun's covers the directory; the
// wait borrows SIGALRM and the real-time timer.
int LockListDirectory(std::string_view name);
void UnlockListDirectory();

void StartProcess();
std::string ProgramPath();
std::filesystem::path RunningProgramFile();
std::string ProgramFileName(std::string_view program);
ShellCommand CopyCommand(const std::string& from, const std::string& to);
void AssumeProgramPath(std::string hostPath);
[[noreturn]] void EndProcess(int status, std::string_view message);

bool TakeTerminal();
ScreenSize TerminalSize();
std::optional<ScreenPoint> TerminalCursor();
void DrawScreen(const ScreenUpdate& update);
KeyWait ReadKey(Key& key);
bool TakeBreakRequest();
void DropTypedAhead();
void ReleaseTerminal();

int OpeningForWriting(std::string_view name);
int Creation(std::string_view name);
int Replacement(std::string_view name, bool& inPlace);
int NewEntry(std::string_view name);
int Erasure(std::string_view name);
int MadeEntryErasure(std::string_view name);
bool MadeOwnership(FileHandle model, std::string_view name, bool fresh, Ownership& was,
                   Ownership& gets);
bool LinkAt(std::string_view name);
int OutputColumns();

}  // namespace zelq::host::posix
