// Record files and text files as DOS knew them, the failure code that their
// operations leave pending, and the program's one way out.
//
// No operation returns a failure: it leaves a code pending, and the caller
// follows it with CheckIo, which stops the program. While a code is pending,
// every file operation does nothing (AtEnd gives false, ReadLine "").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/host/files.hpp"
#include "support/sites.hpp"

namespace zelq {

inline constexpr std::size_t kLongestLine = 255;
inline constexpr std::size_t kTextBufferSize = 128;

// A file of fixed-size records with no header, read and written in blocks
// of whole records: one system read or write a block. Its size is asked of
// the system at the opening and kept, with the position, from then on.
struct RecordFile {
  std::string name;
  bool made = false;  // bound to a name by MakeRecordFile
  bool open = false;
  host::FileHandle handle = host::kNoFile;
  std::uint16_t recordSize = 0;
  std::uint64_t size = 0;  // at the opening, grown by the writes since
  std::uint64_t position = 0;
};

RecordFile MakeRecordFile(std::string name);
// Both open for reading and writing at position 0, closing an open handle first.
void OpenExisting(RecordFile& file, std::uint16_t recordSize);
void CreateNew(RecordFile& file, std::uint16_t recordSize);
// A file made from another (`model`, open) takes its owner, group and
// permissions from its creation on.
void CreateNew(RecordFile& file, std::uint16_t recordSize, const RecordFile& model);
// By position and size in bytes, not by records: false before a short tail.
bool AtEnd(RecordFile& file);
// The size in bytes, as the handle keeps it.
std::uint64_t FileSize(RecordFile& file);
// One system read into `block`, a whole number of records: as many as it
// holds and the file held at the opening; gives the bytes read. Where only a
// short tail or nothing is left, one record is asked, and it comes short:
// 100. A file that has come short of its size meanwhile: 32.
std::size_t ReadRecords(RecordFile& file, std::span<std::byte> block);
// One system write of `records`, a whole number of them.
void WriteRecords(RecordFile& file, std::span<const std::byte> records);
// The size asked of the system again, before the file's data go elsewhere:
// 32 when it is no longer what the handle keeps, for another program changed
// the file under the run, and what was read of it is not the whole.
void ConfirmSize(RecordFile& file);
void CloseFile(RecordFile& file);
// Deletes the file of the handle's name; the handle is never opened.
void EraseFile(RecordFile& file);
// EraseFile if the name designates a file; nothing if it or its path is
// missing or it is no file; the code of a look-up that fails otherwise.
void EraseIfPresent(RecordFile& file);

enum class TextState { Closed, Reading, Writing };

// A file of CR LF lines through a 128-byte buffer. On reading, CR LF or CR
// ends a line, LF alone is an ordinary byte, and Ctrl-Z ends the text.
struct TextFile {
  std::string name;
  bool made = false;
  TextState state = TextState::Closed;
  host::FileHandle handle = host::kNoFile;
  std::array<std::byte, kTextBufferSize> buffer{};
  std::uint16_t position = 0;  // next byte to take, or next free byte
  std::uint16_t end = 0;       // valid bytes when reading
};

TextFile MakeTextFile(std::string name);
void OpenExisting(TextFile& file);  // for reading only
void CreateNew(TextFile& file);     // for writing
void CreateNew(TextFile& file, const TextFile& model);
// For writing, a file that takes the place of the one at its name whole as
// it is closed, made beside it as `beside`, a name in the same directory
// (host::FileReplace): others read the old file or the new, never a part.
void CreateReplacement(TextFile& file, std::string_view beside, const TextFile& model);
bool AtEnd(TextFile& file);
// One line of at most 255 characters; the rest of a longer line is skipped.
std::string ReadLine(TextFile& file);
// The next piece of at most 255 characters of the current line; true when the
// piece ends the line (its line end is then consumed). Lets a line of any
// length be carried over whole.
bool ReadLinePiece(TextFile& file, std::string& piece);
// The bytes that follow as the file holds them, Ctrl-Z and line ends
// included: what the buffer holds, else one system read's; empty at the end.
// For carrying or comparing the rest of a text exactly.
std::span<const std::byte> TakeBytes(TextFile& file);
// Nothing reaches the file but a full buffer and CloseFile.
void WriteText(TextFile& file, std::string_view text);
void WriteLine(TextFile& file, std::string_view text);  // text, then CR LF
void CloseFile(TextFile& file);

// First thing at program start.
void StartProgram();
// One run at a time on the files it changes. The run's lock, on the current
// directory and the program directory (`programDir`, ending in its
// separator; empty: the current one alone): 5 pending when another holds it.
void LockRun(std::string_view programDir);
// The lock on the directory of the command list `listName` while the list is
// rewritten, waited for briefly when another run holds it: 5 pending after
// the wait, or the code of the look-up. One at a time, the run's covering
// what it holds.
void LockListDirectory(std::string_view listName);
void UnlockListDirectory();
// Returns when no failure is pending; otherwise the failure stop: the message
// "Runtime error NNN at SSSS:OOOO." on standard output, status NNN. The location
// names the check's site, the same in every run of one build; `caller` is
// null for a step of no caller.
void CheckIo(const CheckSite& site, const Caller* caller = nullptr);
// The check at this site: CheckIo<kOpensTheList>() after the step that
// kOpensTheList names.
template <Here here>
void CheckIo() {
  static_assert(here.step.callers.empty(), "a step of shared code is checked within its caller");
  CheckIo(kCheckSite<here>);
}
// The check of code that serves several callers: the location takes in the
// caller's name as well. `caller` is one of the step's callers, or no list
// reads its location back.
template <Here here>
void CheckIoWithin(const Caller& caller) {
  static_assert(!here.step.callers.empty(), "a step of shared code names its callers");
  CheckIo(kCheckSite<here>, &caller);
}
// Leaves `code` pending, as a failed file operation would (0 leaves nothing).
void LeavePending(int code);
// The pending code, which is cleared; for callers that report instead of stop.
int TakeFailureCode();
[[noreturn]] void EndProgram(int status);

}  // namespace zelq
