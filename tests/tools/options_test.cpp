// The command lines of every program as a user types them: the exit status
// and the first line that each of the two output streams shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

struct Line {
  std::vector<std::string> arguments;
  int status;
  std::string output;  // its first line that is not blank; <dir> is the directory run in
  std::string errors;  // the same of standard error
};

std::string FirstLine(const std::string& text) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (line.ends_with('\r')) line.pop_back();
    if (line.find_first_not_of(' ') != std::string::npos || end == std::string::npos) return line;
    start = end + 1;
  }
}

std::string InDir(std::string text, const fs::path& dir) {
  for (std::size_t at; (at = text.find("<dir>")) != std::string::npos;)
    text.replace(at, 5, dir.string());
  return text;
}

// Each line in a directory of its own that `prepare` fills.
void RunTable(const std::string& program, const std::vector<Line>& table,
              void (*prepare)(const fs::path&), std::string_view input = "",
              bool leavesDirAlone = false) {
  for (const Line& line : table) {
    std::string shown = program;
    for (const std::string& argument : line.arguments) shown += " " + argument;
    SCOPED_TRACE(shown);
    TempDir dir;
    const fs::path cwd = fs::canonical(dir.path());
    prepare(cwd);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), line.arguments.begin(), line.arguments.end());
    const auto before = Snapshot(cwd);
    Answer answer = RunApart(argv, cwd, input);
    if (leavesDirAlone) {
      EXPECT_EQ(Snapshot(cwd), before);
    }
    EXPECT_EQ(answer.status, line.status);
    EXPECT_EQ(FirstLine(answer.output), InDir(line.output, cwd));
    EXPECT_EQ(FirstLine(answer.errors), InDir(line.errors, cwd));
  }
}

void MakeGame(const fs::path& dir) {
  ASSERT_EQ(RunProgram({ZELQ_SAMPLE_TREE, "--nodes", "0", dir.string()}, dir).status, 0);
}

void Nothing(const fs::path&) {}

const std::string kVersion = ZELQ_VERSION;

TEST(OptionsTest, Check) {
  const std::string hint = " (try --help)";
  RunTable(ZELQ_CHECK_BINARY,
           {
               {{}, 0, "Game directory     <dir>", ""},
               {{"-h"}, 0, "usage: zelq-check [--program=FILE] [--touched | --created] [--null]", ""},
               {{"--help"}, 0, "usage: zelq-check [--program=FILE] [--touched | --created] [--null]", ""},
               {{"--he"}, 0, "usage: zelq-check [--program=FILE] [--touched | --created] [--null]", ""},
               {{"--version"}, 0, "zelq-check (zelq-upgrade) " + kVersion, ""},
               {{"--touched"}, 0, "<dir>/Host/3rdparty.dat", ""},
               {{"--created", "--program=<dir>"}, 0, "<dir>/NewParty.qvx", ""},
               {{"--frob"}, 2, "", "zelq-check: unknown option --frob" + hint},
               {{"--frob=1"}, 2, "", "zelq-check: unknown option --frob" + hint},
               {{"-x"}, 2, "", "zelq-check: unknown option -x" + hint},
               {{"-hx"}, 0, "usage: zelq-check [--program=FILE] [--touched | --created] [--null]", ""},
               {{"-xh"}, 2, "", "zelq-check: unknown option -x" + hint},
               {{"--null=yes", "--touched"}, 2, "", "zelq-check: --null takes no value" + hint},
               {{"--version=2"}, 2, "", "zelq-check: --version takes no value" + hint},
               {{"--program"}, 2, "", "zelq-check: --program needs a value" + hint},
               {{"--touched", "--created"}, 2, "", "zelq-check: one list at a time: --touched or --created" + hint},
               {{"--null"}, 2, "", "zelq-check: --null goes with --touched or --created" + hint},
               {{"Quor0"}, 2, "", "zelq-check: unexpected argument Quor0" + hint},
               {{"--", "-h"}, 2, "", "zelq-check: unexpected argument -h" + hint},
               {{"--program=/no/such/dir/zelq-upgrade"}, 2, "",
                "zelq-check: no directory to hold /no/such/dir/zelq-upgrade" + hint},
           },
           MakeGame, "", true);
}

// --opt=value, --opt value and a shortened name are one option.
TEST(OptionsTest, CheckValueFormsAgree) {
  TempDir game;
  MakeGame(game.path());
  const std::string program = (fs::canonical(game.path()) / "Quor0").string();
  Answer apart = RunApart({ZELQ_CHECK_BINARY, "--program", program}, game.path());
  EXPECT_NE(apart.output.find("\nProgram file       " + program + "/zelq-upgrade (not there yet)\n"),
            std::string::npos)
      << apart.output;
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"--program=" + program}, {"--prog", program}, {"--pr=" + program}}) {
    std::vector<std::string> argv = {ZELQ_CHECK_BINARY};
    argv.insert(argv.end(), other.begin(), other.end());
    Answer same = RunApart(argv, game.path());
    EXPECT_EQ(same.status, apart.status);
    EXPECT_EQ(same.output, apart.output);
  }
}

void MakeRecordFiles(const fs::path& dir) {
  WriteBytes(dir / "Players.Qvx", std::string(325, 'P'));
  fs::create_directory(dir / "Quor0");
}

TEST(OptionsTest, Records) {
  const std::string hint = " (try --help)";
  const std::string shown = "Players.Qvx: 1.0 player records of 325 bytes, 1 of them";
  RunTable(ZELQ_RECORDS_BINARY,
           {
               {{"Players.Qvx"}, 0, shown, ""},
               {{"-h"}, 0, "usage: zelq-records [--layout=LAYOUT] FILE...", ""},
               {{"--help"}, 0, "usage: zelq-records [--layout=LAYOUT] FILE...", ""},
               {{"--version"}, 0, "zelq-records (zelq-upgrade) " + kVersion, ""},
               {{}, 2, "", "zelq-records: no FILE given" + hint},
               {{"--layout"}, 2, "", "zelq-records: --layout needs a value" + hint},
               {{"--layout=player-9", "Players.Qvx"}, 2, "", "zelq-records: no layout player-9" + hint},
               {{"Players.Qvx", "--layout", "config-1.0"}, 1,
                "Players.Qvx: 1.0 configuration records of 777 bytes, 0 of them, and a short tail of 325 bytes",
                ""},
               {{"--lay=player-1.0", "Players.Qvx"}, 0, shown, ""},
               {{"--frob", "Players.Qvx"}, 2, "", "zelq-records: unknown option --frob" + hint},
               {{"Players.Qvx", "Players.Qvx"}, 0, shown, ""},
               {{"Players.Qvx", "Missing.Qvx"}, 1, shown, "zelq-records: Missing.Qvx: file not found (2)"},
               {{"Quor0", "Players.Qvx"}, 1, shown, "zelq-records: Quor0: a directory, not a file"},
               {{"--", "-h"}, 1, "", "zelq-records: -h: file not found (2)"},
           },
           MakeRecordFiles, "", true);
}

TEST(OptionsTest, SampleTree) {
  const std::string hint = " (try --help)";
  const std::string usage = "usage: make-sample-tree [OPTION...] DIR";
  RunTable(ZELQ_SAMPLE_TREE,
           {
               {{"-h"}, 0, usage, ""},
               {{"--help"}, 0, usage, ""},
               {{"--version"}, 0, "make-sample-tree (zelq-upgrade) " + kVersion, ""},
               {{"tree"}, 0, "", ""},
               {{}, 2, "", "make-sample-tree: no DIR given" + hint},
               {{"one", "two"}, 2, "", "make-sample-tree: more than one DIR" + hint},
               {{"--nodes"}, 2, "", "make-sample-tree: --nodes needs a value" + hint},
               {{"--p", "3", "tree"}, 2, "", "make-sample-tree: ambiguous option --p" + hint},
               {{"--pl=2", "tree"}, 0, "", ""},
               {{"--colour", "tree"}, 2, "", "make-sample-tree: unknown option --colour" + hint},
               {{"--players=many", "tree"}, 2, "",
                "make-sample-tree: not a number from 0 to 1000000000: many"},
               {{"--nodes=300", "tree"}, 2, "", "make-sample-tree: not a number from 0 to 255: 300"},
           },
           Nothing);
}

// Where the options and operands land: no directory named after an option,
// the operand wherever it stands, and a name that looks like an option
// after "--".
TEST(OptionsTest, SampleTreeDirectories) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> made;  // what the directory holds afterwards
  } cases[] = {
      {{"-h"}, {}},
      {{"--nodes", "7", "tree"}, {"tree", "tree/Quor7"}},
      {{"tree", "--nodes=7"}, {"tree", "tree/Quor7"}},
      {{"--nodes=0", "--", "-h"}, {"-h", "-h/Quor0"}},
      {{"--nodes=0", "--", "--nodes=1"}, {"--nodes=1", "--nodes=1/Quor0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    TempDir dir;
    std::vector<std::string> argv = {ZELQ_SAMPLE_TREE};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ASSERT_EQ(RunProgram(argv, dir.path()).status, 0);
    std::vector<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.is_directory() && !entry.path().filename().string().starts_with("Host"))
        made.push_back(fs::relative(entry.path(), dir.path()).string());
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, c.made);
  }
}

// The upgrade reads no arguments: --help and --version alone are answered
// and touch nothing; every other command line is the upgrade as ever, here
// answered N.
TEST(OptionsTest, Upgrade) {
  const std::string question = "  This program is going to attempt to update your ZELQ 1.0+ files";
  const std::string usage = "usage: ./zelq-upgrade";
  const std::vector<Line> table = {
      {{"--help"}, 0, usage, ""},
      {{"--version"}, 0, "zelq-upgrade " + kVersion, ""},
      {{}, 0, question, ""},
      {{"-h"}, 0, question, ""},
      {{"--he"}, 0, question, ""},
      {{"--HELP"}, 0, question, ""},
      {{"--help", "--version"}, 0, question, ""},
      {{"--version", "x"}, 0, question, ""},
      {{"", "--help"}, 0, question, ""},
      {{"--help="}, 0, question, ""},
  };
  RunTable(ZELQ_UPGRADE_BINARY, table, MakeGame, "n", true);
}

}  // namespace
}  // namespace zelq
