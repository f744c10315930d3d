// The Windows build's console under Wine, on a real pseudo-terminal whose
// screen a terminal emulator shows: the same dialogue, keys, spinner, break
// and failure stop as the Linux build's, screen for screen. Built with the
// Linux programs; the Windows build's tests run it, with the .exe to try and
// the Wine to run it in the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "terminal/program_run.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using testing::Emulator;
using testing::Environment;
using testing::Position;
using testing::TerminalOptions;
using testing::TerminalRun;

struct Screen {
  std::vector<std::string> rows;
  Position cursor;
  bool operator==(const Screen&) const = default;
};

Screen Look(const Emulator& emulator, int rows) {
  Screen screen;
  for (int row = 1; row <= rows; ++row) screen.rows.push_back(emulator.Row(row));
  screen.cursor = emulator.Cursor();
  return screen;
}

std::string Show(const Screen& screen) {
  std::string text;
  for (std::size_t row = 0; row < screen.rows.size(); ++row) {
    text += std::to_string(row + 1) + ": " + screen.rows[row] + "\n";
  }
  return text + "cursor " + std::to_string(screen.cursor.column) + ", " + std::to_string(screen.cursor.row);
}

// The prompt's last column and the cursor after it, wherever they stand.
bool ShowsQuestion(const Emulator& screen) {
  Position at = screen.Cursor();
  return at.column > 1 && screen.Row(at.row).ends_with("[Y/N]");
}

// What one build shows: at the question, and after the keys at its end.
struct Seen {
  Screen question;
  Screen end;
  testing::Status status = -1;
};

// A game directory made by `make`, the program copied in, and `keys` typed at
// the question; the run is over when `done` holds.
Seen RunIn(const fs::path& game, const fs::path& program, bool underWine, const std::string& keys,
          const std::function<bool(const Emulator&)>& done, Position size = {80, 25}) {
  fs::path copied = game / program.filename();
  fs::copy_file(program, copied, fs::copy_options::overwrite_existing);
  TerminalOptions options;
  options.directory = game;
  options.columns = size.column;
  options.rows = size.row;
  options.command = {copied.string()};
  if (underWine) options.command = {Environment("ZELQ_WINE"), copied.filename().string()};
  TerminalRun terminal(options);
  Seen run;
  EXPECT_TRUE(terminal.WaitFor(ShowsQuestion)) << Show(Look(terminal.screen(), size.row));
  run.question = Look(terminal.screen(), size.row);
  // Wine's console takes the terminal's echo away only when it first reads;
  // a key typed before would be echoed by the terminal itself.
  EXPECT_TRUE(terminal.WaitFor([&](const Emulator&) { return (terminal.Modes().c_lflag & ECHO) == 0; }));
  terminal.Type(keys);
  EXPECT_TRUE(terminal.WaitFor(done)) << Show(Look(terminal.screen(), size.row));
  run.status = terminal.Finish();
  run.end = Look(terminal.screen(), size.row);
  fs::remove(copied);
  return run;
}

bool Refused(const Emulator& screen) {
  return screen.Cursor() == Position{1, 9} && screen.Row(7).starts_with("  Please run");
}
bool AllDone(const Emulator& screen) {
  return screen.Cursor() == Position{1, 6} && screen.Row(4) == "All done!";
}
bool LineAfterRow(int row, const Emulator& screen) { return screen.Cursor() == Position{1, row + 1}; }

struct Case {
  const char* name;
  std::string keys;  // as the terminal sends them
  std::function<bool(const Emulator&)> done;
  testing::Status status;
  std::function<void(const fs::path&)> make;  // the game tree, when there is one
};

void SampleTree(const fs::path& game) {
  ASSERT_EQ(testing::RunProgram({ZELQ_SAMPLE_TREE, "--nodes", "0-3,7", game.string()}, game).status, 0);
}

// A configuration file of no record: the first pass stops with a read past its end.
void EmptyConfiguration(const fs::path& game) {
  fs::create_directory(game / "Quor0");
  testing::WriteBytes(game / "Quor0" / "Quorvex.cfg", "");
}

// The .exe to try and the Wine to run it in, from the environment.
class WineConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(windowsProgram)) << "ZELQ_WINDOWS_UPGRADE: " << windowsProgram;
    ASSERT_TRUE(fs::is_regular_file(Environment("ZELQ_WINE")));
  }
  const fs::path windowsProgram = Environment("ZELQ_WINDOWS_UPGRADE");
};

TEST_F(WineConsole, ShowsWhatTheLinuxBuildShows) {
  auto refused = Refused;
  auto allDone = AllDone;
  auto stopAfterFrame = [](const Emulator& s) { return LineAfterRow(3, s); };
  const Case cases[] = {
      {"n", "n", refused, 0, {}},
      {"N", "N", refused, 0, {}},
      {"y on an empty directory", "y", allDone, 0, {}},
      {"Y on a sample tree", "Y", allDone, 0, SampleTree},
      {"Alt+F7 gives the code of n", "\x1b[18;3~", refused, 0, {}},
      {"Shift+F6 gives the code of Y", "\x1b[17;2~", allDone, 0, {}},
      {"Alt+2 gives the code of y", "\x1b" "2", allDone, 0, {}},
      {"ignored keys, then n", "\r 7\x1bOP\x1b[A\x1b[17~\x1by\xc3\xa4n", refused, 0, {}},
      {"failure stop", "y", stopAfterFrame, 100, EmptyConfiguration},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    fs::path pristine = temp / "pristine";
    fs::path game = temp / "GAME";
    fs::create_directories(game);
    if (c.make) c.make(game);
    fs::rename(game, pristine);
    fs::copy(pristine, game, fs::copy_options::recursive);
    Seen linux = RunIn(game, ZELQ_UPGRADE_BINARY, false, c.keys, c.done);
    fs::remove_all(game);
    fs::copy(pristine, game, fs::copy_options::recursive);
    Seen windows = RunIn(game, windowsProgram, true, c.keys, c.done);
    EXPECT_EQ(windows.status, c.status);
    EXPECT_EQ(linux.status, c.status);
    EXPECT_TRUE(windows.question == linux.question) << Show(windows.question) << "\n\n" << Show(linux.question);
    EXPECT_TRUE(windows.end == linux.end) << Show(windows.end) << "\n\n" << Show(linux.end);
  }
}

// Ctrl-C reaches the program as Wine's break event: the break stop, as
// Ctrl-\ on the Linux build.
TEST_F(WineConsole, BreakAtThePrompt) {
  testing::TempDir temp;
  auto breakAtPrompt = [](const Emulator& s) { return LineAfterRow(6, s); };
  Seen linux = RunIn(temp.path(), ZELQ_UPGRADE_BINARY, false, "\x1c", breakAtPrompt);
  Seen windows = RunIn(temp.path(), windowsProgram, true, "\x03", breakAtPrompt);
  EXPECT_EQ(linux.status, 255);
  EXPECT_EQ(windows.status, 255);
  EXPECT_EQ(windows.end.rows[5].substr(46), " ^C");
  EXPECT_TRUE(windows.end == linux.end) << Show(windows.end) << "\n\n" << Show(linux.end);
}

// The window is the console's: texts wrap at its width and scroll at its
// height as on the Linux build's terminal of that size.
TEST_F(WineConsole, FollowsTheSizeOfTheWindow) {
  for (Position size : {Position{50, 25}, Position{80, 5}}) {
    SCOPED_TRACE(std::to_string(size.column) + " by " + std::to_string(size.row));
    testing::TempDir temp;
    auto refused = [](const Emulator& s) { return s.Row(s.Cursor().row - 1) == "" && s.Cursor().column == 1; };
    Seen linux = RunIn(temp.path(), ZELQ_UPGRADE_BINARY, false, "n", refused, size);
    Seen windows = RunIn(temp.path(), windowsProgram, true, "n", refused, size);
    EXPECT_EQ(windows.status, 0);
    EXPECT_TRUE(windows.question == linux.question) << Show(windows.question) << "\n\n" << Show(linux.question);
    EXPECT_TRUE(windows.end == linux.end) << Show(windows.end) << "\n\n" << Show(linux.end);
  }
}

// A standard input that is not the console gives the answer, with the
// console attached all the same: the upgrade goes through, as on Linux.
TEST_F(WineConsole, AnAnswerOnStandardInputIsReadFromIt) {
  testing::TempDir temp;
  const fs::path game = temp / "GAME";
  fs::create_directories(game);
  SampleTree(game);
  const testing::Files before = testing::FilesBelow(game);
  fs::copy_file(windowsProgram, game / windowsProgram.filename());
  TerminalOptions options;
  options.directory = game;
  options.command = {"/bin/sh", "-c", "printf y | exec \"$0\" \"$1\"", Environment("ZELQ_WINE"),
                     windowsProgram.filename().string()};
  TerminalRun terminal(options);
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_NE(terminal.sent().find("All done!"), std::string::npos) << terminal.sent();
  fs::remove(game / windowsProgram.filename());
  testing::ExpectFiles(testing::FilesBelow(game), testing::Upgraded(game, before, {0, 1, 2, 3, 7}));
}

// The spinner's last frame, the medium shade, stands in column 26 of row 3.
TEST_F(WineConsole, SpinnerInColumn26OfRow3) {
  testing::TempDir temp;
  Seen windows = RunIn(temp.path(), windowsProgram, true, "y", AllDone);
  EXPECT_EQ(windows.end.rows[2], "  Updating files now...  \u2592");
}

}  // namespace
}  // namespace zelq
