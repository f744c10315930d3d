// A POSIX host's FIFOs are no files: opening one would block.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/fileio.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

using testing::InDirectory;
using testing::TempDir;

TEST(FifoTest, FifosAreNeverOpened) {
  TempDir dir;
  InDirectory in(dir.path());
  ASSERT_EQ(mkfifo((dir / "PIPE.QVX").c_str(), 0666), 0);
  RecordFile file = MakeRecordFile("pipe.qvx");
  OpenExisting(file, 1);  // would block forever if it were opened
  EXPECT_EQ(TakeFailureCode(), 5);
  TextFile text = MakeTextFile("PIPE.QVX");
  OpenExisting(text);
  EXPECT_EQ(TakeFailureCode(), 5);
}

}  // namespace
}  // namespace zelq
