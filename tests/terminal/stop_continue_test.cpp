// Stopped from outside and continued, as a shell's job: the program gives the
// terminal back while it stands still and takes it again when it goes on, so
// that a key answers without Enter, a break still works, and the text goes on
// where the program's cursor stood.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "terminal/program_run.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

using testing::Emulator;
using testing::Position;
using testing::TerminalRun;

bool ShowsQuestion(const Emulator& screen) { return screen.Cursor() == Position{48, 6}; }

TEST(StopAndContinue, TakesTheTerminalAgainBeforeTheNextKey) {
  const struct {
    const char* name;
    int stop;
    std::string key;
    Position end;
    int status;
  } cases[] = {
      {"SIGTSTP, then N", SIGTSTP, "n", {1, 9}, 0},
      {"SIGSTOP, then N", SIGSTOP, "n", {1, 9}, 0},
      {"SIGTSTP, then Ctrl-\\", SIGTSTP, "\x1c", {1, 7}, 255},
      {"SIGSTOP, then Ctrl-\\", SIGSTOP, "\x1c", {1, 7}, 255},
  };
  for (const auto& [name, stop, key, end, status] : cases) {
    SCOPED_TRACE(name);
    testing::TempDir directory;
    testing::TerminalOptions options;
    options.directory = directory.path();
    options.asJob = true;
    TerminalRun run(options);
    ASSERT_TRUE(run.WaitFor(ShowsQuestion));
    run.Signal(stop);
    ASSERT_TRUE(run.WaitForStop());
    // SIGSTOP cannot be caught; SIGTSTP gives the terminal's settings back.
    if (stop == SIGTSTP) {
      EXPECT_TRUE(testing::SameModes(run.Modes(), run.modesBefore()));
    }
    // The shell takes its line mode back whenever a job stops, and says so
    // on the terminal; continued, the program writes where it stood.
    run.SetModes(run.modesBefore());
    run.Print("\r\n[1]+  Stopped  ./zelq-upgrade\r\n$ fg\r\n./zelq-upgrade\r\n");
    run.Signal(SIGCONT);
    // A key typed before that would meet the shell's settings, not the program's.
    ASSERT_TRUE(run.WaitFor([&](const Emulator&) { return !testing::SameModes(run.Modes(), run.modesBefore()); }));
    run.Type(key);
    ASSERT_TRUE(run.WaitForCursor(end));
    EXPECT_EQ(run.Finish(), status);
    EXPECT_TRUE(testing::SameModes(run.Modes(), run.modesBefore()));
    EXPECT_EQ(run.screen().Row(6).substr(0, 46), "  Do you wish to update your files now?  [Y/N]");
    if (status == 0) {
      EXPECT_EQ(run.screen().Row(7), "  Please run this progam again before running ZELQ 1.5");
    }
    if (status == 255) {
      EXPECT_EQ(run.screen().Row(6).substr(46), " ^C");
    }
  }
}

}  // namespace
}  // namespace zelq
