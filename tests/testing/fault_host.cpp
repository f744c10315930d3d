/*
 * Puts one armed fault in the way of a program's calls to a held host. The counted calls go
 * through Enter first, which logs the call with the host's change count and then returns 0,
 * returns a failure code or throws ProgramEnd. On 0 the call goes on to the held host; on a code
 * the caller gets the failure instead. Calls that skip Enter are passed straight on and shift no
 * call number. After the run, Changes reads the two logs side by side, so they must grow together,
 * one entry each per counted call.
 */
#include "testing/fault_host.hpp"

#include <cstdlib>
#include <utility>

#include "testing/program_end.hpp"

namespace zelq::testing {

using host::FileHandle;

// The table is indexed by the enumerator's value, so its names must stay in the order of Call, and
// a new enumerator needs its name at the same place.
const char* CallName(Call call) {
  static const char* const kNames[] = {
      "Attributes", "Open",           "Create", "Read",     "Write",       "Seek", "Close",
      "Erase",      "EraseIfPresent", "Lock",   "ListLock", "ProgramPath", "Step"};
  return kNames[static_cast<int>(call)];
}

// The inner host is held by reference and must outlive this one. Cut and Meddle call their
// functions unchecked, so those must be set when such a fault is armed; the hooks changes and
// writeFailed may be left empty.
FaultHost::FaultHost(host::Host& inner, Fault fault, Inner hooks)
    : inner_(inner), fault_(std::move(fault)), hooks_(std::move(hooks)) {}

// A host that cannot tell its changes is taken to change something at every call.
std::uint64_t FaultHost::ChangesNow() const {
  return hooks_.changes ? hooks_.changes() : calls_.size();
}

// The call is logged before its number is compared, so the first call is number 1 and a fault with
// call 0 never strikes.
int FaultHost::Enter(Call call) {
  calls_.push_back(call);
  // Taken before the fault acts, so what meddle changes, if the host counts it, falls to this call
  // and not to the one before.
  changesAt_.push_back(ChangesNow());
  if (fault_.call != static_cast<long>(calls_.size())) return 0;
  switch (fault_.kind) {
    case Fault::Kind::None:
      return 0;
    case Fault::Kind::Fail:
      return fault_.code;
    case Fault::Kind::Meddle:
      fault_.meddle();
      return 0;
    case Fault::Kind::Cut:
      hooks_.cutPower();
      break;
    case Fault::Kind::Kill:
      break;
  }
  // Kill and Cut meet here; the flag is set before the throw, so Ended() already holds when the
  // exception is caught.
  ended_ = true;
  throw ProgramEnd{-1, {}};
}

// The code from Enter is dropped, so a Fail armed at a step does nothing, while a Kill or Cut
// throws through the held host's call that reported the step.
void FaultHost::Step() { Enter(Call::Step); }

std::vector<bool> FaultHost::Changes() const {
  std::vector<bool> changed(calls_.size());
  // A call changed something if the count at the next call differs from its own: counts 5, 5, 6
  // and 6 at the end give false, true, false. Without the hook the counts are the call numbers, 1,
  // 2, 3, and the 1 added here makes the end 4, so that the last call is marked as well.
  const std::uint64_t now = ChangesNow() + (hooks_.changes ? 0 : 1);
  for (std::size_t i = 0; i < changed.size(); ++i)
    changed[i] = (i + 1 < changesAt_.size() ? changesAt_[i + 1] : now) != changesAt_[i];
  return changed;
}

int FaultHost::FileAttributes(std::string_view name, std::uint8_t& attributes) {
  if (int code = Enter(Call::Attributes)) return code;
  return inner_.FileAttributes(name, attributes);
}

int FaultHost::FileOpen(std::string_view name, host::Access access, FileHandle& handle) {
  if (int code = Enter(Call::Open)) return code;
  return inner_.FileOpen(name, access, handle);
}

int FaultHost::FileCreate(std::string_view name, FileHandle& handle, FileHandle model) {
  if (int code = Enter(Call::Create)) return code;
  return inner_.FileCreate(name, handle, model);
}

FileHandle FaultHost::StandardInput() { return inner_.StandardInput(); }

int FaultHost::FileReplace(std::string_view name, std::string_view beside, FileHandle& handle,
                           FileHandle model) {
  if (int code = Enter(Call::Create)) return code;
  return inner_.FileReplace(name, beside, handle, model);
}

int FaultHost::FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count) {
  // Zeroed before Enter, so that a failed read leaves no stale count with the caller.
  count = 0;
  if (int code = Enter(Call::Read)) return code;
  return inner_.FileRead(handle, bytes, count);
}

int FaultHost::FileWrite(FileHandle handle, std::span<const std::byte> bytes, std::size_t& count) {
  count = 0;
  const int code = Enter(Call::Write);
  if (code == 0) return inner_.FileWrite(handle, bytes, count);
  // Half is rounded down: of 325 bytes 162 are written, and count tells the caller what the held
  // host took. If that write fails by itself, its own code is returned and the hook is not called,
  // as the held host met that failure itself.
  if (code == 101) {
    if (int half = inner_.FileWrite(handle, bytes.first(bytes.size() / 2), count)) return half;
  }
  if (hooks_.writeFailed) hooks_.writeFailed(handle);
  return code;
}

int FaultHost::FileSeek(FileHandle handle, std::int64_t offset, host::SeekFrom from,
                        std::int64_t& position) {
  if (int code = Enter(Call::Seek)) return code;
  return inner_.FileSeek(handle, offset, from, position);
}

int FaultHost::FileClose(FileHandle handle) {
  if (int code = Enter(Call::Close)) return code;
  return inner_.FileClose(handle);
}

int FaultHost::FileErase(std::string_view name) {
  if (int code = Enter(Call::Erase)) return code;
  return inner_.FileErase(name);
}

int FaultHost::FileEraseIfPresent(std::string_view name) {
  if (int code = Enter(Call::EraseIfPresent)) return code;
  return inner_.FileEraseIfPresent(name);
}

int FaultHost::HostPath(std::string_view name, std::string& path) {
  return inner_.HostPath(name, path);
}

int FaultHost::UnfollowedLinkOn(std::string_view name, host::UnfollowedLink& link) {
  return inner_.UnfollowedLinkOn(name, link);
}

int FaultHost::RefusedEntryAt(std::string_view name, host::RefusedEntry& refused) {
  return inner_.RefusedEntryAt(name, refused);
}

int FaultHost::OwnerCouldWrite(std::string_view from, std::string_view into, host::Owners& owners) {
  return inner_.OwnerCouldWrite(from, into, owners);
}

int FaultHost::LockRun(std::string_view programDir) {
  if (int code = Enter(Call::Lock)) return code;
  return inner_.LockRun(programDir);
}

int FaultHost::LockListDirectory(std::string_view name) {
  if (int code = Enter(Call::ListLock)) return code;
  return inner_.LockListDirectory(name);
}

void FaultHost::UnlockListDirectory() { inner_.UnlockListDirectory(); }

void FaultHost::StartProcess() { inner_.StartProcess(); }

std::string FaultHost::ProgramPath() {
  // A path has no place for a code, so whatever nonzero code is armed becomes the empty path.
  if (Enter(Call::ProgramPath) != 0) return {};
  return inner_.ProgramPath();
}

std::filesystem::path FaultHost::RunningProgramFile() { return inner_.RunningProgramFile(); }

std::string FaultHost::ProgramFileName(std::string_view program) {
  return inner_.ProgramFileName(program);
}

host::ShellCommand FaultHost::CopyCommand(const std::string& from, const std::string& to) {
  return inner_.CopyCommand(from, to);
}

void FaultHost::AssumeProgramPath(std::string hostPath) {
  inner_.AssumeProgramPath(std::move(hostPath));
}

void FaultHost::EndProcess(int status, std::string_view message) {
  inner_.EndProcess(status, message);
  std::abort();  // the compiler cannot see that a virtual end never returns
}

bool FaultHost::TakeTerminal() { return inner_.TakeTerminal(); }
host::ScreenSize FaultHost::TerminalSize() { return inner_.TerminalSize(); }
std::optional<ScreenPoint> FaultHost::TerminalCursor() { return inner_.TerminalCursor(); }
void FaultHost::DrawScreen(const ScreenUpdate& update) { inner_.DrawScreen(update); }
host::KeyWait FaultHost::ReadKey(host::Key& key) { return inner_.ReadKey(key); }
bool FaultHost::TakeBreakRequest() { return inner_.TakeBreakRequest(); }
void FaultHost::DropTypedAhead() { inner_.DropTypedAhead(); }
void FaultHost::ReleaseTerminal() { inner_.ReleaseTerminal(); }

}  // namespace zelq::testing
