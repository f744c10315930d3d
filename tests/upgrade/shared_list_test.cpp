// Several runs started together, as a host with several games meets them:
// game trees whose configurations name shared command lists by an absolute
// host directory, each tree with its own copy of the program; and trees run
// from their own directories with one program directory. Each run finishes,
// or stops with 5 before it changes a file of its tree and finishes when run
// again; each shared list ends with every line it had, each game's launch
// lines replaced by its call lines.
//
// A few rounds each for CI; ZELQ_LOCK_ROUNDS=N gives every case N rounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/expected_records.hpp"
#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

int Rounds(int forCi) {
  const std::string rounds = Environment("ZELQ_LOCK_ROUNDS");
  return rounds.empty() ? forCi : std::stoi(rounds);
}

std::string NodeList(const std::vector<int>& nodes) {
  std::string list;
  for (int n : nodes) list += (list.empty() ? "" : ",") + std::to_string(n);
  return list;
}

void MakeTree(const fs::path& tree, const std::vector<int>& nodes,
              std::vector<std::string> options) {
  fs::create_directories(tree);
  options.insert(options.end(), {"--nodes", NodeList(nodes), "--players", "2"});
  ASSERT_TRUE(MakeSampleTree(tree, options)) << tree;
}

// The list with the launch lines of the program in `programDir` for `nodes`
// replaced by its call lines; each launch line follows a line end.
std::string Rewritten(std::string list, const fs::path& programDir, const std::vector<int>& nodes) {
  for (int n : nodes) {
    const std::string launch = "\r\n" + ExpectedLaunchLine(programDir, n) + "\r\n";
    const std::size_t at = list.find(launch);
    if (at == std::string::npos) continue;  // in another of the lists
    list.replace(at, launch.size(), "\r\n" + ExpectedCallLine(programDir, n) + "\r\n");
  }
  return list;
}

// A node's files converted, below `prefix`: its players where the run
// starts, its configuration in the program directory.
void ExpectPlayers(Files& expected, const Files& before, const std::string& prefix, int n) {
  const std::string dir = prefix + "Quor" + std::to_string(n) + "/";
  expected.erase(dir + "Players.Qvx");
  expected[dir + "Player.Qvx"] = ExpectedPlayers(before.at(dir + "Players.Qvx"));
}

void ExpectConfig(Files& expected, const Files& before, const std::string& prefix, int n) {
  const std::string config = prefix + "Quor" + std::to_string(n) + "/Quorvex.Cfg";
  expected[config] = ExpectedConfigs(before.at(config));
}

// One start: the program copy and the directory it runs in.
struct Start {
  fs::path program, directory;
};

struct Case {
  std::string name;
  // Makes the trees below `root`; gives the starts (their programs are
  // placed for each round) and what the whole of `root` holds once every
  // run has finished.
  std::vector<Start> (*make)(const fs::path& root, Files& expected);
  int rounds;
};

// Each start at once: every copy waits at its question until all are
// started, and the answers go out together.
std::vector<Ended> RunTogether(const std::vector<Start>& starts) {
  std::vector<std::unique_ptr<Child>> children;
  for (const Start& start : starts) {
    Launch launch;
    launch.argv = {start.program.string()};
    launch.directory = start.directory;
    children.push_back(std::make_unique<Child>(launch));
  }
  for (auto& child : children) child->Write("y");
  for (auto& child : children) child->CloseInput();
  std::vector<Ended> ended(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    while (children[i]->Read(ended[i].output, -1)) {
    }
    ended[i].status = children[i]->Wait([] {}, std::chrono::seconds(60));
  }
  return ended;
}

bool AllDone(const Ended& run) {
  return run.status == 0 && run.output.ends_with("All done!\r\n\r\n");
}

// The files below `dir`, as relative names below the root.
Files FilesOf(const Files& all, const fs::path& root, const fs::path& dir) {
  const std::string prefix = fs::relative(dir, root).string() + "/";
  Files files;
  for (const auto& [name, bytes] : all) {
    if (name.starts_with(prefix)) files[name] = bytes;
  }
  return files;
}

// The names of the files in which two trees differ.
std::string Differences(const Files& a, const Files& b) {
  std::string names;
  for (const auto& [name, bytes] : a) {
    if (!b.contains(name) || b.at(name) != bytes) names += " " + name;
  }
  for (const auto& [name, bytes] : b) {
    if (!a.contains(name)) names += " " + name;
  }
  return names;
}

struct Tally {
  int starts = 0, losses = 0, stops = 0;
};

class SharedListTest : public ::testing::TestWithParam<Case> {};

TEST_P(SharedListTest, EveryRunFinishesOrStopsWithFiveAndNoLineIsLost) {
  const Case& c = GetParam();
  TempDir temp;
  const fs::path root = temp / "host", pristine = temp / "pristine";
  fs::create_directories(root);
  Files expected;
  const std::vector<Start> starts = c.make(root, expected);
  ASSERT_FALSE(HasFailure());
  fs::copy(root, pristine, fs::copy_options::recursive);
  const fs::path program = temp / "zelq-upgrade";
  fs::copy_file(ZELQ_UPGRADE_BINARY, program);
  Tally tally;
  for (int round = 0; round < Rounds(c.rounds); ++round) {
    fs::remove_all(root);
    fs::copy(pristine, root, fs::copy_options::recursive);
    // Each copy of the program a name of one file: copies made anew for
    // every round would cost more than the runs.
    for (const Start& start : starts) {
      if (!fs::exists(start.program)) fs::create_hard_link(program, start.program);
    }
    const Files before = FilesBelow(root);
    const std::vector<Ended> ended = RunTogether(starts);
    const Files left = FilesBelow(root);
    tally.starts += static_cast<int>(ended.size());
    for (std::size_t i = 0; i < ended.size(); ++i) {
      if (AllDone(ended[i])) continue;
      ++tally.stops;
      const Start& start = starts[i];
      ASSERT_EQ(ended[i].status, 5) << "round " << round << ", " << start.directory << ":\n"
                                    << ended[i].output;
      ASSERT_TRUE(IsFailureMessage(ended[i].output.substr(ended[i].output.rfind("Runtime")), 5));
      // The files of its own tree are as they were: only another run's
      // changes stand beside them.
      ASSERT_EQ(Differences(FilesOf(left, root, start.directory),
                            FilesOf(before, root, start.directory)),
                "")
          << "round " << round << ": the run in " << start.directory << " stopped after changes";
      Ended again = RunProgram({start.program.string()}, start.directory, "y");
      ASSERT_TRUE(AllDone(again)) << "round " << round << ", run again:\n" << again.output;
    }
    const Files after = FilesBelow(root);
    if (after != expected && tally.losses++ == 0) {
      SCOPED_TRACE("round " + std::to_string(round));
      ExpectFiles(after, expected);
    }
  }
  std::printf("%s: %d starts, %d losses, %d stops with 5\n", c.name.c_str(), tally.starts,
              tally.losses, tally.stops);
  EXPECT_EQ(tally.losses, 0);
}

// `games` trees, each with its own copy of the program and nodes 0 to 3 on
// one list shared by all; or, `crossed`, nodes 0 and 1 on one list and 2
// and 3 on another, and every other game the other way round, so that each
// of two runs holds the list the other waits for next.
std::vector<Start> SharedLists(const fs::path& root, int games, bool crossed, Files& expected) {
  const fs::path lists[] = {root / "doors" / "east", root / "doors" / "west"};
  const std::vector<int> halves[] = {{0, 1}, {2, 3}};
  std::string shared[2];
  std::vector<Start> starts;
  for (int g = 0; g < games; ++g) {
    const fs::path game = root / ("game" + std::to_string(g));
    for (int half = 0; half < 2; ++half) {
      const int list = crossed ? (g + half) % 2 : 0;
      MakeTree(game, halves[half], {"--host-dir", DosPath(root) + "\\doors\\" +
                                                     lists[list].filename().string()});
      shared[list] += ReadBytes(lists[list] / "3rdparty.dat");
    }
    starts.push_back({game / "zelq-upgrade", game});
  }
  const int used = crossed ? 2 : 1;
  for (int list = 0; list < used; ++list) WriteBytes(lists[list] / "3rdparty.dat", shared[list]);
  const Files before = FilesBelow(root);
  expected = before;
  for (int list = 0; list < used; ++list) {
    std::string& text = expected["doors/" + lists[list].filename().string() + "/3rdparty.dat"];
    for (const Start& start : starts) text = Rewritten(text, start.directory, {0, 1, 2, 3});
  }
  for (const Start& start : starts) {
    const std::string prefix = start.directory.filename().string() + "/";
    for (int n = 0; n < 4; ++n) {
      ExpectPlayers(expected, before, prefix, n);
      ExpectConfig(expected, before, prefix, n);
    }
  }
  return starts;
}

// Two sites with their own node directories and lists, run from there, with
// one program directory whose configurations both convert: one run at a
// time on it.
std::vector<Start> OneProgramDirectory(const fs::path& root, Files& expected) {
  const fs::path program = root / "program";
  const std::vector<int> nodes = {0, 1, 2};
  MakeTree(program, nodes, {});
  fs::remove_all(program / "Host");
  for (int n : nodes) fs::remove(program / ("Quor" + std::to_string(n)) / "Players.Qvx");
  std::vector<Start> starts;
  for (const char* site : {"site1", "site2"}) {
    MakeTree(root / site, nodes, {"--program-dir", ProgramDirText(program)});
    starts.push_back({program / "zelq-upgrade", root / site});
  }
  const Files before = FilesBelow(root);
  expected = before;
  for (int n : nodes) ExpectConfig(expected, before, "program/", n);
  for (const char* site : {"site1", "site2"}) {
    std::string& list = expected[std::string(site) + "/Host/3rdparty.dat"];
    list = Rewritten(list, program, nodes);
    for (int n : nodes) ExpectPlayers(expected, before, std::string(site) + "/", n);
  }
  return starts;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SharedListTest,
    ::testing::Values(
        Case{"TwoGames",
             [](const fs::path& root, Files& expected) {
               return SharedLists(root, 2, false, expected);
             },
             10},
        Case{"EightGames",
             [](const fs::path& root, Files& expected) {
               return SharedLists(root, 8, true, expected);
             },
             3},
        Case{"OneProgramDirectory", OneProgramDirectory, 10}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace zelq
