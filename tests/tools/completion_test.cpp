// The bash completion of the three installed programs, as bash calls it for
// the words typed so far ("--opt=" arrives as "--opt" and "="), and its
// options the ones each program takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_dir.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;
using Words = std::vector<std::string>;

// Sources the completion, calls the function registered for words[0] with
// the last word the one being completed, and prints what it offers.
constexpr const char* kComplete = R"(source "$0" || exit 9
spec=$(complete -p "$1") || exit 8
function=${spec##*-F }
COMP_WORDS=("${@:1}")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
"${function%% *}" 2>/dev/null
printf '%s\n' "${COMPREPLY[@]}")";

// The printed lines are sorted because the order in which bash lists its offers does not matter
// here; the expected lists must be written sorted too.
std::vector<std::string> Offered(const Words& words, const fs::path& cwd) {
  // After -c and its script, bash takes the next argument as $0, so the completion file is what
  // gets sourced and words[0] becomes $1, the name whose registered function is looked up.
  Words argv = {"/bin/bash", "-c", kComplete, ZELQ_BASH_COMPLETION};
  argv.insert(argv.end(), words.begin(), words.end());
  Ended ended = RunProgram(argv, cwd);
  EXPECT_EQ(ended.status, 0) << ended.output;
  std::vector<std::string> offered;
  std::istringstream lines(ended.output);
  for (std::string line; std::getline(lines, line);) {
    // With nothing to offer, printf still prints one empty line. Dropping it turns that into an
    // empty list, as the case {"zelq-upgrade", "--help", ""} expects.
    if (!line.empty()) offered.push_back(line);
  }
  std::sort(offered.begin(), offered.end());
  return offered;
}

TEST(CompletionTest, WhatEachWordCompletesTo) {
  struct Case {
    Words typed;
    Words offered;  // sorted
  } cases[] = {
      {{"zelq-upgrade", ""}, {"--help", "--version"}},
      {{"zelq-upgrade", "--v"}, {"--version"}},
      {{"zelq-upgrade", "--help", ""}, {}},
      {{"zelq-check", "--"},
       {"--created", "--explain", "--help", "--json", "--null", "--program", "--touched",
        "--version"}},
      {{"zelq-check", "--t"}, {"--touched"}},
      {{"zelq-check", "--program", "Pl"}, {"Players.Qvx"}},
      {{"zelq-check", "--program", "=", "Pl"}, {"Players.Qvx"}},
      {{"zelq-check", "--program", "="}, {"Players.Qvx", "Quor0"}},
      {{"zelq-check", "--null", "--p"}, {"--program"}},
      {{"zelq-records", "--"}, {"--help", "--layout", "--version"}},
      {{"zelq-records", "--layout", "p"}, {"player-1.0", "player-1.5"}},
      {{"zelq-records", "--layout", "=", "c"}, {"config-1.0", "config-1.5"}},
      {{"zelq-records", "--layout", "config-1.0", "Q"}, {"Quor0"}},
      {{"zelq-records", "Players.Qvx", ""}, {"Players.Qvx", "Quor0"}},
  };
  // One file and one directory are what the FILE and --program cases find: "Pl" leaves
  // Players.Qvx, while an empty word or a bare "=" offers both.
  TempDir dir;
  WriteBytes(dir / "Players.Qvx", "");
  fs::create_directory(dir / "Quor0");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    EXPECT_EQ(Offered(c.typed, dir.path()), c.offered);
  }
}

// The long options that a tool's --help lists, from its lines that begin
// with one ("  --program FILE", "  -h, --help").
std::set<std::string> ListedOptions(const std::string& tool) {
  // The second group is the long name alone: "  -h, --help" gives --help and "  --program FILE"
  // gives --program, as neither a space nor "=" belongs to a name. The anchor and the leading
  // spaces keep out options mentioned within a description.
  static const std::regex option("^ +(-[a-z], )?(--[a-z-]+)");
  std::set<std::string> listed;
  std::istringstream lines(RunProgram({tool, "--help"}, ".").output);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, option)) listed.insert(match[2]);
  }
  return listed;
}

// The sets must be equal, so an option added to a tool's help but not to the completion fails
// here, and so does one offered but no longer listed.
TEST(CompletionTest, OffersWhatTheToolsTake) {
  TempDir dir;
  for (const auto& [name, tool] : {std::pair{"zelq-check", ZELQ_CHECK_BINARY},
                                   std::pair{"zelq-records", ZELQ_RECORDS_BINARY}}) {
    SCOPED_TRACE(name);
    std::vector<std::string> offered = Offered({name, "--"}, dir.path());
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), ListedOptions(tool));
  }
  // A layout the tool does not know is refused as a usage error. Getting as far as the missing
  // file therefore shows that the offered name was accepted.
  for (const std::string& layout : Offered({"zelq-records", "--layout", ""}, dir.path())) {
    SCOPED_TRACE(layout);
    Answer shown = RunApart({ZELQ_RECORDS_BINARY, "--layout", layout, "Missing"}, dir.path());
    EXPECT_EQ(shown.errors, "zelq-records: Missing: file not found (2)\n");
  }
  // The upgrade is tried by running it with each offered word: a word it refuses ends with status
  // 2 and a message instead of the usage or the version.
  for (const std::string& option : Offered({"zelq-upgrade", ""}, dir.path())) {
    SCOPED_TRACE(option);
    Ended answered = RunProgram({ZELQ_UPGRADE_BINARY, option}, dir.path());
    EXPECT_EQ(answered.status, 0);
    EXPECT_TRUE(answered.output.starts_with("usage: ") || answered.output.starts_with("zelq-upgrade "));
  }
}

}  // namespace
}  // namespace zelq
