// The road every record file takes to its new layout: the old file is read
// into a temporary file and deleted, then the temporary file is copied to the
// final name and deleted. A complete copy of the data stands in at least one
// file at every step, so a stop anywhere loses nothing, and a later run that
// finds the temporary file complete takes up the road at the copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "convert/records.hpp"
#include "convert/steps.hpp"
#include "support/fileio.hpp"
#include "support/paths.hpp"

namespace zelq {

// Records move to and from the system in blocks of whole records of at most
// 64 KiB: one read and one write a block, not a record. A stop between two
// blocks leaves a first part of whole records, as one between records did.
inline constexpr std::size_t kBlockBytes = 64 * 1024;

template <typename Record>
std::span<std::byte> BlockBytes(std::vector<Record>& block) {
  return std::as_writable_bytes(std::span(block));
}

struct RecordFileNames {
  std::string oldFile;
  std::string tempFile;
  std::string finalFile;
  const Caller& caller;  // the converter: its steps stop at locations of their own
};

// Before a conversion's first change: a name that it would change and may
// not stops it there, with every file as it stood.
inline void CheckChangeable(const RecordFileNames& names) {
  CheckChangeable({names.oldFile, names.tempFile, names.finalFile});
  CheckIoWithin<steps::kRecordsChangeable>(names.caller);
}

// The last steps: the complete temporary file copied record by record to the
// final name, which takes the owner and mode that the temporary file took
// from the old one, then deleted.
template <typename New>
void CopyBack(const RecordFileNames& names) {
  const Caller& caller = names.caller;
  RecordFile tempFile = MakeRecordFile(names.tempFile);
  OpenExisting(tempFile, sizeof(New));
  CheckIoWithin<steps::kTempOpened>(caller);
  RecordFile finalFile = MakeRecordFile(names.finalFile);
  CreateNew(finalFile, sizeof(New), tempFile);
  CheckIoWithin<steps::kFinalCreated>(caller);
  std::vector<New> block(kBlockBytes / sizeof(New));
  for (;;) {
    bool done = AtEnd(tempFile);
    CheckIoWithin<steps::kTempRead>(caller);
    if (done) break;
    const std::size_t bytes = ReadRecords(tempFile, BlockBytes(block));
    CheckIoWithin<steps::kTempRead>(caller);
    WriteRecords(finalFile, BlockBytes(block).first(bytes));  // the bytes as read
    CheckIoWithin<steps::kFinalWritten>(caller);
  }
  ConfirmSize(tempFile);  // before it goes: the final file holds all of it
  CheckIoWithin<steps::kTempSized>(caller);
  CloseFile(tempFile);
  CheckIoWithin<steps::kTempClosed>(caller);
  CloseFile(finalFile);
  CheckIoWithin<steps::kFinalClosed>(caller);
  EraseIfPresent(tempFile);
  CheckIoWithin<steps::kTempDeleted>(caller);
}

// `isDone`, given the old file open, tells a file that needs no conversion:
// it is left as it stands. It may leave a code pending instead.
template <typename Old, typename New, typename Convert>
void ConvertRecordFile(const RecordFileNames& names, Convert convert,
                       bool (*isDone)(RecordFile& oldFile) = nullptr) {
  const Caller& caller = names.caller;
  RecordFile oldFile = MakeRecordFile(names.oldFile);
  RecordFile tempFile = MakeRecordFile(names.tempFile);
  // The source is opened first: a missing or read-only one stops before anything is written.
  OpenExisting(oldFile, sizeof(Old));
  CheckIoWithin<steps::kOldOpened>(caller);
  if (isDone != nullptr) {
    bool done = isDone(oldFile);
    CheckIoWithin<steps::kOldRead>(caller);
    if (done) {
      CloseFile(oldFile);
      CheckIoWithin<steps::kOldClosed>(caller);
      return;
    }
  }
  CheckChangeable(names);
  CreateNew(tempFile, sizeof(New), oldFile);
  CheckIoWithin<steps::kTempCreated>(caller);
  const std::size_t records = kBlockBytes / std::max(sizeof(Old), sizeof(New));
  std::vector<Old> oldBlock(records);
  std::vector<New> newBlock(records);
  for (;;) {
    bool done = AtEnd(oldFile);
    CheckIoWithin<steps::kOldRead>(caller);
    if (done) break;
    const std::size_t count = ReadRecords(oldFile, BlockBytes(oldBlock)) / sizeof(Old);
    CheckIoWithin<steps::kOldRead>(caller);
    std::transform(oldBlock.begin(), oldBlock.begin() + count, newBlock.begin(), convert);
    WriteRecords(tempFile, BlockBytes(newBlock).first(count * sizeof(New)));
    CheckIoWithin<steps::kTempWritten>(caller);
  }
  ConfirmSize(oldFile);  // before it goes: the temporary file holds all of it
  CheckIoWithin<steps::kOldSized>(caller);
  CloseFile(oldFile);
  CheckIoWithin<steps::kOldClosed>(caller);
  CloseFile(tempFile);  // flushed to disk: from here on it is a complete copy
  CheckIoWithin<steps::kTempClosed>(caller);
  EraseIfPresent(oldFile);
  CheckIoWithin<steps::kOldDeleted>(caller);
  CopyBack<New>(names);
}

}  // namespace zelq
