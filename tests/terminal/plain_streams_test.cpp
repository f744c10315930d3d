// Without a controlling terminal, as in a script, or on one that cannot
// place a cursor: keys from standard input, text to standard output as it is.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "terminal/program_run.hpp"
#include "testing/game_tree.hpp"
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

// Descriptors 0 to 2 closed at the start stand on the null device: a closed
// input is the end of input, a break at the question, rather than a wait
// for ever on whatever took descriptor 0; closed outputs change nothing of
// the run.
TEST(WithoutTerminal, ClosedStandardDescriptorsStandOnTheNullDevice) {
  const struct {
    const char* redirections;
    std::string input;
    int status;
    std::string output;
  } cases[] = {
      {"<&-", "", 255, kQuestion + "^C\r\n"},
      {"<&- >&- 2>&-", "", 255, ""},
      {">&- 2>&-", "y", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirections);
    testing::TempDir game;
    ASSERT_TRUE(testing::MakeSampleTree(game.path(), {"--nodes", "0-1"}));
    const testing::Files before = testing::FilesBelow(game.path());
    std::filesystem::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
    const testing::Ended run = testing::RunProgram(
        {"/bin/sh", "-c", std::string("exec \"$0\" ") + c.redirections,
         (game / "zelq-upgrade").string()},
        game.path(), c.input);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
    testing::ExpectFiles(testing::FilesBelow(game.path()),
                         c.status == 0 ? testing::Upgraded(game.path(), before, {0, 1}) : before);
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

// TERM=dumb or none (an editor's shell, a serial console): the plain streams
// on the terminal as it stands, with its own line editing and echo, so an
// answer is a line; its interrupt, quit and end-of-file keys are the break.
TEST(TerminalThatCannotPlaceACursor, PlainDialogue) {
  struct Case {
    std::string term;
    std::string typed;
    int status;
    std::string ending;  // the output's end
  } cases[] = {
      {"dumb", "y\r", 0, "\r\r\nAll done!\r\r\n\r\r\n"},
      {"", "y\r", 0, "\r\r\nAll done!\r\r\n\r\r\n"},
      {"dumb", "n\r", 0, "  Please run this progam again before running ZELQ 1.5\r\r\n\r\r\n"},
      {"dumb", "\x03", 255, "^C\r\r\n"},
      {"dumb", "\x1c", 255, "^C\r\r\n"},
      {"", "\x04", 255, "^C\r\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("TERM=" + c.term + ", typed " + ::testing::PrintToString(c.typed));
    testing::TempDir game;
    ASSERT_TRUE(testing::MakeSampleTree(game.path(), {"--nodes", "0-1"}));
    std::filesystem::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
    testing::TerminalOptions options;
    options.directory = game.path();
    options.command = {(game / "zelq-upgrade").string()};
    options.term = c.term;
    testing::TerminalRun run(options);
    ASSERT_TRUE(run.WaitFor([](const testing::Emulator& screen) {
      return screen.Cursor() == testing::Position{48, 6};
    }));
    run.Type(c.typed);
    EXPECT_EQ(run.Finish(), c.status);
    // As written, but for the terminal's own CR before each LF.
    std::string question;
    for (char byte : kQuestion) question += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    EXPECT_TRUE(run.sent().starts_with(question)) << ::testing::PrintToString(run.sent());
    EXPECT_TRUE(run.sent().ends_with(c.ending)) << ::testing::PrintToString(run.sent());
    EXPECT_EQ(run.sent().find('\x1b'), std::string::npos) << "no cursor question and no moves";
    EXPECT_TRUE(testing::SameModes(run.Modes(), run.modesBefore()));
  }
}

}  // namespace
}  // namespace zelq
