/*
 * Checks record files from opening to erasing, mainly by the failure codes their operations leave.
 * A failed operation returns to its caller, and TakeFailureCode hands over the pending code and
 * clears it, so the tests take the code after the step they judge and before the next one. Files
 * are made and inspected directly in a temporary directory that is made current first, while the
 * record functions reach them by DOS names.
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

// A view of the string's own storage, not a copy: reads land in the string, which must keep its
// size and stay alive meanwhile.
std::span<std::byte> Bytes(std::string& s) {
  return std::as_writable_bytes(std::span(s.data(), s.size()));
}

// The blocks read before the end or the first failure, with that failure's code, or 0.
struct ReadResult {
  std::vector<std::string> blocks;
  int code;
};

// Reads records as the converters do, `perBlock` at a time: an end test
// before every read. In the current directory: the host learns it once, so a
// test keeps one.
ReadResult ReadAll(const std::string& bytes, std::uint16_t size, std::size_t perBlock) {
  WriteBytes("DATA.QVX", bytes);
  RecordFile file = MakeRecordFile("Data.Qvx");
  OpenExisting(file, size);
  ReadResult result;
  while (!AtEnd(file)) {
    std::string block(size * perBlock, '\0');
    // The last block may hold fewer records than asked for: 15 bytes in blocks of two 3-byte
    // records come as 6, 6 and 3.
    block.resize(ReadRecords(file, Bytes(block)));
    // Taken before the block is stored, so a failed read adds none. It is also the way out when
    // the file did not open, for AtEnd is then false every time.
    if (int code = TakeFailureCode()) return {result.blocks, code};
    result.blocks.push_back(block);
  }
  // An empty file never enters the loop, so a code left by its opening or end test shows only
  // here.
  result.code = TakeFailureCode();
  return result;
}

// With 3-byte records, 8 bytes read four records at a time first give the 6 bytes of two whole
// records without a failure. The 2 bytes left keep AtEnd false, and the next read fails with 100.
TEST(RecordFileTest, EndIsByBytesSoAShortTailFailsTheRead) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t perBlock;
    std::vector<std::string> blocks;
    int code;
  } cases[] = {
      {"empty file is at its end", "", 1, {}, 0},
      {"whole records", "abcdef", 1, {"abc", "def"}, 0},
      {"short tail after the whole records", "abcdefg", 1, {"abc", "def"}, 100},
      {"only a short tail", "ab", 1, {}, 100},
      {"blocks of whole records, the last one short", "abcdefghijklmno", 2,
       {"abcdef", "ghijkl", "mno"}, 0},
      {"a block holds no part of the tail", "abcdefgh", 4, {"abcdef"}, 100},
  };
  TempDir dir;
  InDirectory in(dir.path());
  for (const auto& c : cases) {
    ReadResult got = ReadAll(c.bytes, 3, c.perBlock);
    EXPECT_EQ(got.blocks, c.blocks) << c.what;
    EXPECT_EQ(got.code, c.code) << c.what;
  }
}

// The size is asked once at the opening and kept; asked again, a file that
// another program grew or cut under the handle stops with 32, and a read
// that comes short of the size kept too, for the data read are not the whole.
TEST(RecordFileTest, AFileThatChangesSizeUnderTheRunGives32) {
  struct Case {
    const char* what;
    std::size_t readFirst;  // bytes read before the change
    std::size_t newSize;
    int confirmCode, readCode;  // the size asked, then a read of what is left
  } cases[] = {
      {"unchanged", 3, 9, 0, 0},
      {"grown", 3, 12, 32, 0},
      {"grown before anything was read", 0, 10, 32, 0},
      {"cut to a record boundary", 3, 6, 32, 32},
      {"cut short of a record", 3, 4, 32, 32},
  };
  TempDir dir;
  InDirectory in(dir.path());
  for (const auto& c : cases) {
    WriteBytes("GROW.QVX", "abcdefghi");
    RecordFile file = MakeRecordFile("grow.qvx");
    OpenExisting(file, 3);
    std::string block(3, '\0');
    if (c.readFirst > 0) EXPECT_EQ(ReadRecords(file, Bytes(block)), c.readFirst) << c.what;
    // Resized by its path while the handle stays open, as another program would do it.
    std::filesystem::resize_file(dir / "GROW.QVX", c.newSize);
    ConfirmSize(file);
    EXPECT_EQ(TakeFailureCode(), c.confirmCode) << c.what;
    // Room for all 9 bytes of the size kept. After 3 are read, 6 are due: a file cut to 6 has only
    // 3 left and one cut to 4 only 1, so both give 32, the second not the 100 of a short tail. A
    // grown file still delivers what was due, so its read gives 0.
    std::string rest(9, '\0');
    ReadRecords(file, Bytes(rest));
    EXPECT_EQ(TakeFailureCode(), c.readCode) << c.what;
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), 0) << c.what;
  }
}

TEST(RecordFileTest, ReopenClosesFirstAndTakesTheNewRecordSize) {
  TempDir dir;
  InDirectory in(dir.path());
  RecordFile file = MakeRecordFile("R.QVX");
  CreateNew(file, 2);
  std::string out = "12";
  WriteRecords(file, Bytes(out));
  WriteRecords(file, Bytes(out));
  OpenExisting(file, 4);  // what was written is in the file
  // Two records of 2 bytes come back as one of 4, which also brings the file to its end.
  std::string in4(4, '\0');
  ReadRecords(file, Bytes(in4));
  EXPECT_EQ(in4, "1212");
  EXPECT_TRUE(AtEnd(file));
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 0);
  // Creating over an existing file empties it, so the 4 bytes written before must be gone.
  CreateNew(file, 4);
  CloseFile(file);
  EXPECT_EQ(ReadBytes(dir / "R.QVX"), "");
}

TEST(RecordFileTest, OpeningAndErasingFailWithTheDosCodes) {
  TempDir dir;
  InDirectory in(dir.path());
  WriteBytes(dir / "RO.QVX", "keep");
  testing::MakeReadOnly(dir / "RO.QVX");
  std::filesystem::create_directory(dir / "SUB");
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas below can capture nothing and get the file as their
    // argument.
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
    // A failed opening must leave the file marked closed.
    EXPECT_FALSE(file.open) << c.what;
  }
  // The refused creation must not have emptied the file, nor the failed opening have made a
  // missing one.
  EXPECT_EQ(ReadBytes(dir / "RO.QVX"), "keep");
  EXPECT_FALSE(std::filesystem::exists(dir / "NONE.QVX"));
}

// A file never given a name fails with 102, one named but not open with 103. Each code is taken
// before the next call, so that one call's 103 cannot pass for another's.
TEST(RecordFileTest, MisuseGivesItsCode) {
  RecordFile never;
  OpenExisting(never, 1);
  EXPECT_EQ(TakeFailureCode(), 102);
  RecordFile closed = MakeRecordFile("X");
  // False although nothing can be read: a loop that runs until AtEnd must test the code too, or it
  // never ends.
  EXPECT_FALSE(AtEnd(closed));
  EXPECT_EQ(TakeFailureCode(), 103);
  std::string record = "x";
  ReadRecords(closed, Bytes(record));
  EXPECT_EQ(TakeFailureCode(), 103);
  WriteRecords(closed, Bytes(record));
  EXPECT_EQ(TakeFailureCode(), 103);
  CloseFile(closed);
  EXPECT_EQ(TakeFailureCode(), 103);
}

}  // namespace
}  // namespace zelq
