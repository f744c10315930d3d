// The Windows host as the door's object: each call passed to the host's own.
#include <utility>

#include "support/host/host.hpp"
#include "support/host/windows/door.hpp"

namespace zelq::host {
namespace {

class WindowsHost final : public RealHost {
 public:
  int FileAttributes(std::string_view name, std::uint8_t& attributes) override {
    return windows::FileAttributes(name, attributes);
  }
  int FileOpen(std::string_view name, Access access, FileHandle& handle) override {
    return windows::FileOpen(name, access, handle);
  }
  int FileCreate(std::string_view name, FileHandle& handle, FileHandle model) override {
    return windows::FileCreate(name, handle, model);
  }
  FileHandle StandardInput() override { return windows::StandardInput(); }
  int FileReplace(std::string_view name, std::string_view beside, FileHandle& handle,
                  FileHandle model) override {
    return windows::FileReplace(name, beside, handle, model);
  }
  int FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count) override {
    return windows::FileRead(handle, bytes, count);
  }
  int FileWrite(FileHandle handle, std::span<const std::byte> bytes, std::size_t& count) override {
    return windows::FileWrite(handle, bytes, count);
  }
  int FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from,
               std::int64_t& position) override {
    return windows::FileSeek(handle, offset, from, position);
  }
  int FileClose(FileHandle handle) override { return windows::FileClose(handle); }
  int FileErase(std::string_view name) override { return windows::FileErase(name); }
  int FileEraseIfPresent(std::string_view name) override {
    return windows::FileEraseIfPresent(name);
  }
  int HostPath(std::string_view name, std::string& path) override {
    return windows::HostPath(name, path);
  }
  int UnfollowedLinkOn(std::string_view name, UnfollowedLink& link) override {
    return windows::UnfollowedLinkOn(name, link);
  }
  int RefusedEntryAt(std::string_view name, RefusedEntry& refused) override {
    return windows::RefusedEntryAt(name, refused);
  }
  int OwnerCouldWrite(std::string_view from, std::string_view into, Owners& owners) override {
    return windows::OwnerCouldWrite(from, into, owners);
  }
  int LockRun(std::string_view programDir) override { return windows::LockRun(programDir); }
  int LockListDirectory(std::string_view name) override { return windows::LockListDirectory(name); }
  void UnlockListDirectory() override { windows::UnlockListDirectory(); }
  void StartProcess() override { windows::StartProcess(); }
  std::string ProgramPath() override { return windows::ProgramPath(); }
  std::filesystem::path RunningProgramFile() override { return windows::RunningProgramFile(); }
  std::string ProgramFileName(std::string_view program) override {
    return windows::ProgramFileName(program);
  }
  ShellCommand CopyCommand(const std::string& from, const std::string& to) override {
    return windows::CopyCommand(from, to);
  }
  void AssumeProgramPath(std::string hostPath) override {
    windows::AssumeProgramPath(std::move(hostPath));
  }
  [[noreturn]] void EndProcess(int status, std::string_view message) override {
    windows::EndProcess(status, message);
  }
  bool TakeTerminal() override { return windows::TakeTerminal(); }
  ScreenSize TerminalSize() override { return windows::TerminalSize(); }
  std::optional<ScreenPoint> TerminalCursor() override { return windows::TerminalCursor(); }
  void DrawScreen(const ScreenUpdate& update) override { windows::DrawScreen(update); }
  KeyWait ReadKey(Key& key) override { return windows::ReadKey(key); }
  bool TakeBreakRequest() override { return windows::TakeBreakRequest(); }
  void DropTypedAhead() override { windows::DropTypedAhead(); }
  void ReleaseTerminal() override { windows::ReleaseTerminal(); }
  int OpeningForWriting(std::string_view name) override { return windows::OpeningForWriting(name); }
  int Creation(std::string_view name) override { return windows::Creation(name); }
  int Replacement(std::string_view name, bool& inPlace) override {
    return windows::Replacement(name, inPlace);
  }
  int NewEntry(std::string_view name) override { return windows::NewEntry(name); }
  int Erasure(std::string_view name) override { return windows::Erasure(name); }
  int MadeEntryErasure(std::string_view name) override { return windows::MadeEntryErasure(name); }
  bool MadeOwnership(FileHandle model, std::string_view name, bool fresh, Ownership& was,
                     Ownership& gets) override {
    return windows::MadeOwnership(model, name, fresh, was, gets);
  }
  bool LinkAt(std::string_view name) override { return windows::LinkAt(name); }
  int OutputColumns() override { return windows::OutputColumns(); }
};

}  // namespace

RealHost& SystemHost() {
  static WindowsHost host;
  return host;
}

}  // namespace zelq::host
