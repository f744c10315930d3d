// The road every record file takes to its new layout: the old file is read
// into a temporary file and deleted, then the temporary file is copied to the
// final name and deleted. A complete copy of the data stands in at least one
// file at every step, so a stop anywhere loses nothing.
#pragma once

#include <string>

#include "convert/records.hpp"
#include "support/fileio.hpp"
#include "support/paths.hpp"

namespace zelq {

struct RecordFileNames {
  std::string oldFile;
  std::string tempFile;
  std::string finalFile;
};

template <typename Old, typename New, typename Convert>
void ConvertRecordFile(const RecordFileNames& names, Convert convert) {
  RecordFile oldFile = MakeRecordFile(names.oldFile);
  RecordFile tempFile = MakeRecordFile(names.tempFile);
  // The source is opened first: a missing or read-only one stops before anything is written.
  OpenExisting(oldFile, sizeof(Old));
  CheckIo();
  CreateNew(tempFile, sizeof(New));
  CheckIo();
  Old oldRecord{};
  New newRecord{};
  for (;;) {
    bool done = AtEnd(oldFile);
    CheckIo();
    if (done) break;
    ReadRecord(oldFile, BytesOf(oldRecord));
    CheckIo();
    newRecord = convert(oldRecord);
    WriteRecord(tempFile, BytesOf(newRecord));
    CheckIo();
  }
  CloseFile(oldFile);
  CheckIo();
  CloseFile(tempFile);  // flushed to disk: from here on it is a complete copy
  CheckIo();
  DeleteIfPresent(names.oldFile);

  OpenExisting(tempFile, sizeof(New));
  CheckIo();
  RecordFile finalFile = MakeRecordFile(names.finalFile);
  CreateNew(finalFile, sizeof(New));
  CheckIo();
  for (;;) {
    bool done = AtEnd(tempFile);
    CheckIo();
    if (done) break;
    ReadRecord(tempFile, BytesOf(newRecord));
    CheckIo();
    WriteRecord(finalFile, BytesOf(newRecord));
    CheckIo();
  }
  CloseFile(tempFile);
  CheckIo();
  CloseFile(finalFile);
  CheckIo();
  DeleteIfPresent(names.tempFile);
}

}  // namespace zelq
