// The failure stop: its message byte for byte, its status, and a location
// of its own for each check.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/fileio.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

using testing::RunInChild;

void FailOpen() {
  RecordFile file = MakeRecordFile("NO_SUCH.QVX");
  OpenExisting(file, 1);
}

TEST(FailureStopTest, MessageHasThreeDigitsAndALocation) {
  testing::TempDir dir;
  testing::InDirectory in(dir.path());
  auto site = [] {
    FailOpen();
    CheckIo();
  };
  auto first = RunInChild(site);
  auto again = RunInChild(site);
  auto elsewhere = RunInChild([] {
    FailOpen();
    CheckIo();  // a check site of its own
  });
  EXPECT_EQ(first.status, 2);
  EXPECT_TRUE(std::regex_match(first.output,
                               std::regex("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << first.output;
  EXPECT_EQ(again.output, first.output);
  EXPECT_NE(elsewhere.output, first.output);
  EXPECT_EQ(elsewhere.output.substr(0, 21), "Runtime error 002 at ");
}

TEST(FailureStopTest, CodesOfTwoAndThreeDigitsAndTheNormalEnd) {
  testing::TempDir dir;
  testing::InDirectory in(dir.path());
  testing::WriteBytes(dir / "SHORT.QVX", "ab");
  auto shortRead = RunInChild([] {
    RecordFile file = MakeRecordFile("SHORT.QVX");
    OpenExisting(file, 3);
    CheckIo();
    std::byte record[3];
    ReadRecord(file, record);
    CheckIo();
  });
  EXPECT_EQ(shortRead.status, 100);
  EXPECT_EQ(shortRead.output.substr(0, 21), "Runtime error 100 at ");
  auto normal = RunInChild([] {
    CheckIo();
    EndProgram(0);
  });
  EXPECT_EQ(normal.status, 0);
  EXPECT_EQ(normal.output, "");
}

}  // namespace
}  // namespace zelq
