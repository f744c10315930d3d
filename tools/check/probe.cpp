/*
 * Gathers facts about single files by opening, reading and closing them through the upgrade's file
 * layer. That layer leaves a failure code pending, so each probe takes the code after an operation
 * before it starts the next, and hands it back in its result. The host calls made directly return
 * their codes instead and leave nothing to take.
 */
#include "check/probe.hpp"

#include <cstddef>
#include <vector>

#include "convert/records.hpp"
#include "support/fileio.hpp"
#include "support/host/files.hpp"
#include "support/paths.hpp"

namespace zelq::check {
namespace {

// The pending code is taken after every operation, so that the next one runs.
bool Took(int& code) {
  // Overwrites the code even with 0, so a close after a read loop needs a variable of its own, or
  // it would wipe out the read failure.
  code = TakeFailureCode();
  return code != 0;
}

bool IsReadOnly(const std::string& name) {
  std::uint8_t attributes = 0;
  return host::FileAttributes(name, attributes) == 0 && (attributes & host::kReadOnly) != 0;
}

std::uint64_t SizeOf(RecordFile& file) {
  std::int64_t size = 0, back = 0;
  if (host::FileSeek(file.handle, 0, host::SeekFrom::End, size) != 0) size = 0;
  // Back to the start, or the read loop that follows would find itself at the end and count no
  // records.
  host::FileSeek(file.handle, 0, host::SeekFrom::Start, back);
  return static_cast<std::uint64_t>(size);
}

}  // namespace

Presence LookUp(const std::string& name) {
  std::uint8_t attributes = 0;
  int code = host::FileAttributes(name, attributes);
  // Both codes mean plain absence. Any other code is passed on, and a directory or volume label
  // gives not present with code 0.
  if (code == 2 || code == 3) return {};
  if (code != 0) return {false, code};
  return {(attributes & (host::kVolumeLabel | host::kDirectory)) == 0, 0};
}

RecordFileFacts ProbeRecordFile(const std::string& name, std::uint16_t recordSize) {
  RecordFileFacts facts;
  facts.present = LookUp(name).present;
  facts.readOnly = IsReadOnly(name);
  RecordFile file = MakeRecordFile(name);
  OpenExisting(file, recordSize);
  if (Took(facts.openCode)) return facts;
  facts.size = SizeOf(file);
  // With records of 300 bytes, a file of 1000 gives a tail of 100 after 3 whole records.
  // recordSize must not be 0.
  facts.tail = facts.size % recordSize;
  std::vector<std::byte> record(recordSize);
  for (;;) {
    bool done = AtEnd(file);
    if (Took(facts.readCode) || done) break;
    ReadRecord(file, record);
    if (Took(facts.readCode)) break;
    ++facts.records;
  }
  int closeCode = 0;
  CloseFile(file);
  if (Took(closeCode) && facts.readCode == 0) facts.readCode = closeCode;
  return facts;
}

int ReadingCode(const std::string& name) {
  TextFile file = MakeTextFile(name);
  OpenExisting(file);
  int code = TakeFailureCode();
  if (code == 0) {
    CloseFile(file);
    // A failed close is taken and dropped, so that it does not stay pending and spoil the next
    // operation.
    TakeFailureCode();
  }
  return code;
}

int CreationCode(const std::string& name) {
  // CreateNew over an existing entry fails exactly where opening it for
  // writing does; a missing file it creates.
  RecordFile file = MakeRecordFile(name);
  OpenExisting(file, 1);
  int code = TakeFailureCode();
  if (code == 0) {
    CloseFile(file);
    TakeFailureCode();
  }
  // Only code 2, no such file, turns into success; a missing directory, for one, keeps its code.
  return code == 2 ? 0 : code;
}

FirstRecord ReadFirstConfigRecord(const std::string& name) {
  FirstRecord first;
  RecordFile file = MakeRecordFile(name);
  OldConfigRecord record{};
  OpenExisting(file, sizeof record);
  if (Took(first.code)) return first;
  ReadRecord(file, BytesOf(record));
  if (Took(first.code)) {
    CloseFile(file);
    TakeFailureCode();
    return first;
  }
  CloseFile(file);
  // A failed close is reported too, though the record was read and hostDir is filled all the same.
  Took(first.code);
  first.hostDir = TextOf(record.hostDir);
  return first;
}

ListFacts ProbeList(const std::string& name, const std::string& launchLine) {
  ListFacts facts;
  TextFile list = MakeTextFile(name);
  OpenExisting(list);
  if (Took(facts.openCode)) return facts;
  std::string piece;
  for (;;) {
    bool done = AtEnd(list);
    if (Took(facts.readCode) || done) break;
    // As the rewrite reads it: each line whole against the whole launch
    // line, a piece at a time.
    bool candidate = true;
    std::size_t matched = 0;
    for (;;) {
      bool ended = ReadLinePiece(list, piece);
      if (Took(facts.readCode)) break;
      // The length is tested before the comparison, which would throw for a start behind the
      // launch line's end. For the launch line ABCDEF, the pieces ABC and DEF bring matched to 3
      // and then 6, a match; a line ABC stops at 3 and fails the length test below.
      candidate = candidate && matched + piece.size() <= launchLine.size() &&
                  launchLine.compare(matched, piece.size(), piece) == 0;
      matched += piece.size();
      if (piece.find('\n') != std::string::npos) facts.bareLineFeeds = true;
      if (ended) break;
    }
    if (facts.readCode != 0) break;
    if (candidate && matched == launchLine.size()) ++facts.launchLines;
    ++facts.lines;
  }
  int closeCode = 0;
  CloseFile(list);
  if (Took(closeCode) && facts.readCode == 0) facts.readCode = closeCode;
  // The list is closed by now, so this opening does not meet the probe's own handle.
  facts.recreateCode = CreationCode(name);
  return facts;
}

}  // namespace zelq::check
