/*
 * Checks how text files are split into lines, buffered and refused. ReadLines and ReadWholeLines
 * write the given bytes to a file and read it up to AtEnd, the first with ReadLine, which cuts
 * long lines, the second with ReadLinePiece, which hands them out in parts. The writing test looks
 * at the disk between calls, because output waits in a buffer until that fills or the file is
 * closed.
 */
#include <gtest/gtest.h>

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

// In the current directory: the host learns it once, so a test keeps one.
std::vector<std::string> ReadLines(const std::string& bytes) {
  WriteBytes("LIST.TXT", bytes);
  TextFile file = MakeTextFile("list.txt");
  OpenExisting(file);
  std::vector<std::string> lines;
  while (!AtEnd(file)) lines.push_back(ReadLine(file));
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 0);
  return lines;
}

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

// CR ends a line and takes a following LF with it, a LF elsewhere is text, and Ctrl-Z ends the
// file. ReadLine keeps the first 255 bytes of a line and drops the rest up to its end.
TEST(TextFileTest, ReadLineFollowsTheDosLineRules) {
  const std::string x300(300, 'x');
  std::string lfOnly;
  // There is no CR in these 300 bytes, so they are one line, kept as 25 whole groups of ten plus
  // 12345.
  for (int i = 0; i < 30; ++i) lfOnly += "123456789\n";  // 300 bytes
  const LineCase cases[] = {
      {"empty file", "", {}},
      {"CR LF lines, no final end", "ab\r\ncd", {"ab", "cd"}},
      {"CR alone ends a line", "ab\rcd\r", {"ab", "cd"}},
      {"LF alone is an ordinary byte", "a\nb\r\n", {"a\nb"}},
      {"empty line", "\r\n\r\nz", {"", "", "z"}},
      {"CR CR LF: the text, then an empty line", "ab\r\r\ncd", {"ab", "", "cd"}},
      {"Ctrl-Z ends the text mid-line", "ab\r\ncd\x1A" "ef\r\ngh", {"ab", "cd"}},
      {"Ctrl-Z after a line end", "ab\r\n\x1A" "cd", {"ab"}},
      {"300-byte line keeps 255, next line whole", x300 + "\r\nnext", {std::string(255, 'x'), "next"}},
      {"300 bytes with LF only: one line of 255", lfOnly, {lfOnly.substr(0, 255)}},
      {"255 characters exactly", std::string(255, 'y') + "\r\nz", {std::string(255, 'y'), "z"}},
  };
  TempDir dir;
  InDirectory in(dir.path());
  for (const auto& c : cases) EXPECT_EQ(ReadLines(c.bytes), c.lines) << c.what;
}

// Reads every line whole, however long, as the command list rewrite does.
std::vector<std::string> ReadWholeLines(const std::string& bytes) {
  WriteBytes("LIST.TXT", bytes);
  TextFile file = MakeTextFile("LIST.TXT");
  OpenExisting(file);
  std::vector<std::string> lines;
  while (!AtEnd(file)) {
    std::string line, piece;
    bool ended;
    // The line goes on until ReadLinePiece reports its end: 600 bytes need at least three pieces,
    // as none may exceed 255. Ctrl-Z and the end of the file must count as an end too, or this
    // loop would not stop.
    do {
      ended = ReadLinePiece(file, piece);
      EXPECT_LE(piece.size(), kLongestLine);
      line += piece;
    } while (!ended);
    lines.push_back(line);
  }
  EXPECT_EQ(TakeFailureCode(), 0);
  return lines;
}

// 510 is twice 255, so the CR comes right after a full piece and must end that line without adding
// an empty one.
TEST(TextFileTest, PiecesCarryLinesOfAnyLength) {
  const std::string x600(600, 'x'), lf400(400, '\n');
  const LineCase cases[] = {
      {"600-byte line", x600 + "\r\nz", {x600, "z"}},
      {"400 bytes of LF", lf400, {lf400}},
      {"510 bytes then CR", std::string(510, 'q') + "\r", {std::string(510, 'q')}},
      {"long line cut by Ctrl-Z", x600 + "\x1A" "rest", {x600}},
      {"short lines", "a\rb\r\nc", {"a", "b", "c"}},
  };
  TempDir dir;
  InDirectory in(dir.path());
  for (const auto& c : cases) EXPECT_EQ(ReadWholeLines(c.bytes), c.lines) << c.what;
}

TEST(TextFileTest, WriteLineReachesTheFileOnlyInFullBuffers) {
  TempDir dir;
  InDirectory in(dir.path());
  TextFile file = MakeTextFile("OUT.TXT");
  CreateNew(file);
  WriteLine(file, std::string(255, 'a'));  // 257 bytes: two full buffers written
  EXPECT_EQ(ReadBytes(dir / "OUT.TXT").size(), 256u);
  // One byte, the LF, was left in the 128-byte buffer; b, CR and LF make it four, so nothing is
  // written until the close brings the file to 260 bytes.
  WriteLine(file, "b");
  EXPECT_EQ(ReadBytes(dir / "OUT.TXT").size(), 256u);
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 0);
  EXPECT_EQ(ReadBytes(dir / "OUT.TXT"), std::string(255, 'a') + "\r\nb\r\n");
}

TEST(TextFileTest, CreateNewCutsAnExistingFileAndAReadOnlyOneStillOpensForReading) {
  TempDir dir;
  InDirectory in(dir.path());
  WriteBytes(dir / "A.TXT", "old text\r\n");
  TextFile file = MakeTextFile("a.txt");
  CreateNew(file);
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 0);
  EXPECT_EQ(ReadBytes(dir / "A.TXT"), "");

  WriteBytes(dir / "R.TXT", "line\r\n");
  testing::MakeReadOnly(dir / "R.TXT");
  TextFile readOnly = MakeTextFile("R.TXT");
  OpenExisting(readOnly);
  EXPECT_EQ(ReadLine(readOnly), "line");
  EXPECT_EQ(TakeFailureCode(), 0);
  // The file is still open for reading here; the refused create must leave its content alone.
  CreateNew(readOnly);
  EXPECT_EQ(TakeFailureCode(), 5);
  EXPECT_EQ(ReadBytes(dir / "R.TXT"), "line\r\n");
}

TEST(TextFileTest, MisuseGivesItsCodeAndPendingCodesStopEverything) {
  TempDir dir;
  InDirectory in(dir.path());
  TextFile never;
  OpenExisting(never);
  EXPECT_EQ(TakeFailureCode(), 102);
  // A text file that isn't open gives 103 for a close, 104 for a reading call and 105 for a
  // writing one.
  TextFile file = MakeTextFile("T.TXT");
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 103);
  EXPECT_FALSE(AtEnd(file));
  EXPECT_EQ(TakeFailureCode(), 104);
  WriteLine(file, "x");
  EXPECT_EQ(TakeFailureCode(), 105);

  CreateNew(file);
  WriteLine(file, "kept");
  ReadLine(file);  // 104 is now pending
  WriteLine(file, "dropped");
  CloseFile(file);  // does nothing either
  // Taking 104 clears it, so the next close really runs and writes out the buffered "kept";
  // "dropped" never entered the buffer.
  EXPECT_EQ(TakeFailureCode(), 104);
  CloseFile(file);
  EXPECT_EQ(TakeFailureCode(), 0);
  EXPECT_EQ(ReadBytes(dir / "T.TXT"), "kept\r\n");
}

}  // namespace
}  // namespace zelq
