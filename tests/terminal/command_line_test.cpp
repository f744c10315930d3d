// The program started from a shell on a terminal as scripts and operators
// start it: an answer piped in is read from the pipe, not waited for at the
// keyboard; an argument is answered with the help or a usage error, never
// with the upgrade.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "terminal/program_run.hpp"
#include "testing/game_tree.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using testing::Files;
using testing::TerminalOptions;
using testing::TerminalRun;

struct Game {
  testing::TempDir dir;
  fs::path program = dir / "zelq-upgrade";
  Files before;

  Game() {
    if (!testing::MakeSampleTree(dir.path(), {"--nodes", "0-1"}))
      throw std::runtime_error("make-sample-tree failed");
    before = testing::FilesBelow(dir.path());
    fs::copy_file(ZELQ_UPGRADE_BINARY, program);
  }
};

// Standard input that is not the terminal gives the answer, whatever else
// is attached: the terminal is left as it stands, and the end of that input
// at the question is the break.
TEST(OnATerminal, AnAnswerOnStandardInputIsReadFromIt) {
  const struct {
    const char* shell;  // runs the program as "$0"
    int status;
    std::string ending;  // of what reaches the terminal
    bool upgrades;
  } cases[] = {
      {"printf y | exec \"$0\"", 0, "All done!\r\r\n\r\r\n", true},
      {"printf n | exec \"$0\"", 0, "before running ZELQ 1.5\r\r\n\r\r\n", false},
      {"exec \"$0\" </dev/null", 255, "[Y/N] ^C\r\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shell);
    Game game;
    TerminalOptions options;
    options.directory = game.dir.path();
    options.command = {"/bin/sh", "-c", c.shell, game.program.string()};
    TerminalRun run(options);
    EXPECT_EQ(run.Finish(), c.status);
    EXPECT_TRUE(run.sent().ends_with(c.ending)) << ::testing::PrintToString(run.sent());
    EXPECT_EQ(run.sent().find('\x1b'), std::string::npos) << "no cursor question and no moves";
    EXPECT_TRUE(testing::SameModes(run.Modes(), run.modesBefore()));
    testing::ExpectFiles(testing::FilesBelow(game.dir.path()),
                         c.upgrades ? testing::Upgraded(game.dir.path(), game.before, {0, 1})
                                    : game.before);
  }
}

// A Y typed at once finds no question: the help or the usage error has ended
// the program, the tree untouched.
TEST(OnATerminal, AnArgumentIsAnsweredNotTakenForTheUpgrade) {
  const std::string usage = "usage: ./zelq-upgrade";
  const std::string refused =
      "zelq-upgrade: takes no arguments but --help or --version, alone (try --help)";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string shown;  // a line on the terminal
  } cases[] = {
      {{"--help"}, 0, usage},
      {{"-h"}, 0, usage},
      {{"/?"}, 0, usage},
      {{"--bogus"}, 2, refused},
      {{"--help", "extra"}, 2, refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    Game game;
    TerminalOptions options;
    options.directory = game.dir.path();
    options.command = {game.program.string()};
    options.command.insert(options.command.end(), c.arguments.begin(), c.arguments.end());
    TerminalRun run(options);
    run.Type("y");
    EXPECT_EQ(run.Finish(), c.status);
    // The terminal echoes the key, where it comes before the text.
    EXPECT_NE(run.sent().find(c.shown + "\r\n"), std::string::npos) << run.sent();
    EXPECT_EQ(run.sent().find("[Y/N]"), std::string::npos);
    testing::ExpectFiles(testing::FilesBelow(game.dir.path()), game.before);
  }
}

}  // namespace
}  // namespace zelq
