// The dialogue as the operator meets it: the real program on a terminal of
// 80 by 25, keys typed, the screen read back after each step.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "terminal/program_run.hpp"
#include "testing/failure_message.hpp"
#include "testing/strace.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

using testing::Emulator;
using testing::Position;
using testing::TerminalOptions;
using testing::TerminalRun;

const std::string kBanner1 = "  This program is going to attempt to update your ZELQ 1.0+ files";
const std::string kBanner2 = "  to ZELQ 1.5 files.  Please make backups of all your files";
const std::string kBanner3 = "  in case this program goes haywire.";
// The screen cuts trailing blanks: the prompt's own space shows in the cursor
// standing in column 48.
const std::string kPromptShown = "  Do you wish to update your files now?  [Y/N]";
// Misspelt as the program has always shown it.
const std::string kRefusal = "  Please run this progam again before running ZELQ 1.5";
const std::string kHeading = "  Updating files now...";

const std::string kShiftF6 = "\x1b[17;2~";
const std::string kAlt2 = "\x1b" "2";
const std::string kAltF7 = "\x1b[18;3~";

// As the screen reads back: without trailing blanks.
std::string Shown(std::string text) { return text.erase(text.find_last_not_of(' ') + 1); }

bool ShowsQuestion(const Emulator& screen) {
  return screen.Cursor() == Position{48, 6} && screen.Row(6) == kPromptShown;
}

void ExpectQuestionRows(const Emulator& screen) {
  EXPECT_EQ(screen.Row(1), "");
  EXPECT_EQ(screen.Row(2), kBanner1);
  EXPECT_EQ(screen.Row(3), kBanner2);
  EXPECT_EQ(screen.Row(4), kBanner3);
  EXPECT_EQ(screen.Row(5), "");
  EXPECT_EQ(screen.Row(6), kPromptShown);
}

void ExpectEmptyFrom(const Emulator& screen, int first) {
  for (int row = first; row <= 25; ++row) EXPECT_EQ(screen.Row(row), "") << "row " << row;
}

bool ShowsRefusal(const Emulator& screen) {
  return screen.Cursor() == Position{1, 9} && screen.Row(7) == kRefusal;
}

bool ShowsEndOfUpdate(const Emulator& screen) {
  return screen.Cursor() == Position{1, 6} && screen.Row(4) == "All done!";
}

void ExpectRefusal(const Emulator& screen) {
  ExpectQuestionRows(screen);
  EXPECT_EQ(screen.Row(7), kRefusal);
  ExpectEmptyFrom(screen, 8);
  EXPECT_EQ(screen.Cursor(), (Position{1, 9}));
}

void ExpectUpdate(const Emulator& screen) {
  EXPECT_EQ(screen.Row(1), "");
  EXPECT_EQ(screen.Row(2), "");
  EXPECT_EQ(screen.Row(3).substr(0, 25), kHeading + "  ");
  EXPECT_EQ(screen.Row(4), "All done!");
  ExpectEmptyFrom(screen, 5);
  EXPECT_EQ(screen.Cursor(), (Position{1, 6}));
}

class Dialogue : public ::testing::Test {
 protected:
  TerminalOptions Options() {
    TerminalOptions options;
    options.directory = directory.path();
    return options;
  }

  // The program's end: its status, and the terminal's settings as before.
  void ExpectEnd(TerminalRun& run, int status) {
    EXPECT_EQ(run.Finish(), status);
    EXPECT_TRUE(testing::SameModes(run.Modes(), run.modesBefore()));
  }

  testing::TempDir directory;
};

TEST_F(Dialogue, ClearsTheScreenAndAsks) {
  TerminalRun run(Options());
  ASSERT_TRUE(run.WaitFor(ShowsQuestion));
  ExpectQuestionRows(run.screen());
  ExpectEmptyFrom(run.screen(), 7);
  run.Type("n");
  ASSERT_TRUE(run.WaitFor(ShowsRefusal));
  ExpectEnd(run, 0);
}

// Ignored keys, each once, then a key that answers: the answer must be that
// last key's, and nothing may show on the prompt's row. Ending once with Y
// and once with N catches an ignored key taken for either.
const std::string kIgnored =
    "\r \x03\x1a" "7"                  // Enter, space, Ctrl-C, Ctrl-Z, a digit
    "\x1bOP" "\x1b[A" "\x1b[17~"       // F1, Up, F6 (its scan code is '@')
    "\x1by"                            // Alt+Y: the code of its key, not of Y
    "\xc3\xa4\xc3\xbf"                 // a-umlaut, y-diaeresis: 0x84, 0x98
    "\x1b";                            // Escape

TEST_F(Dialogue, AnswersWithYOrNInAnyFormAndIgnoresEveryOtherKey) {
  const struct {
    const char* name;
    std::string keys;
    char answer;
  } cases[] = {
      {"y", "y", 'Y'},
      {"Y", "Y", 'Y'},
      {"n", "n", 'N'},
      {"N", "N", 'N'},
      {"Shift+F6 gives the code of Y", kShiftF6, 'Y'},
      {"Alt+2 gives the code of y", kAlt2, 'Y'},
      {"Alt+F7 gives the code of n", kAltF7, 'N'},
      {"every other key ignored, then Shift+F6", kIgnored + kShiftF6, 'Y'},
      {"every other key ignored, then Alt+F7", kIgnored + kAltF7, 'N'},
  };
  for (const auto& [name, keys, answer] : cases) {
    SCOPED_TRACE(name);
    TerminalRun run(Options());
    ASSERT_TRUE(run.WaitFor(ShowsQuestion));
    run.Type(keys);
    if (answer == 'N') {
      ASSERT_TRUE(run.WaitFor(ShowsRefusal));
      ExpectRefusal(run.screen());
    } else {
      ASSERT_TRUE(run.WaitFor(ShowsEndOfUpdate));
      ExpectUpdate(run.screen());
    }
    ExpectEnd(run, 0);
  }
}

TEST_F(Dialogue, KeysTypedAheadOfTheCursorAnswerCountInTheirOrder) {
  TerminalOptions options = Options();
  options.typedBeforeAnswer = "x\x1b[Any";
  TerminalRun run(options);
  ASSERT_TRUE(run.WaitFor(ShowsRefusal));
  ExpectRefusal(run.screen());
  ExpectEnd(run, 0);
}

TEST_F(Dialogue, StartsOnATerminalThatDoesNotAnswer) {
  TerminalOptions options = Options();
  options.answersCursorQuestion = false;
  TerminalRun run(options);
  ASSERT_TRUE(run.WaitFor(ShowsQuestion));
  ExpectQuestionRows(run.screen());
  run.Type("n");
  ASSERT_TRUE(run.WaitFor(ShowsRefusal));
  ExpectEnd(run, 0);
}

TEST_F(Dialogue, BreakAtThePromptShowsCaretC) {
  const struct {
    const char* name;
    std::string keys;
    int signal;
  } cases[] = {
      {"Ctrl-\\", "\x1c", 0},
      {"Ctrl-\\ before an answer typed ahead", "\x1cn", 0},
      {"SIGINT", "", SIGINT},
  };
  for (const auto& [name, keys, signal] : cases) {
    SCOPED_TRACE(name);
    TerminalRun run(Options());
    ASSERT_TRUE(run.WaitFor(ShowsQuestion));
    if (signal != 0) run.Signal(signal);
    run.Type(keys);
    ASSERT_TRUE(run.WaitForCursor({1, 7}));
    ExpectEnd(run, 255);
    EXPECT_EQ(run.screen().Row(4), kBanner3);
    EXPECT_EQ(run.screen().Row(6), kPromptShown + " ^C");  // in columns 48 and 49
    ExpectEmptyFrom(run.screen(), 7);
    EXPECT_EQ(run.screen().Cursor(), (Position{1, 7}));
  }
}

// Ctrl-\ while the passes run, with no key read to come: the break is acted
// on at the next spinner frame. strace slows the existence tests down so
// that the key arrives in the middle of the passes.
TEST_F(Dialogue, BreakDuringThePassesStopsAfterTheNextFrame) {
  if (testing::StracePath().empty()) GTEST_SKIP() << "strace is not installed";
  TerminalOptions options = Options();
  const std::filesystem::path program = options.directory / "zelq-upgrade";
  std::filesystem::copy_file(ZELQ_UPGRADE_BINARY, program);  // its own program directory
  options.command = testing::UnderStrace(
      {"-qq", "-o", "/dev/null", "-e", "inject=newfstatat:delay_enter=20000"}, {program.string()});
  TerminalRun run(options);
  ASSERT_TRUE(run.WaitFor(ShowsQuestion));
  run.Type("y");
  ASSERT_TRUE(run.WaitFor([](const Emulator& screen) {
    return screen.Row(3).starts_with(kHeading) && screen.Cursor() == Position{27, 3};
  }));
  run.Type("\x1c");
  ASSERT_TRUE(run.WaitForCursor({1, 4}));
  ExpectEnd(run, 255);
  const Emulator& screen = run.screen();
  EXPECT_EQ(screen.Row(3).substr(0, 25), kHeading + "  ");
  EXPECT_NE(std::u32string(U"\u2591\u2592\u2593").find(screen.Cell(26, 3)), std::u32string::npos);
  EXPECT_EQ(screen.Cell(27, 3), U'^');
  EXPECT_EQ(screen.Cell(28, 3), U'C');
  ExpectEmptyFrom(screen, 4);
}

// A node whose configuration file is empty stops the first pass with a read
// past the end; the message follows the spinner on the terminal.
TEST_F(Dialogue, FailureStopGivesTheTerminalBack) {
  std::filesystem::create_directory(directory / "Quor0");
  testing::WriteBytes(directory / "Quor0" / "Quorvex.cfg", "");
  TerminalRun run(Options());
  ASSERT_TRUE(run.WaitFor(ShowsQuestion));
  run.Type("y");
  ASSERT_TRUE(run.WaitForCursor({1, 4}));
  ExpectEnd(run, 100);
  EXPECT_EQ(run.screen().Row(3).substr(0, 25), kHeading + "  ");
  // After the heading, two blanks and a frame of three bytes in UTF-8.
  EXPECT_TRUE(testing::IsFailureText(run.screen().Row(3).substr(28), 100)) << run.screen().Row(3);
}

// The window is the terminal's own size: texts wrap at its width and the
// screen scrolls at its height.
TEST_F(Dialogue, FollowsTheSizeOfTheTerminal) {
  {
    TerminalOptions options = Options();
    options.columns = 50;
    TerminalRun run(options);
    ASSERT_TRUE(run.WaitForCursor({48, 8}));
    const Emulator& screen = run.screen();
    EXPECT_EQ(screen.Row(2), Shown(kBanner1.substr(0, 50)));
    EXPECT_EQ(screen.Row(3), kBanner1.substr(50));
    EXPECT_EQ(screen.Row(4), Shown(kBanner2.substr(0, 50)));
    EXPECT_EQ(screen.Row(5), kBanner2.substr(50));
    EXPECT_EQ(screen.Row(6), kBanner3);
    EXPECT_EQ(screen.Row(8), kPromptShown);
    run.Type("n");
    ASSERT_TRUE(run.WaitForCursor({1, 12}));
    EXPECT_EQ(screen.Row(9), Shown(kRefusal.substr(0, 50)));
    EXPECT_EQ(screen.Row(10), kRefusal.substr(50));
    ExpectEnd(run, 0);
  }
  {
    TerminalOptions options = Options();
    options.rows = 5;
    TerminalRun run(options);
    ASSERT_TRUE(run.WaitForCursor({48, 5}));
    const Emulator& screen = run.screen();
    EXPECT_EQ(screen.Row(1), kBanner1);
    EXPECT_EQ(screen.Row(3), kBanner3);
    EXPECT_EQ(screen.Row(4), "");
    EXPECT_EQ(screen.Row(5), kPromptShown);
    run.Type("n");
    ASSERT_TRUE(run.WaitFor([](const Emulator& s) { return s.Row(3) == kRefusal; }));
    ExpectEnd(run, 0);
    EXPECT_EQ(screen.Row(1), "");
    EXPECT_EQ(screen.Row(2), kPromptShown);
    EXPECT_EQ(screen.Row(4), "");
    EXPECT_EQ(screen.Cursor(), (Position{1, 5}));
  }
}

TEST_F(Dialogue, TerminateAndHangupEndAtOnceWithoutAWord) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TerminalRun run(Options());
    ASSERT_TRUE(run.WaitFor(ShowsQuestion));
    run.Signal(signal);
    ExpectEnd(run, 255);
    ExpectQuestionRows(run.screen());
    ExpectEmptyFrom(run.screen(), 7);
    EXPECT_EQ(run.screen().Cursor(), (Position{48, 6}));
  }
}

TEST_F(Dialogue, ACrashGivesTheTerminalBack) {
  for (int signal : {SIGABRT, SIGSEGV, SIGQUIT}) {
    SCOPED_TRACE(signal);
    TerminalRun run(Options());
    ASSERT_TRUE(run.WaitFor(ShowsQuestion));
    run.Signal(signal);
    ExpectEnd(run, 128 + signal);
  }
}

TEST_F(Dialogue, StaysOnTheTerminalWhenOutputGoesToAFile) {
  TerminalOptions options = Options();
  options.standardOutput = directory / "out.txt";
  TerminalRun run(options);
  ASSERT_TRUE(run.WaitFor(ShowsQuestion));
  run.Type("N");
  ASSERT_TRUE(run.WaitFor(ShowsRefusal));
  ExpectRefusal(run.screen());
  ExpectEnd(run, 0);
  EXPECT_EQ(testing::ReadBytes(directory / "out.txt"), "");
}

}  // namespace
}  // namespace zelq
