// The Windows build under Wine and the Linux build, each run on a copy of the
// same game tree at the same place, must end alike and leave the same bytes.
// Built with the Linux programs; the Windows build's tests run it, with the
// .exe to try and the Wine to run it in the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/wine_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using testing::Ended;
using testing::Environment;
using testing::RunProgram;
using testing::RunUnderWine;
using testing::TempDir;
using testing::WriteBytes;

// What a run leaves of one entry: its kind, whether it may be written, its bytes.
struct Entry {
  bool directory = false;
  bool writable = false;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};

using Tree = std::map<std::string, Entry>;

Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    Entry entry;
    entry.directory = item.is_directory();
    entry.writable = (item.status().permissions() & fs::perms::owner_write) != fs::perms::none;
    if (item.is_symlink()) {
      entry.bytes = "a link to " + fs::read_symlink(item.path()).string();
    } else if (!entry.directory) {
      entry.bytes = testing::ReadBytes(item.path());
    }
    tree[fs::relative(item.path(), root).generic_string()] = entry;
  }
  return tree;
}

struct Outcome {
  Ended ended;
  Tree tree;
};

std::uintmax_t totalBytes = 0;
int totalTrees = 0;

// A tree: how the sample tree maker makes it, then what is done to it.
struct TreeCase {
  const char* name;
  std::vector<std::string> options;
  std::function<void(const fs::path& game)> change;
  bool inDriveC = false;  // under the Wine prefix's drive_c, C: to both builds
  bool longPath = false;  // full names longer than Windows' old 260
  int runs = 1;           // the later runs take what the one before left
  std::string answer = "y";  // standard input, the end of it after
};

void ReadOnly(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write |
                            fs::perms::others_write, fs::perm_options::remove);
}

class WholeRunTest : public ::testing::TestWithParam<TreeCase> {};

// Runs one program as often as the case says in `game`, a fresh copy of `pristine`, and
// takes what it left with the program file gone.
Outcome RunOn(const fs::path& pristine, const fs::path& game, const fs::path& program,
              bool underWine, const TreeCase& c) {
  fs::remove_all(game);
  fs::copy(pristine, game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::path copied = game / program.filename();
  fs::copy_file(program, copied);
  Outcome outcome;
  long failedStarts = 0;
  for (int run = 0; run < c.runs; ++run) {
    const std::string name = copied.filename().string();
    outcome.ended = underWine ? RunUnderWine({name}, game, c.answer, failedStarts)
                              : RunProgram({copied.string()}, game, c.answer);
  }
  fs::remove(copied);
  outcome.tree = ReadTree(game);
  return outcome;
}

TEST_P(WholeRunTest, EndsAndLeavesTheSameAsTheLinuxBuild) {
  const TreeCase& c = GetParam();
  fs::path windowsProgram = Environment("ZELQ_WINDOWS_UPGRADE");
  ASSERT_TRUE(fs::is_regular_file(windowsProgram)) << "ZELQ_WINDOWS_UPGRADE: " << windowsProgram;
  ASSERT_TRUE(fs::is_regular_file(Environment("ZELQ_WINE")));

  TempDir temp;
  fs::path base = temp.path();
  if (c.inDriveC) {
    base = fs::path(Environment("WINEPREFIX")) / "drive_c" / "DOORS" / base.filename();
    fs::create_directories(base);
  }
  // Some 240 characters of directories: a relative name stays short, its
  // full name does not.
  if (c.longPath) base /= std::string(100, 'd') + "/" + std::string(100, 'e');
  fs::path pristine = base / "pristine";
  fs::path game = base / "GAME";
  std::vector<std::string> argv = {ZELQ_SAMPLE_TREE};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  if (c.inDriveC) {
    std::string dir = base.filename().string();
    for (char& letter : dir) letter = static_cast<char>(std::toupper(letter));
    argv.insert(argv.end(), {"--program-dir", "C:\\DOORS\\" + dir + "\\GAME\\"});
  }
  // The launch lines name where the runs happen, not where the tree was made.
  fs::create_directories(game);
  argv.push_back(game.string());
  ASSERT_EQ(RunProgram(argv, base).status, 0);
  fs::rename(game, pristine);
  if (c.change) c.change(pristine);

  Outcome linux = RunOn(pristine, game, ZELQ_UPGRADE_BINARY, false, c);
  Outcome windows = RunOn(pristine, game, windowsProgram, true, c);
  if (c.inDriveC) fs::remove_all(base);

  EXPECT_EQ(windows.ended.status, linux.ended.status);
  EXPECT_EQ(windows.ended.output, linux.ended.output);
  EXPECT_EQ(windows.tree.size(), linux.tree.size());
  for (const auto& [name, entry] : linux.tree) {
    auto found = windows.tree.find(name);
    if (found == windows.tree.end()) {
      ADD_FAILURE() << name << " is missing after the Windows build's run";
      continue;
    }
    EXPECT_TRUE(found->second == entry) << name << " differs";
    totalBytes += entry.bytes.size();
  }
  ++totalTrees;
}

void EraseFile(const fs::path& file) { ASSERT_TRUE(fs::remove(file)) << file; }

INSTANTIATE_TEST_SUITE_P(
    Trees, WholeRunTest,
    ::testing::Values(
        TreeCase{"sample", {"--nodes", "0-3,7"}, {}},
        TreeCase{"nodes_0_to_255", {"--nodes", "0-255", "--players", "2"}, {}},
        TreeCase{"second_run", {"--nodes", "0,1,9"}, {}, false, false, 2},
        TreeCase{"long_names", {"--nodes", "0-2"}, {}, false, true},
        TreeCase{"read_only_player_file", {"--nodes", "0-3"},
                 [](const fs::path& game) { ReadOnly(game / "Quor2" / "Players.Qvx"); }},
        TreeCase{"read_only_command_list", {"--nodes", "0-1"},
                 [](const fs::path& game) { ReadOnly(game / "Host" / "3rdparty.dat"); }},
        TreeCase{"missing_command_list", {"--nodes", "0-1"},
                 [](const fs::path& game) { EraseFile(game / "Host" / "3rdparty.dat"); }},
        TreeCase{"missing_player_file", {"--nodes", "0-2"},
                 [](const fs::path& game) { EraseFile(game / "Quor1" / "Players.Qvx"); }},
        TreeCase{"leftovers", {"--nodes", "0-3"},
                 [](const fs::path& game) {
                   WriteBytes(game / "NewParty.qvx", "; half a list\r\n");
                   WriteBytes(game / "Quor1" / "NewCfg.Qvx", std::string(100, 'x'));
                 }},
        // Names alike but for case, as a Unix directory holds them: a change
        // there stops both builds before it changes a file of the node.
        TreeCase{"case_twins", {"--nodes", "0-2"},
                 [](const fs::path& game) {
                   WriteBytes(game / "Quor1" / "PLAYERS.QVX", std::string(325, 't'));
                 }},
        // A link that leads nowhere beside the list, alike but for its last
        // character to the name its replacement takes: Wine lists it, finds
        // it gone and ends the listing before its first entry.
        TreeCase{"dead_link_beside_the_list", {"--nodes", "0-1"},
                 [](const fs::path& game) {
                   fs::create_symlink("/nowhere", game / "Host" / "NewList.Qvy");
                 }},
        TreeCase{"drive_c", {"--nodes", "0-2,5"}, {}, true},
        // The end of input while the answer is awaited is a break stop.
        TreeCase{"no_answer", {"--nodes", "0-1"}, {}, false, false, 1, ""},
        TreeCase{"answer_n", {"--nodes", "0-1"}, {}, false, false, 1, "n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop at the very moment the input ends (its end before the answer, a
// break stop) ends the program with its status every time, runs side by
// side: a reader thread ending by itself at that moment once hung the
// process's end under Wine until Wine's server killed it (status 137).
TEST(InputEndTest, AStopAsTheInputEndsEndsWithItsStatusEveryTime) {
  const fs::path windowsProgram = Environment("ZELQ_WINDOWS_UPGRADE");
  ASSERT_TRUE(fs::is_regular_file(windowsProgram)) << "ZELQ_WINDOWS_UPGRADE: " << windowsProgram;
  TempDir empty;  // nothing to upgrade, nothing changed
  fs::copy_file(windowsProgram, empty / "zelq-upgrade.exe");
  constexpr int kSideBySide = 8, kRunsEach = 8;
  std::vector<std::vector<Ended>> ended(kSideBySide);
  std::vector<std::thread> runners;
  for (std::vector<Ended>& mine : ended) {
    runners.emplace_back([&] {
      long failedStarts = 0;  // Wine's own, not the program's
      for (int run = 0; run < kRunsEach; ++run)
        mine.push_back(RunUnderWine({"zelq-upgrade.exe"}, empty.path(), "", failedStarts));
    });
  }
  for (std::thread& runner : runners) runner.join();
  int wrong = 0;
  for (const std::vector<Ended>& mine : ended) {
    for (const Ended& run : mine) {
      if (run.status == 255 && run.output.ends_with("[Y/N] ^C\r\n")) continue;
      if (wrong++ < 3) ADD_FAILURE() << "status " << run.status << ": " << run.output;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << kSideBySide * kRunsEach << " runs";
}

// The lines of a list, in order, the Windows build's paths as Linux spells
// them (Z: is the root there).
std::set<std::string> PathsOf(const std::string& output, bool fromWine) {
  std::set<std::string> paths;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (fromWine) {
      if (!line.starts_with("Z:")) continue;
      line.erase(0, 2);
      std::replace(line.begin(), line.end(), '\\', '/');
    }
    paths.insert(line);
  }
  return paths;
}

// The check's lists under Wine name each file once, under the name the
// upgrade uses, as the Linux build's do, whatever spellings the run uses.
TEST(CheckListsTest, AreTheLinuxBuildsUnderWine) {
  const fs::path windowsUpgrade = Environment("ZELQ_WINDOWS_UPGRADE");
  const fs::path windowsCheck = windowsUpgrade.parent_path() / "tools" / "zelq-check.exe";
  ASSERT_TRUE(fs::is_regular_file(windowsCheck)) << windowsCheck;
  TempDir temp;
  const fs::path game = fs::canonical(temp.path()) / "game";
  fs::create_directories(game);
  ASSERT_EQ(RunProgram({ZELQ_SAMPLE_TREE, "--nodes", "0-3,7", game.string()}, temp.path()).status,
            0);
  fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
  fs::copy_file(windowsUpgrade, game / "zelq-upgrade.exe");
  for (const char* list : {"--touched", "--created"}) {
    SCOPED_TRACE(list);
    const Ended linux = RunProgram({ZELQ_CHECK_BINARY, list}, game);
    long failedStarts = 0;
    const Ended windows = RunUnderWine({windowsCheck.string(), list}, game, "", failedStarts);
    ASSERT_EQ(linux.status, 0) << linux.output;
    ASSERT_EQ(windows.status, 0) << windows.output;
    std::set<std::string> expected = PathsOf(linux.output, false);
    // The Windows build's own program file stands where the Linux one does.
    expected.erase((game / "zelq-upgrade").string());
    std::set<std::string> found = PathsOf(windows.output, true);
    found.erase((game / "zelq-upgrade.exe").string());
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(expected.empty());
  }
}

// The figures the closing note asks for.
class Totals : public ::testing::Environment {
 public:
  void TearDown() override {
    std::printf("Compared %d trees, %ju bytes\n", totalTrees, totalBytes);
  }
};

const auto* const totals = ::testing::AddGlobalTestEnvironment(new Totals);

}  // namespace
}  // namespace zelq
