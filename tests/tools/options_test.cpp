// The command lines of every program as a user types them: the exit status
// and the first line that each of the two output streams shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/temp_dir.hpp"
#include "tools/option_tables.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

const OptionTable& Table(const std::string& program) {
  for (const OptionTable& table : OptionTables()) {
    if (table.program == program) return table;
  }
  throw std::invalid_argument("no table of " + program);
}

TEST(OptionsTest, Upgrade) { RunOptionTable(Table("zelq-upgrade"), {}, ZELQ_UPGRADE_BINARY); }
TEST(OptionsTest, Check) { RunOptionTable(Table("zelq-check"), {}, ZELQ_CHECK_BINARY); }
TEST(OptionsTest, Records) { RunOptionTable(Table("zelq-records"), {}, ZELQ_RECORDS_BINARY); }
TEST(OptionsTest, SampleTree) { RunOptionTable(Table("make-sample-tree"), {}, ZELQ_SAMPLE_TREE); }

// --opt=value, --opt value and a shortened name are one option.
TEST(OptionsTest, CheckValueFormsAgree) {
  TempDir game;
  ASSERT_EQ(RunProgram({ZELQ_SAMPLE_TREE, "--nodes", "0", game.path().string()}, game.path()).status, 0);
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

}  // namespace
}  // namespace zelq
