// The free calls of the door, each passed to the host behind it.
#include <utility>

#include "support/host/host.hpp"

namespace zelq::host {
namespace {

// Null until Use is called, and the calls below follow it without a test, so a host must be set
// before the first of them. The door does not own the host: it has to outlive every call made
// through it.
Host* behind = nullptr;

}  // namespace

// Gives back the host that was in place, null the first time, so that a caller can put it back
// afterwards.
Host* Use(Host& host) { return std::exchange(behind, &host); }

int FileAttributes(std::string_view name, std::uint8_t& attributes) {
  return behind->FileAttributes(name, attributes);
}
int FileOpen(std::string_view name, Access access, FileHandle& handle) {
  return behind->FileOpen(name, access, handle);
}
int FileCreate(std::string_view name, FileHandle& handle, FileHandle model) {
  return behind->FileCreate(name, handle, model);
}
FileHandle StandardInput() { return behind->StandardInput(); }
int FileReplace(std::string_view name, std::string_view beside, FileHandle& handle,
                FileHandle model) {
  return behind->FileReplace(name, beside, handle, model);
}
int FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count) {
  return behind->FileRead(handle, bytes, count);
}
// A count below the bytes given counts as a failure even with code 0: fileio.cpp then leaves 101
// pending.
int FileWrite(FileHandle handle, std::span<const std::byte> bytes, std::size_t& count) {
  return behind->FileWrite(handle, bytes, count);
}
int FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from, std::int64_t& position) {
  return behind->FileSeek(handle, offset, from, position);
}
// CloseFile in fileio.cpp marks its file closed before it calls this, so a failing close is not
// tried again on the same handle.
int FileClose(FileHandle handle) { return behind->FileClose(handle); }
int FileErase(std::string_view name) { return behind->FileErase(name); }
int FileEraseIfPresent(std::string_view name) { return behind->FileEraseIfPresent(name); }
int HostPath(std::string_view name, std::string& path) { return behind->HostPath(name, path); }
int UnfollowedLinkOn(std::string_view name, UnfollowedLink& link) {
  return behind->UnfollowedLinkOn(name, link);
}
int RefusedEntryAt(std::string_view name, RefusedEntry& refused) {
  return behind->RefusedEntryAt(name, refused);
}
int OwnerCouldWrite(std::string_view from, std::string_view into, Owners& owners) {
  return behind->OwnerCouldWrite(from, into, owners);
}
int LockRun(std::string_view programDir) { return behind->LockRun(programDir); }
int LockListDirectory(std::string_view name) { return behind->LockListDirectory(name); }
void UnlockListDirectory() { behind->UnlockListDirectory(); }

void StartProcess() { behind->StartProcess(); }
std::string ProgramPath() { return behind->ProgramPath(); }
std::filesystem::path RunningProgramFile() { return behind->RunningProgramFile(); }
std::string ProgramFileName(std::string_view program) {
  return behind->ProgramFileName(program);
}
ShellCommand CopyCommand(const std::string& from, const std::string& to) {
  return behind->CopyCommand(from, to);
}
void AssumeProgramPath(std::string hostPath) { behind->AssumeProgramPath(std::move(hostPath)); }
void EndProcess(int status, std::string_view message) {
  behind->EndProcess(status, message);
  // Reaching this point would be undefined behaviour, so a host put behind the door must end the
  // process, or otherwise leave, without returning from its EndProcess.
  __builtin_unreachable();  // as every host's EndProcess, which does not return
}

bool TakeTerminal() { return behind->TakeTerminal(); }
ScreenSize TerminalSize() { return behind->TerminalSize(); }
// An empty result is a normal answer: StartConsole then places the cursor itself.
std::optional<ScreenPoint> TerminalCursor() { return behind->TerminalCursor(); }
void DrawScreen(const ScreenUpdate& update) { behind->DrawScreen(update); }
// The console uses the key only when the answer is KeyWait::Key, and ends the program on any
// other.
KeyWait ReadKey(Key& key) { return behind->ReadKey(key); }
bool TakeBreakRequest() { return behind->TakeBreakRequest(); }
void DropTypedAhead() { behind->DropTypedAhead(); }
void ReleaseTerminal() { behind->ReleaseTerminal(); }

}  // namespace zelq::host
