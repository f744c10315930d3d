/*
 * Runs the command lines of four programs and compares exit status and first output lines with
 * tables written out here. Each table joins its lines with a function that fills the working
 * directory, the text for standard input and whether the directory must stay unchanged.
 * RunOptionTable gives each line a new directory, prepares it, puts its path in place of <dir>,
 * starts the program and compares. The preparation has to precede the snapshot, so that the files
 * it makes are not taken for the program's changes.
 */
#include "tools/option_tables.hpp"

#include <gtest/gtest.h>

#include "testing/temp_dir.hpp"
#include "testing/wine_runs.hpp"
#include "tools/tool_runs.hpp"

namespace zelq::testing {
namespace {

namespace fs = std::filesystem;

// Cut at its line end, CR LF on Windows.
std::string FirstLine(const std::string& text) {
  // Goes line by line until one holds more than spaces: "\r\n\nusage: x\r\n" gives "usage: x".
  // Leading spaces of the line found are kept. Where no line has text, the last piece is returned,
  // so empty output compares equal to an expected "".
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    // The CR goes before the test for blanks, or an empty Windows line would count as text.
    if (line.ends_with('\r')) line.pop_back();
    if (line.find_first_not_of(' ') != std::string::npos || end == std::string::npos) return line;
    start = end + 1;
  }
}

// Serves the arguments and the expected texts alike, so both name the same directory. The search
// starts afresh after each replacement, so it ends only if the path itself does not contain
// "<dir>"; 5 is the length of that mark.
std::string InDir(std::string text, const fs::path& dir) {
  for (std::size_t at; (at = text.find("<dir>")) != std::string::npos;)
    text.replace(at, 5, dir.string());
  return text;
}

// A game with node 0 alone. ASSERT_EQ returns from the function it stands in without a value, so a
// preparation that uses it has to return void, as the table's prepare does.
void MakeGame(const fs::path& dir) {
  ASSERT_EQ(RunProgram({ZELQ_SAMPLE_TREE, "--nodes", "0", dir.string()}, dir).status, 0);
}

// 325 bytes are one whole 1.0 player record, hence "1 of them" in the table. Read as configuration
// records of 777 bytes they are none, with a short tail of 325. The directory is there for the
// line that passes it as a FILE.
void MakeRecordFiles(const fs::path& dir) {
  WriteBytes(dir / "Players.Qvx", std::string(325, 'P'));
  fs::create_directory(dir / "Quor0");
}

// For a table whose lines start in an empty directory; prepare is called without a test for null,
// so it needs a function even then.
void Nothing(const fs::path&) {}

// These strings may be set up at run time, in no fixed order against other files' globals. The
// tables that use them are therefore built inside functions, to be called once the tests run.
const std::string kVersion = ZELQ_VERSION;
const std::string kHint = " (try --help)";

// Short options are taken from left to right: -hx answers the help before x is looked at, while
// -xh fails at x. A name may be shortened, as --he, and the message for --frob=1 leaves the value
// out. Usage errors end with 2 and print nothing on standard output.
OptionTable Check() {
  const std::string usage =
      "usage: zelq-check [--program=FILE] [--json | --touched | --created] [--null]";
  return {"zelq-check",
          {
              {{}, 0, "Game directory     <dir>", ""},
              {{"-h"}, 0, usage, ""},
              {{"--help"}, 0, usage, ""},
              {{"--he"}, 0, usage, ""},
              {{"-hx"}, 0, usage, ""},
              {{"--version"}, 0, "zelq-check (zelq-upgrade) " + kVersion, ""},
              {{"--touched"}, 0, "<dir>/Host/3rdparty.dat", ""},
              {{"--created", "--program=<dir>"}, 0, "<dir>/NewParty.qvx", ""},
              {{"--frob"}, 2, "", "zelq-check: unknown option --frob" + kHint},
              {{"--frob=1"}, 2, "", "zelq-check: unknown option --frob" + kHint},
              {{"-x"}, 2, "", "zelq-check: unknown option -x" + kHint},
              {{"-xh"}, 2, "", "zelq-check: unknown option -x" + kHint},
              {{"--null=yes", "--touched"}, 2, "", "zelq-check: --null takes no value" + kHint},
              {{"--version=2"}, 2, "", "zelq-check: --version takes no value" + kHint},
              {{"--program"}, 2, "", "zelq-check: --program needs a value" + kHint},
              {{"--touched", "--created"}, 2, "",
               "zelq-check: one of --json, --touched and --created at a time" + kHint},
              {{"--json", "--touched"}, 2, "",
               "zelq-check: one of --json, --touched and --created at a time" + kHint},
              {{"--null"}, 2, "", "zelq-check: --null goes with --touched or --created" + kHint},
              {{"--null", "--json"}, 2, "", "zelq-check: --null goes with --touched or --created" + kHint},
              {{"--explain=0912:011F", "--program=x"}, 2, "",
               "zelq-check: --explain takes no other option (--program)" + kHint},
              {{"--created", "--explain", "0912:011F"}, 2, "",
               "zelq-check: --explain takes no other option (--created)" + kHint},
              {{"Quor0"}, 2, "", "zelq-check: unexpected argument Quor0" + kHint},
              {{"--", "-h"}, 2, "", "zelq-check: unexpected argument -h" + kHint},
              {{"--program=/no/such/dir/zelq-upgrade"}, 2, "",
               "zelq-check: no directory to hold /no/such/dir/zelq-upgrade" + kHint},
          },
          MakeGame, "", true};
}

// Status 2 is a wrong command line, 1 a file that could not be shown whole, 0 the rest. After a
// failure the other files are still shown, so a line may expect both output and an error. The "-"
// line names its layout because its standard input is empty and offers no size to choose one by.
OptionTable Records() {
  const std::string usage = "usage: zelq-records [--layout=LAYOUT] FILE...";
  const std::string shown = "Players.Qvx: 1.0 player records of 325 bytes, 1 of them";
  return {"zelq-records",
          {
              {{"Players.Qvx"}, 0, shown, ""},
              {{"-h"}, 0, usage, ""},
              {{"--help"}, 0, usage, ""},
              {{"--version"}, 0, "zelq-records (zelq-upgrade) " + kVersion, ""},
              {{}, 2, "", "zelq-records: no FILE given" + kHint},
              {{"--layout"}, 2, "", "zelq-records: --layout needs a value" + kHint},
              {{"--layout=player-9", "Players.Qvx"}, 2, "", "zelq-records: no layout player-9" + kHint},
              {{"Players.Qvx", "--layout", "config-1.0"}, 1,
               "Players.Qvx: 1.0 configuration records of 777 bytes, 0 of them, and a short tail "
               "of 325 bytes",
               ""},
              {{"--lay=player-1.0", "Players.Qvx"}, 0, shown, ""},
              {{"--frob", "Players.Qvx"}, 2, "", "zelq-records: unknown option --frob" + kHint},
              {{"Players.Qvx", "Players.Qvx"}, 0, shown, ""},
              {{"Players.Qvx", "Missing.Qvx"}, 1, shown, "zelq-records: Missing.Qvx: file not found (2)"},
              {{"Quor0", "Players.Qvx"}, 1, shown, "zelq-records: Quor0: a directory, not a file"},
              {{"--", "-h"}, 1, "", "zelq-records: -h: file not found (2)"},
              {{"--layout=player-1.0", "-"}, 0,
               "(standard input): 1.0 player records of 325 bytes, 0 of them", ""},
          },
          MakeRecordFiles, "", true};
}

// --pl is long enough to mean --players, while --p fits more than one option. Values out of range
// and ranges that run downwards are refused without the hint at --help. The lines given "tree" and
// status 0 make a tree, so this table does not ask for an unchanged directory.
OptionTable SampleTree() {
  const std::string usage = "usage: make-sample-tree [OPTION...] DIR";
  return {"make-sample-tree",
          {
              {{"-h"}, 0, usage, ""},
              {{"--help"}, 0, usage, ""},
              {{"--version"}, 0, "make-sample-tree (zelq-upgrade) " + kVersion, ""},
              {{"tree"}, 0, "", ""},
              {{}, 2, "", "make-sample-tree: no DIR given" + kHint},
              {{"one", "two"}, 2, "", "make-sample-tree: more than one DIR" + kHint},
              {{"--nodes"}, 2, "", "make-sample-tree: --nodes needs a value" + kHint},
              {{"--p", "3", "tree"}, 2, "", "make-sample-tree: ambiguous option --p" + kHint},
              {{"--pl=2", "tree"}, 0, "", ""},
              {{"--colour", "tree"}, 2, "", "make-sample-tree: unknown option --colour" + kHint},
              {{"--players=many", "tree"}, 2, "",
               "make-sample-tree: not a number from 0 to 1000000000: many"},
              {{"--nodes=300", "tree"}, 2, "", "make-sample-tree: not a number from 0 to 255: 300"},
              {{"--nodes=3-1", "tree"}, 2, "", "make-sample-tree: a range of nodes runs upwards: 3-1"},
          },
          Nothing, "", false};
}

// The upgrade reads no arguments: --help (-h, /? as on DOS) and --version
// alone are answered; every other command line is a usage error. Neither
// touches anything; no argument is the upgrade, here answered N.
OptionTable Upgrade() {
  // The two leading spaces belong to the line: FirstLine skips blank lines but does not trim the
  // one it returns.
  const std::string question = "  This program is going to attempt to update your ZELQ 1.0+ files";
  const std::string usage = "usage: ./zelq-upgrade";
  const std::string refused =
      "zelq-upgrade: takes no arguments but --help or --version, alone" + kHint;
  // Unlike the other programs this one takes no shortened names, and an empty argument counts as
  // an argument, so {"", "--help"} is refused. The "n" on standard input answers the question of
  // the line without arguments; the directory must then be as MakeGame left it.
  return {"zelq-upgrade",
          {
              {{"--help"}, 0, usage, ""},
              {{"-h"}, 0, usage, ""},
              {{"/?"}, 0, usage, ""},
              {{"--version"}, 0, "zelq-upgrade " + kVersion, ""},
              {{}, 0, question, ""},
              {{"--bogus"}, 2, "", refused},
              {{"--he"}, 2, "", refused},
              {{"--HELP"}, 2, "", refused},
              {{"/h"}, 2, "", refused},
              {{"y"}, 2, "", refused},
              {{"--help", "extra"}, 2, "", refused},
              {{"--help", "--version"}, 2, "", refused},
              {{"", "--help"}, 2, "", refused},
              {{""}, 2, "", refused},
              {{"--help="}, 2, "", refused},
          },
          MakeGame, "n", true};
}

}  // namespace

// Built at the first call and kept until the program ends, so a caller may hold a reference to one
// table.
const std::vector<OptionTable>& OptionTables() {
  static const std::vector<OptionTable> tables = {Upgrade(), Check(), Records(), SampleTree()};
  return tables;
}

// The checks on a line are EXPECTs, so one wrong line does not keep the later ones from running.
void RunOptionTable(const OptionTable& table, const std::vector<std::string>& launcher,
                    const std::string& program, bool pathsShown) {
  for (const CommandLine& line : table.lines) {
    std::string shown = table.program;
    for (const std::string& argument : line.arguments) shown += " " + argument;
    // Arguments count as well as expected texts: --program=<dir> is left out too when paths cannot
    // be compared.
    if (!pathsShown && (shown + line.output + line.errors).find("<dir>") != std::string::npos)
      continue;
    SCOPED_TRACE(shown);
    TempDir dir;
    // With links resolved, since the path is compared letter by letter with the one the program
    // prints.
    const fs::path cwd = fs::canonical(dir.path());
    table.prepare(cwd);
    std::vector<std::string> argv = launcher;
    argv.push_back(program);
    for (const std::string& argument : line.arguments) argv.push_back(InDir(argument, cwd));
    // Taken after the arguments are ready and before the first start, so a start that is made
    // again is measured against the same state.
    const auto before = Snapshot(cwd);
    Answer answer = RunApart(argv, cwd, table.input);
    // Under Wine its own failed start is made again, a few times at most.
    for (int again = 0; again < 3 && !launcher.empty() &&
                       WinesFailedStart(answer.status, answer.output, answer.errors);
         ++again)
      answer = RunApart(argv, cwd, table.input);
    if (table.leavesDirAlone) {
      EXPECT_EQ(Snapshot(cwd), before);
    }
    EXPECT_EQ(answer.status, line.status);
    EXPECT_EQ(FirstLine(answer.output), InDir(line.output, cwd));
    EXPECT_EQ(FirstLine(answer.errors), InDir(line.errors, cwd));
  }
}

}  // namespace zelq::testing
