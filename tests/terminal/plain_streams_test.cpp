// Without a controlling terminal, as in a script: keys from standard input,
// text to standard output as it is.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "terminal/program_run.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

using testing::PlainRun;

const std::string kQuestion =
    "\r\n"
    "  This program is going to attempt to update your ZELQ 1.0+ files\r\n"
    "  to ZELQ 1.5 files.  Please make backups of all your files\r\n"
    "  in case this program goes haywire.\r\n"
    "\r\n"
    "  Do you wish to update your files now?  [Y/N] ";

TEST(WithoutTerminal, PipedNRefuses) {
  testing::TempDir directory;
  PlainRun run(directory.path());
  run.Feed("n");
  run.CloseInput();
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(run.output(),
            kQuestion + "\r\n  Please run this progam again before running ZELQ 1.5\r\n\r\n");
}

TEST(WithoutTerminal, PipedYUpdates) {
  testing::TempDir directory;
  PlainRun run(directory.path());
  run.Feed("y");
  run.CloseInput();
  EXPECT_EQ(run.Finish(), 0);
  const std::string heading = "\r\n\r\n  Updating files now...";
  ASSERT_EQ(run.output().substr(0, kQuestion.size() + heading.size()), kQuestion + heading);
  // The spinner's shade blocks arrive as UTF-8 glyphs.
  EXPECT_NE(run.output().find("\u2591"), std::string::npos);
  EXPECT_TRUE(run.output().ends_with("\r\nAll done!\r\n\r\n"));
}

TEST(WithoutTerminal, EndOfInputIsABreak) {
  for (std::string input : {"", "x\r"}) {
    SCOPED_TRACE(input);
    testing::TempDir directory;
    PlainRun run(directory.path());
    run.Feed(input);
    run.CloseInput();
    EXPECT_EQ(run.Finish(), 255);
    EXPECT_EQ(run.output(), kQuestion + "^C\r\n");
  }
}

TEST(WithoutTerminal, SigintEndsTheWaitForAKey) {
  testing::TempDir directory;
  PlainRun run(directory.path());
  ASSERT_TRUE(run.WaitForOutput("[Y/N] "));
  run.Signal(SIGINT);
  EXPECT_EQ(run.Finish(), 255);
  EXPECT_EQ(run.output(), kQuestion + "^C\r\n");
}

}  // namespace
}  // namespace zelq
