// The POSIX host as the door's object: each call passed to the host's own.
#include <utility>

#include "support/host/host.hpp"
#include "support/host/posix/door.hpp"

namespace zelq::host {
namespace {

class PosixHost final : public RealHost {
 public:
  int FileAttributes(std::string_view name, std::uint8_t& attributes) override {
    return posix::FileAttributes(name, attributes);
  }
  int FileOpen(std::string_view name, Access access, FileHandle& handle) override {
    return posix::FileOpen(name, access, handle);
  }
  int FileCreate(std::string_view name, FileHandle& handle, FileHandle model) override {
    return posix::FileCreate(name, handle, model);
  }
  FileHandle StandardInput() override { return posix::StandardInput(); }
  int FileReplace(std::string_view name, std::string_view beside, FileHandle& handle,
                  FileHandle model) override {
    return posix::FileReplace(name, beside, handle, model);
  }
  int FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count) override {
    return posix::FileRead(handle, bytes, count);
  }
  int FileWrite(FileHandle handle, std::span<const std::byte> bytes, std::size_t& count) override {
    return posix::FileWrite(handle, bytes, count);
  }
  int FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from,
               std::int64_t& position) override {
    return posix::FileSeek(handle, offset, from, position);
  }
  int FileClose(FileHandle handle) override { return posix::FileClose(handle); }
  int FileErase(std::string_view name) override { return posix::FileErase(name); }
  int FileEraseIfPresent(std::string_view name) override { return posix::FileEraseIfPresent(name); }
  int HostPath(std::string_view name, std::string& path) override {
    return posix::HostPath(name, path);
  }
  int UnfollowedLinkOn(std::string_view name, UnfollowedLink& link) override {
    return posix::UnfollowedLinkOn(name, link);
  }
  int RefusedEntryAt(std::string_view name, RefusedEntry& refused) override {
    return posix::RefusedEntryAt(name, refused);
  }
  int OwnerCouldWrite(std::string_view from, std::string_view into, Owners& owners) override {
    return posix::OwnerCouldWrite(from, into, owners);
  }
  int LockRun(std::string_view programDir) override { return posix::LockRun(programDir); }
  int LockListDirectory(std::string_view name) override { return posix::LockListDirectory(name); }
  void UnlockListDirectory() override { posix::UnlockListDirectory(); }
  void StartProcess() override { posix::StartProcess(); }
  std::string ProgramPath() override { return posix::ProgramPath(); }
  std::filesystem::path RunningProgramFile() override { return posix::RunningProgramFile(); }
  std::string ProgramFileName(std::string_view program) override {
    return posix::ProgramFileName(program);
  }
  ShellCommand CopyCommand(const std::string& from, const std::string& to) override {
    return posix::CopyCommand(from, to);
  }
  void AssumeProgramPath(std::string hostPath) override {
    posix::AssumeProgramPath(std::move(hostPath));
  }
  [[noreturn]] void EndProcess(int status, std::string_view message) override {
    posix::EndProcess(status, message);
  }
  bool TakeTerminal() override { return posix::TakeTerminal(); }
  ScreenSize TerminalSize() override { return posix::TerminalSize(); }
  std::optional<ScreenPoint> TerminalCursor() override { return posix::TerminalCursor(); }
  void DrawScreen(const ScreenUpdate& update) override { posix::DrawScreen(update); }
  KeyWait ReadKey(Key& key) override { return posix::ReadKey(key); }
  bool TakeBreakRequest() override { return posix::TakeBreakRequest(); }
  void DropTypedAhead() override { posix::DropTypedAhead(); }
  void ReleaseTerminal() override { posix::ReleaseTerminal(); }
  int OpeningForWriting(std::string_view name) override { return posix::OpeningForWriting(name); }
  int Creation(std::string_view name) override { return posix::Creation(name); }
  int Replacement(std::string_view name, bool& inPlace) override {
    return posix::Replacement(name, inPlace);
  }
  int NewEntry(std::string_view name) override { return posix::NewEntry(name); }
  int Erasure(std::string_view name) override { return posix::Erasure(name); }
  int MadeEntryErasure(std::string_view name) override { return posix::MadeEntryErasure(name); }
  bool MadeOwnership(FileHandle model, std::string_view name, bool fresh, Ownership& was,
                     Ownership& gets) override {
    return posix::MadeOwnership(model, name, fresh, was, gets);
  }
  bool LinkAt(std::string_view name) override { return posix::LinkAt(name); }
  int OutputColumns() override { return posix::OutputColumns(); }
};

}  // namespace

RealHost& SystemHost() {
  static PosixHost host;
  return host;
}

}  // namespace zelq::host
