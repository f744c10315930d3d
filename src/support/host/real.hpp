// The real host of this system, compiled a second time into zelq::host::real
// for a host that stands in front of it (the rehearsal in zelq-check): the
// door's calls that it passes on, and the questions that only such a host
// asks. Each question answers with the code that the change would get from
// the system now, for the user who runs the process, without making it: 0
// where it would be granted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "support/host/files.hpp"
#include "support/host/process.hpp"

namespace zelq::host::real {

int FileAttributes(std::string_view name, std::uint8_t& attributes);
int FileOpen(std::string_view name, Access access, FileHandle& handle);
int FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count);
int FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from, std::int64_t& position);
int FileClose(FileHandle handle);
int HostPath(std::string_view name, std::string& path);
int UnfollowedLinkOn(std::string_view name, UnfollowedLink& link);
int RefusedEntryAt(std::string_view name, RefusedEntry& refused);
int OwnerCouldWrite(std::string_view from, std::string_view into, Owners& owners);
int LockRun(std::string_view programDir);
int LockListDirectory(std::string_view name);
void UnlockListDirectory();
std::string ProgramPath();
std::filesystem::path RunningProgramFile();
std::string ProgramFileName(std::string_view program);
void AssumeProgramPath(std::string hostPath);
ShellCommand CopyCommand(const std::string& from, const std::string& to);

// FileOpen for reading and writing of the file that stands at the name.
int OpeningForWriting(std::string_view name);
// FileCreate at the name as the disk holds it: a new entry, or the file
// there cut (or replaced, where other links share it).
int Creation(std::string_view name);
// FileReplace at the name: 0 where the file that stands there (if any) may be
// replaced through a new entry beside it; 0 with `inPlace` where the
// directory takes no new entry but the file may be cut and written in place.
int Replacement(std::string_view name, bool& inPlace);
// A new entry at the name in its directory, whatever stands there now (for
// a name whose entry the rehearsal has removed already).
int NewEntry(std::string_view name);
// FileErase of the file that stands at the name.
int Erasure(std::string_view name);
// FileErase of a file that the run made at the name and the disk does not
// hold: whether the directory lets an entry go.
int MadeEntryErasure(std::string_view name);
// The owner and group that a file made at the name from `model` (open)
// would get, as far as this process may give it the model's (`was`): a file
// cut keeps its own where it cannot, a new one (`fresh`, or none stands)
// takes the process's (or a set-group-ID directory's). False where the host
// gives no owners and groups, or they cannot be told.
bool MadeOwnership(FileHandle model, std::string_view name, bool fresh, Ownership& was,
                   Ownership& gets);
// A symbolic link stands at the name: no file to the door.
bool LinkAt(std::string_view name);
// The columns of standard output where it is a terminal, otherwise 0.
int OutputColumns();

}  // namespace zelq::host::real
