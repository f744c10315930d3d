// A host around any host, for one run of a program in the test's process:
// it passes every call to the host it holds and counts, from 1, the calls
// that touch the files (the look-ups, opens, creations and replacements,
// reads, writes, moves, closes, erasures, the locks and the program's path),
// and the steps within one call that the host it holds reports. At the
// chosen one it fails the call with a code, kills the program there, cuts
// the power there, or lets another program change the tree before the call
// goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "support/host/host.hpp"

namespace zelq::testing {

enum class Call : std::uint8_t {
  Attributes,
  Open,
  Create,  // FileCreate and FileReplace
  Read,
  Write,
  Seek,
  Close,
  Erase,
  EraseIfPresent,
  Lock,
  ListLock,
  ProgramPath,
  // Within a call, where the host makes several system calls in turn: a
  // kill or a power cut may come between them. A failure there is not
  // reported, as the host ignores an owner change refused.
  Step
};
const char* CallName(Call call);

struct Fault {
  // Fail: the call answers `code` and does nothing, but a write failed with
  // 101 (a disk that fills) writes its first half first, and ProgramPath
  // gives an empty path. Kill: the program ends there, leaving what the
  // system holds in its cache; Cut: the power fails there, leaving what the
  // disk holds. Meddle: `meddle` runs, then the call goes on.
  enum class Kind : std::uint8_t { None, Fail, Kill, Cut, Meddle } kind = Kind::None;
  long call = 0;  // the Nth call of the run
  int code = 0;   // Fail
  std::function<void()> meddle = {};
};

// What only the host held can do for the fault host: what the disk holds
// after a power cut (for Cut); a count of its changes to the tree or its
// disk, for the calls that changed them (without it, every call did); and
// to learn that a write on a handle failed, as one of its own would have,
// for what it does at the handle's close.
struct Inner {
  std::function<void()> cutPower;
  std::function<std::uint64_t()> changes;
  std::function<void(host::FileHandle)> writeFailed;
};

class FaultHost final : public host::Host {
 public:
  FaultHost(host::Host& inner, Fault fault, Inner hooks);

  // Counts a step within the call being made, as the host held reports it.
  void Step();
  // The calls made, in their order.
  const std::vector<Call>& Calls() const { return calls_; }
  // For each call, whether the tree or its disk changed between it and the
  // next (the end of the run for the last).
  std::vector<bool> Changes() const;
  // The armed kill or power cut came.
  bool Ended() const { return ended_; }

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
  // Counts the call: 0, or the code of the failure armed there; a kill or a
  // power cut ends the program.
  int Enter(Call call);
  std::uint64_t ChangesNow() const;

  host::Host& inner_;
  Fault fault_;
  Inner hooks_;
  std::vector<Call> calls_;
  std::vector<std::uint64_t> changesAt_;  // the host's count of changes as each call came
  bool ended_ = false;
};

}  // namespace zelq::testing
