#include "support/fileio.hpp"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "support/host/process.hpp"

namespace zelq {
namespace {

constexpr std::byte kCr{0x0D};
constexpr std::byte kLf{0x0A};
constexpr std::byte kCtrlZ{0x1A};
constexpr int kNoByte = -1;
// DOS's sharing violation: another program changed a record file while the
// run read it, which DOS's sharing modes would have kept it from.
constexpr int kChangedUnderTheRun = 32;

int pendingCode = 0;

bool Failed(int code) {
  if (code != 0) pendingCode = code;
  return code != 0;
}

// Refills an emptied buffer with one system read; false when it delivered no
// byte. Out of line, so that PeekByte, asked several times a line, is inlined
// where it is asked.
[[gnu::noinline]] bool Refill(TextFile& file) {
  std::size_t count = 0;
  int code = host::FileRead(file.handle, file.buffer, count);
  file.position = 0;
  file.end = static_cast<std::uint16_t>(count);
  return !Failed(code) && count > 0;
}

// The next byte without taking it, kNoByte at the end of the file.
int PeekByte(TextFile& file) {
  if (file.position == file.end && !Refill(file)) return kNoByte;
  return std::to_integer<int>(file.buffer[file.position]);
}

// How many bytes from the start hold neither CR nor Ctrl-Z: a line's bytes
// are taken a run at a time, not one by one.
std::size_t OrdinaryRun(std::span<const std::byte> bytes) {
  std::size_t run = bytes.size();
  for (std::byte stop : {kCr, kCtrlZ}) {
    const void* hit = std::memchr(bytes.data(), std::to_integer<int>(stop), run);
    if (hit != nullptr)
      run = static_cast<std::size_t>(static_cast<const std::byte*>(hit) - bytes.data());
  }
  return run;
}

bool EndsLine(int next) {
  return next == kNoByte || next == std::to_integer<int>(kCr) ||
         next == std::to_integer<int>(kCtrlZ);
}

// Drops the rest of the line up to and including its CR, and an LF right
// behind that CR; stops in front of a Ctrl-Z and at the end of the file.
void SkipRestOfLine(TextFile& file) {
  // Nearly every line ends in CR LF within the buffer: no need to peek twice.
  if (pendingCode == 0 && file.end - file.position >= 2 && file.buffer[file.position] == kCr &&
      file.buffer[file.position + 1u] == kLf) {
    file.position = static_cast<std::uint16_t>(file.position + 2);
    return;
  }
  for (;;) {
    int next = PeekByte(file);
    if (pendingCode != 0 || next == kNoByte || next == std::to_integer<int>(kCtrlZ)) return;
    ++file.position;
    if (next == std::to_integer<int>(kCr)) break;
  }
  if (PeekByte(file) == std::to_integer<int>(kLf)) ++file.position;
}

void FlushTextBuffer(TextFile& file) {
  std::size_t count = 0;
  int code = host::FileWrite(file.handle, std::span(file.buffer).first(file.position), count);
  if (code == 0 && count < file.position) code = 101;
  file.position = 0;
  Failed(code);
}

}  // namespace

RecordFile MakeRecordFile(std::string name) {
  RecordFile file;
  file.name = std::move(name);
  file.made = true;
  return file;
}

void OpenExisting(RecordFile& file, std::uint16_t recordSize) {
  if (pendingCode != 0) return;
  if (!file.made) return void(Failed(102));
  if (file.open) CloseFile(file);
  if (Failed(host::FileOpen(file.name, host::Access::ReadWrite, file.handle))) return;
  file.open = true;
  file.recordSize = recordSize;
  file.position = 0;
  // The end test goes by this size from now on: a move that fails here is
  // reported, as an end test without it could not be answered.
  std::int64_t size = 0, start = 0;
  if (Failed(host::FileSeek(file.handle, 0, host::SeekFrom::End, size))) return;
  file.size = static_cast<std::uint64_t>(size);
  Failed(host::FileSeek(file.handle, 0, host::SeekFrom::Start, start));
}

namespace {

void Create(RecordFile& file, std::uint16_t recordSize, host::FileHandle model) {
  if (pendingCode != 0) return;
  if (!file.made) return void(Failed(102));
  if (file.open) CloseFile(file);
  if (Failed(host::FileCreate(file.name, file.handle, model))) return;
  file.open = true;
  file.recordSize = recordSize;
  file.size = file.position = 0;
}

// `beside`: the name the file is made as, to replace the one at its own name.
void Create(TextFile& file, host::FileHandle model, std::string_view beside = {}) {
  if (pendingCode != 0) return;
  if (!file.made) return void(Failed(102));
  if (file.state != TextState::Closed) CloseFile(file);
  if (Failed(beside.empty() ? host::FileCreate(file.name, file.handle, model)
                            : host::FileReplace(file.name, beside, file.handle, model)))
    return;
  file.state = TextState::Writing;
  file.position = file.end = 0;
}

}  // namespace

void CreateNew(RecordFile& file, std::uint16_t recordSize) { Create(file, recordSize, host::kNoFile); }

void CreateNew(RecordFile& file, std::uint16_t recordSize, const RecordFile& model) {
  Create(file, recordSize, model.open ? model.handle : host::kNoFile);
}

bool AtEnd(RecordFile& file) {
  if (pendingCode != 0) return false;
  if (!file.open) {
    Failed(103);
    return false;
  }
  return file.position >= file.size;
}

std::uint64_t FileSize(RecordFile& file) {
  if (pendingCode != 0) return 0;
  if (!file.open) {
    Failed(103);
    return 0;
  }
  return file.size;
}

std::size_t ReadRecords(RecordFile& file, std::span<std::byte> block) {
  if (pendingCode != 0) return 0;
  if (!file.open) {
    Failed(103);
    return 0;
  }
  assert(block.size() >= file.recordSize && block.size() % file.recordSize == 0);
  const std::uint64_t left = file.size - std::min(file.position, file.size);
  const std::uint64_t whole = left - left % file.recordSize;
  // Nothing but a short tail left: the record asked comes short, as it always did.
  const std::size_t asked = whole == 0 ? file.recordSize
                                       : static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), whole));
  std::size_t count = 0;
  if (Failed(host::FileRead(file.handle, block.first(asked), count))) return 0;
  file.position += count;
  if (count == asked) return count;
  Failed(whole == 0 ? 100 : kChangedUnderTheRun);
  return 0;
}

void WriteRecords(RecordFile& file, std::span<const std::byte> records) {
  if (pendingCode != 0) return;
  if (!file.open) return void(Failed(103));
  assert(records.size() % file.recordSize == 0);
  std::size_t count = 0;
  int code = host::FileWrite(file.handle, records, count);
  file.position += count;
  file.size = std::max(file.size, file.position);
  if (Failed(code)) return;
  if (count < records.size()) Failed(101);
}

void ConfirmSize(RecordFile& file) {
  if (pendingCode != 0) return;
  if (!file.open) return void(Failed(103));
  std::int64_t size = 0, back = 0;
  if (Failed(host::FileSeek(file.handle, 0, host::SeekFrom::End, size))) return;
  if (Failed(host::FileSeek(file.handle, static_cast<std::int64_t>(file.position),
                            host::SeekFrom::Start, back)))
    return;
  if (static_cast<std::uint64_t>(size) != file.size) Failed(kChangedUnderTheRun);
}

void CloseFile(RecordFile& file) {
  if (pendingCode != 0) return;
  if (!file.open) return void(Failed(103));
  file.open = false;
  Failed(host::FileClose(file.handle));
}

void EraseFile(RecordFile& file) {
  if (pendingCode != 0) return;
  if (!file.made) return void(Failed(102));
  Failed(host::FileErase(file.name));
}

void EraseIfPresent(RecordFile& file) {
  if (pendingCode != 0) return;
  if (!file.made) return void(Failed(102));
  Failed(host::FileEraseIfPresent(file.name));
}

TextFile MakeTextFile(std::string name) {
  TextFile file;
  file.name = std::move(name);
  file.made = true;
  return file;
}

void OpenExisting(TextFile& file) {
  if (pendingCode != 0) return;
  if (!file.made) return void(Failed(102));
  if (file.state != TextState::Closed) CloseFile(file);
  if (Failed(host::FileOpen(file.name, host::Access::Read, file.handle))) return;
  file.state = TextState::Reading;
  file.position = file.end = 0;
}

void CreateNew(TextFile& file) { Create(file, host::kNoFile); }

void CreateNew(TextFile& file, const TextFile& model) {
  Create(file, model.state != TextState::Closed ? model.handle : host::kNoFile);
}

void CreateReplacement(TextFile& file, std::string_view beside, const TextFile& model) {
  Create(file, model.state != TextState::Closed ? model.handle : host::kNoFile, beside);
}

bool AtEnd(TextFile& file) {
  if (pendingCode != 0) return false;
  if (file.state != TextState::Reading) {
    Failed(104);
    return false;
  }
  int next = PeekByte(file);
  if (pendingCode != 0) return false;
  return next == kNoByte || next == std::to_integer<int>(kCtrlZ);
}

bool ReadLinePiece(TextFile& file, std::string& piece) {
  piece.clear();
  if (pendingCode != 0) return true;
  if (file.state != TextState::Reading) {
    Failed(104);
    return true;  // the piece ends its line: no caller loops on a failure
  }
  int next = PeekByte(file);
  while (!EndsLine(next) && piece.size() < kLongestLine) {
    std::size_t room = std::min<std::size_t>(file.end - file.position, kLongestLine - piece.size());
    auto bytes = std::span(file.buffer).subspan(file.position, room);
    std::size_t run = OrdinaryRun(bytes);
    piece.append(reinterpret_cast<const char*>(bytes.data()), run);
    file.position = static_cast<std::uint16_t>(file.position + run);
    next = PeekByte(file);
  }
  if (pendingCode != 0) return true;
  if (!EndsLine(next)) return false;
  SkipRestOfLine(file);  // at most the CR and its LF are left
  return true;
}

std::span<const std::byte> TakeBytes(TextFile& file) {
  if (pendingCode != 0) return {};
  if (file.state != TextState::Reading) {
    Failed(104);
    return {};
  }
  if (PeekByte(file) == kNoByte) return {};
  auto bytes = std::span<const std::byte>(file.buffer).subspan(file.position,
                                                                file.end - file.position);
  file.position = file.end;
  return bytes;
}

std::string ReadLine(TextFile& file) {
  std::string line;
  if (!ReadLinePiece(file, line)) SkipRestOfLine(file);
  return line;
}

void WriteText(TextFile& file, std::string_view text) {
  if (pendingCode != 0) return;
  if (file.state != TextState::Writing) return void(Failed(105));
  while (!text.empty()) {
    std::size_t room = std::min(text.size(), kTextBufferSize - file.position);
    std::memcpy(file.buffer.data() + file.position, text.data(), room);
    file.position = static_cast<std::uint16_t>(file.position + room);
    text.remove_prefix(room);
    if (file.position == kTextBufferSize) {
      FlushTextBuffer(file);
      if (pendingCode != 0) return;
    }
  }
}

void WriteLine(TextFile& file, std::string_view text) {
  WriteText(file, text);
  WriteText(file, "\r\n");
}

void CloseFile(TextFile& file) {
  if (pendingCode != 0) return;
  if (file.state == TextState::Closed) return void(Failed(103));
  if (file.state == TextState::Writing && file.position > 0) FlushTextBuffer(file);
  file.state = TextState::Closed;
  int code = host::FileClose(file.handle);
  if (pendingCode == 0) Failed(code);
}

void StartProgram() {
  host::StartProcess();
  pendingCode = 0;
}

void LockRun(std::string_view programDir) {
  if (pendingCode != 0) return;
  Failed(host::LockRun(programDir));
}

void LockListDirectory(std::string_view listName) {
  if (pendingCode != 0) return;
  Failed(host::LockListDirectory(listName));
}

void UnlockListDirectory() { host::UnlockListDirectory(); }

namespace {

// The stop apart from the checks: a check follows every operation, and stays
// small enough to be inlined where the build optimises across files.
[[noreturn, gnu::cold]] void FailureStop(const CheckSite& site, const Caller* caller) {
  char code[8];
  std::snprintf(code, sizeof code, "%03u", static_cast<unsigned>(pendingCode) % 1000u);
  host::EndProcess(pendingCode, "Runtime error " + std::string(code) + " at " +
                                    LocationOf(site, caller) + ".\r\n");
}

}  // namespace

void CheckIo(const CheckSite& site, const Caller* caller) {
  if (pendingCode != 0) FailureStop(site, caller);
}

void LeavePending(int code) { Failed(code); }

int TakeFailureCode() {
  int code = pendingCode;
  pendingCode = 0;
  return code;
}

void EndProgram(int status) { host::EndProcess(status, {}); }

}  // namespace zelq
