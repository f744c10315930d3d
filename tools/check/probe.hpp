// What the upgrade would find in one file, learnt through the same file
// access layer and the same operations that the upgrade uses, so that no
// verdict can differ from what the upgrade meets. Nothing here writes,
// creates or deletes: record files are opened for reading and writing, as the
// upgrade opens them, and only read.
#pragma once

#include <cstdint>
#include <string>

namespace zelq::check {

// The upgrade's existence test as it would end: a file there or not, or the
// code with which the look-up would stop the upgrade (the host refused it or
// failed). Unlike the upgrade's own test, it never stops the check.
struct Presence {
  bool present = false;
  int code = 0;
};

Presence LookUp(const std::string& name);

struct RecordFileFacts {
  bool present = false;  // the existence test of the passes
  bool readOnly = false;
  int openCode = 0;  // OpenExisting for reading and writing
  std::uint64_t size = 0;
  std::uint64_t records = 0;  // whole records that the read loop takes
  std::uint64_t tail = 0;     // bytes behind the last whole record
  int readCode = 0;           // the read loop's failure: 100 for a tail
};

// Opens the file and reads it record by record to its end, as a converter does.
RecordFileFacts ProbeRecordFile(const std::string& name, std::uint16_t recordSize);

// The code of opening the file as a text file, for reading only, as the
// comparisons of leftovers open both their files.
int ReadingCode(const std::string& name);

// The code that CreateNew would give for the name: 0 where nothing, or a
// plain file that may be written, is in the way.
int CreationCode(const std::string& name);

struct FirstRecord {
  int code = 0;  // of the opening or the read
  std::string hostDir;
};

// Open, read one 1.0 configuration record without an end test, close.
FirstRecord ReadFirstConfigRecord(const std::string& name);

struct ListFacts {
  int openCode = 0;  // OpenExisting as a text file, for reading only
  int readCode = 0;
  std::uint64_t lines = 0;
  std::uint64_t launchLines = 0;  // lines equal to the node's launch line
  bool bareLineFeeds = false;     // LF alone ends no line: such lines read as one
  int recreateCode = 0;           // CreateNew over the list
};

ListFacts ProbeList(const std::string& name, const std::string& launchLine);

}  // namespace zelq::check
