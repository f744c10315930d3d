// The rehearsal host, for zelq-check: the door of a run that changes
// nothing. Reads go to the real tree through the real host; every change the
// run makes (a file created, written, cut or erased) is kept here instead,
// so that its later steps see the earlier ones. Each change is first asked of
// the real system for the user who runs the process; one that it would
// refuse is reported with the code the run would get, then granted, so that
// the run goes on to show what it meets next. The run's end is thrown as End.
//
// Memory stays flat: a file the run made from a text file keeps its bytes
// (a command list and its temporary file are read again); one made from a
// record file keeps its size alone, and reads of it give zeros, which the run
// only copies to another such file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/host/host.hpp"

namespace zelq::check {

// The end of the process: the run's own (status, and the failure message).
struct End {
  int status = 0;
  std::string message;
};

struct Event {
  enum class Kind : std::uint8_t {
    Opened,   // an existing file of `size`: `onDisk` one of the tree's, or one the run made
    Created,  // `onDisk`: the tree's file at the name cut; otherwise a new entry
    Closed,   // a file the run made, at `path`: `size`, and `bytes` where they are kept
    Erased,   // `onDisk`: the tree's file; otherwise one the run made
    Refused,  // `change` at the name, which the system refuses with `code`
    LinkMet,  // a symbolic link at a name the run uses: no file to it
    LinkRefused,  // `link`, on the way of a name the run uses, which it does not follow
    Regiven,  // the file created at the name from the tree's file `model` would get
              // the owner and group `gets`, not the model's `was`
    EntryRefused,  // `refused`, at a name the run would change, or reads and finds none at
  };
  Kind kind;
  std::string name;  // as the run composed it
  std::string path;  // the host's path of the entry, spelt as the run leaves it
  bool onDisk = false;
  bool forWriting = false;  // Opened
  bool granted = false;     // Created: only as the rehearsal grants what was refused
  bool inPlace = false;     // Created: a replacement that its directory makes a cut in place
  const char* change = "";  // Refused: "open for writing", "create", "replace" or "erase"
  int code = 0;
  std::uint64_t size = 0;
  const std::string* bytes = nullptr;
  const host::UnfollowedLink* link = nullptr;
  const std::string* model = nullptr;  // Regiven: the model's host path
  host::Ownership was = {}, gets = {};
  const host::RefusedEntry* refused = nullptr;
};
using Observer = std::function<void(const Event&)>;

// In front of a real host, through which it reads the tree and asks.
class RehearsalHost final : public host::Host {
 public:
  explicit RehearsalHost(host::RealHost& real);
  ~RehearsalHost() override;

  // A fresh rehearsal: the tree as it stands, every event told to `observer`.
  void Start(Observer observer);
  // Whether the run used data that it read back from a file it made and
  // whose bytes were not kept, otherwise than to copy them: then its later
  // answers may differ from the upgrade's.
  bool Inexact() const;

  int FileAttributes(std::string_view name, std::uint8_t& attributes) override;
  int FileOpen(std::string_view name, host::Access access, host::FileHandle& handle) override;
  int FileCreate(std::string_view name, host::FileHandle& handle,
                 host::FileHandle model) override;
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
  int OwnerCouldWrite(std::string_view from, std::string_view into,
                      host::Owners& owners) override;
  int LockRun(std::string_view programDir) override;
  int LockListDirectory(std::string_view name) override;
  void UnlockListDirectory() override;

  void StartProcess() override;
  std::string ProgramPath() override;
  std::filesystem::path RunningProgramFile() override;
  std::string ProgramFileName(std::string_view program) override;
  host::ShellCommand CopyCommand(const std::string& from, const std::string& to) override;
  void AssumeProgramPath(std::string hostPath) override;
  // Throws End.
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
  struct MadeFile;
  struct Entry;
  struct OpenFile;
  struct Overlay;
  struct Place;

  void Tell(Event event);
  void Settle();
  void NoteUnfollowed(std::string_view name);
  int NoteRefusedEntry(std::string_view name, host::RefusedEntry& refused);
  int Locate(std::string_view name, Place& place);
  void NoteLink(std::string_view name, const std::string& path);
  void Refuse(const char* change, std::string_view name, const std::string& path, int code);
  host::FileHandle NewHandle(OpenFile file);
  OpenFile* Opened(host::FileHandle handle);
  int MakeOwn(OpenFile& file);
  int Create(std::string_view name, host::FileHandle& handle, host::FileHandle model,
             bool replacing);
  int Erase(std::string_view name, Place& place);

  host::RealHost& real_;
  std::unique_ptr<Overlay> state_;
};

}  // namespace zelq::check
