/*
 * Runs the record file calls on real files and compares the records, the bytes left on disk and
 * the failure codes with what is expected. A failure shows up as a code, which TakeFailureCode
 * hands over and clears, so the tests take it after the steps whose outcome matters. ReadAll is
 * the read loop for the end-of-file cases; the other tests call the functions directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fileio.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

using testing::InDirectory;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The span views the string's own storage, so a read fills the string in place. Give the string
// the record's size first, and don't resize it while the span is in use.
std::span<std::byte> Bytes(std::string& s) {
  return std::as_writable_bytes(std::span(s.data(), s.size()));
}

struct ReadResult {
  std::vector<std::string> records;
  int code;
};

// Reads records as the converters do: an end test before every read. In the
// current directory: the host learns it once, so a test keeps one.
ReadResult ReadAll(const std::string& bytes, std::uint16_t size) {
  WriteBytes("DATA.QVX", bytes);
  RecordFile file = MakeRecordFile("Data.Qvx");
  OpenExisting(file, size);
  ReadResult result;
  while (!AtEnd(file)) {
    std::string record(size, '\0');
    ReadRecord(file, Bytes(record));
    // The code is taken before the push, so a record cut short is never kept: with size 3,
    // "abcdefg" gives abc and def, then the lone g is not yet the end, the read fails with 100 and
    // two records come back.
    if (TakeFailureCode() == 100) return {result.records, 100};
    result.records.push_back(record);
  }
  result.code = TakeFailureCode();
  return result;
}

TEST(RecordFileTest, EndIsByBytesSoAShortTailFailsTheRead) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> records;
    int code;
  } cases[] = {
      {"empty file is at its end", "", {}, 0},
      {"whole records", "abcdef", {"abc", "def"}, 0},
      {"short tail after the whole records", "abcdefg", {"abc", "def"}, 100},
      {"only a short tail", "ab", {}, 100},
  };
  TempDir dir;
  InDirectory in(dir.path());
  for (const auto& c : cases) {
    ReadResult got = ReadAll(c.bytes, 3);
    EXPECT_EQ(got.records, c.records) << c.what;
    EXPECT_EQ(got.code, c.code) << c.what;
  }
}

TEST(RecordFileTest, ReopenClosesFirstAndTakesTheNewRecordSize) {
  TempDir dir;
  InDirectory in(dir.path());
  RecordFile file = MakeRecordFile("R.QVX");
  CreateNew(file, 2);
  std::string out = "12";
  WriteRecord(file, Bytes(out));
  WriteRecord(file, Bytes(out));
  // The record size goes from 2 to 4 here with no close before it: the two records of 12 must come
  // back as one, 1212.
  OpenExisting(file, 4);  // what was written is in the file
  std::string in4(4, '\0');
  ReadRecord(file, Bytes(in4));
  EXPECT_EQ(in4, "1212");
  EXPECT_TRUE(AtEnd(file));
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 0);
  CreateNew(file, 4);
  CloseFile(file);
  EXPECT_EQ(ReadBytes(dir / "R.QVX"), "");
}

// In DOS, 2 is file not found, 3 path not found and 5 access denied. Names come in mixed case and
// with either slash, so the table also checks how they are matched to the disk.
TEST(RecordFileTest, OpeningAndErasingFailWithTheDosCodes) {
  TempDir dir;
  InDirectory in(dir.path());
  // The content is there to show at the end that no failed create or erase touched the file.
  WriteBytes(dir / "RO.QVX", "keep");
  testing::MakeReadOnly(dir / "RO.QVX");
  std::filesystem::create_directory(dir / "SUB");
  struct Case {
    const char* what;
    void (*operation)(RecordFile&);
    const char* name;
    int code;
  } cases[] = {
      {"open missing file", [](RecordFile& f) { OpenExisting(f, 1); }, "NONE.QVX", 2},
      {"open in missing directory", [](RecordFile& f) { OpenExisting(f, 1); }, "NODIR\\A.QVX", 3},
      {"open read-only for writing", [](RecordFile& f) { OpenExisting(f, 1); }, "ro.qvx", 5},
      {"open a directory", [](RecordFile& f) { OpenExisting(f, 1); }, "sub", 5},
      {"create over read-only", [](RecordFile& f) { CreateNew(f, 1); }, "RO.QVX", 5},
      {"create in missing directory", [](RecordFile& f) { CreateNew(f, 1); }, "NODIR/A.QVX", 3},
      {"erase missing file", [](RecordFile& f) { EraseFile(f); }, "NONE.QVX", 2},
      {"erase in missing directory", [](RecordFile& f) { EraseFile(f); }, "NODIR\\A.QVX", 3},
      {"erase read-only", [](RecordFile& f) { EraseFile(f); }, "Ro.Qvx", 5},
      {"erase a directory", [](RecordFile& f) { EraseFile(f); }, "SUB", 5},
  };
  for (const auto& c : cases) {
    RecordFile file = MakeRecordFile(c.name);
    c.operation(file);
    EXPECT_EQ(TakeFailureCode(), c.code) << c.what;
    EXPECT_FALSE(file.open) << c.what;
  }
  EXPECT_EQ(ReadBytes(dir / "RO.QVX"), "keep");
  EXPECT_FALSE(std::filesystem::exists(dir / "NONE.QVX"));
}

TEST(RecordFileTest, MisuseGivesItsCode) {
  RecordFile never;
  OpenExisting(never, 1);
  EXPECT_EQ(TakeFailureCode(), 102);
  RecordFile closed = MakeRecordFile("X");
  // AtEnd is false for a file that isn't open, so its answer means something only together with
  // the code.
  EXPECT_FALSE(AtEnd(closed));
  EXPECT_EQ(TakeFailureCode(), 103);
  std::string record = "x";
  ReadRecord(closed, Bytes(record));
  EXPECT_EQ(TakeFailureCode(), 103);
  WriteRecord(closed, Bytes(record));
  EXPECT_EQ(TakeFailureCode(), 103);
  CloseFile(closed);
  EXPECT_EQ(TakeFailureCode(), 103);
}

}  // namespace
}  // namespace zelq
