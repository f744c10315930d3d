// zelq-check against zelq-upgrade on many trees, each run by the user who
// would run it: the check must say whether the run goes through, and where it
// stops (pass, node, code), and leave the tree exactly as it found it: bytes,
// kinds, modes, owners, and the change and modification times.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/game_tree.hpp"
#include "testing/host_build.hpp"
#include "testing/mounted.hpp"
#include "testing/process.hpp"
#include "testing/strace.hpp"
#include "testing/temp_dir.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

constexpr uid_t kOther = 65534;  // the user a non-root run is made as

// Every entry below `dir` with what a run must not change unseen: its kind,
// mode, owner and group, times of change and modification, and its bytes.
std::map<std::string, std::string> Exactly(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    struct stat state {};
    if (lstat(it->path().c_str(), &state) != 0) continue;
    std::string what = std::to_string(state.st_mode) + " " + std::to_string(state.st_uid) + ":" +
                       std::to_string(state.st_gid) + " " +
                       std::to_string(state.st_mtim.tv_sec) + "." +
                       std::to_string(state.st_mtim.tv_nsec) + " " +
                       std::to_string(state.st_ctim.tv_sec) + "." +
                       std::to_string(state.st_ctim.tv_nsec);
    if (S_ISREG(state.st_mode) && (state.st_mode & S_IRUSR)) what += " " + ReadBytes(it->path());
    entries[fs::relative(it->path(), dir).string()] = what;
  }
  return entries;
}

struct Tally {
  int trees = 0, agreed = 0;
  ~Tally() { std::printf("check and upgrade agreed on %d of %d trees\n", agreed, trees); }
};

// The game in top/game, its program in it; the check copied to top, so
// that another user may run both. Top is a temporary directory, or one made
// at the path given.
struct Tree {
  TempDir temp;
  fs::path top, game;
  explicit Tree(const fs::path& at = {}) : top(at.empty() ? temp.path() : at), game(top / "game") {
    fs::create_directories(game);
    EXPECT_TRUE(MakeSampleTree(game, {"--nodes", "0-3", "--configs", "2"}));
    fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
    fs::copy_file(ZELQ_CHECK_BINARY, top / "zelq-check");
  }
  void GiveAway() const {
    for (const auto& entry : fs::recursive_directory_iterator(top))
      EXPECT_EQ(lchown(entry.path().c_str(), kOther, kOther), 0);
    EXPECT_EQ(chown(top.c_str(), kOther, kOther), 0);
  }
};

Ended RunAs(bool other, std::vector<std::string> argv, const fs::path& cwd,
            std::string_view input) {
  if (other)
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                               "--clear-groups"});
  return RunProgram(argv, cwd, input);
}

// The check, then the upgrade; both as the same user. Where the upgrade stopped.
std::optional<StopPlace> Compare(const Tree& tree, bool other, Tally& tally,
                                 const std::string& what) {
  SCOPED_TRACE(what + (other ? " (as another user)" : ""));
  const auto before = Exactly(tree.top);
  Ended check = RunAs(other, {(tree.top / "zelq-check").string()}, tree.game, "");
  EXPECT_EQ(Exactly(tree.top), before) << "the check changed the tree";
  Ended upgrade = RunAs(other, {(tree.game / "zelq-upgrade").string()}, tree.game, "y");
  const std::optional<StopPlace> checked = CheckedStop(check.output);
  const std::optional<StopPlace> stopped = UpgradeStop(upgrade.output);
  const bool agreed = checked == stopped && check.status == (stopped ? 1 : 0) &&
                      upgrade.status == (stopped ? stopped->code : 0);
  tally.trees++;
  tally.agreed += agreed;
  EXPECT_TRUE(agreed) << check.output << "\n-- the upgrade:\n" << upgrade.output;
  return stopped;
}

using Change = std::function<void(const fs::path& game)>;

void Mode(const fs::path& path, fs::perms perms) { fs::permissions(path, perms); }

void OwnedByRoot(const fs::path& path, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Every name a run uses: its triggers, its files and its temporary files.
const char* const kNames[] = {"NewParty.qvx",      "Host/3rdparty.dat", "Quor0/Quorvex.Cfg",
                              "Quor1/Players.Qvx", "Quor1/NewPlay.Qvx", "Quor2/Player.Qvx",
                              "Quor3/NewCfg.Qvx"};

std::vector<std::pair<std::string, Change>> Changes() {
  std::vector<std::pair<std::string, Change>> changes = {
      {"the sample tree", [](const fs::path&) {}},
      {"a node directory that takes no new entry",
       [](const fs::path& g) { Mode(g / "Quor1", fs::perms(0555)); }},
      {"a game directory that takes no new entry",
       [](const fs::path& g) { Mode(g, fs::perms(0555)); }},
      {"a list directory that takes no new entry",
       [](const fs::path& g) { Mode(g / "Host", fs::perms(0555)); }},
      {"a node directory that cannot be searched",
       [](const fs::path& g) { Mode(g / "Quor2", fs::perms(0600)); }},
      {"a sticky node directory of root's with root's player file",
       [](const fs::path& g) {
         OwnedByRoot(g / "Quor2", 01777);
         OwnedByRoot(g / "Quor2/Players.Qvx", 0666);
       }},
      {"a sticky game directory of root's with root's leftover list",
       [](const fs::path& g) {
         WriteBytes(g / "NewParty.qvx", "");
         OwnedByRoot(g / "NewParty.qvx", 0666);
         OwnedByRoot(g, 01777);
       }},
      {"a player file of root's that others may only read",
       [](const fs::path& g) { OwnedByRoot(g / "Quor3/Players.Qvx", 0644); }},
      {"a list of root's that others may only read",
       [](const fs::path& g) { OwnedByRoot(g / "Host/3rdparty.dat", 0644); }},
      {"a read-only configuration", [](const fs::path& g) { MakeReadOnly(g / "Quor2/Quorvex.Cfg"); }},
      {"a read-only list", [](const fs::path& g) { MakeReadOnly(g / "Host/3rdparty.dat"); }},
      {"a read-only player file", [](const fs::path& g) { MakeReadOnly(g / "Quor1/Players.Qvx"); }},
  };
  for (const char* name : kNames) {
    const std::string at = std::string(" at ") + name;
    changes.push_back({"a link" + at, [name](const fs::path& g) {
                         fs::remove(g / name);
                         fs::create_symlink("../elsewhere", g / name);
                       }});
    changes.push_back({"a FIFO" + at, [name](const fs::path& g) {
                         fs::remove(g / name);
                         ASSERT_EQ(mkfifo((g / name).c_str(), 0666), 0);
                       }});
    changes.push_back({"a directory" + at, [name](const fs::path& g) {
                         fs::remove(g / name);
                         fs::create_directory(g / name);
                       }});
  }
  return changes;
}

TEST(CheckAgreesTest, OnEveryTreeAsRootAndAsAnotherUser) {
  Tally tally;
  const bool root = geteuid() == 0;
  for (const auto& [what, change] : Changes()) {
    for (bool other : {false, true}) {
      if (other && !root) continue;
      Tree tree;
      if (other) tree.GiveAway();
      change(tree.game);
      Compare(tree, other, tally, what);
    }
  }
}

TEST(CheckAgreesTest, OnFinishedTrees) {
  Tally tally;
  for (bool other : {false, geteuid() == 0}) {
    Tree tree;
    if (other) tree.GiveAway();
    ASSERT_EQ(RunAs(other, {(tree.game / "zelq-upgrade").string()}, tree.game, "y").status, 0);
    Compare(tree, other, tally, "a finished tree");
  }
}

// What only the file system refuses: every change on one mounted read-only
// (150 where the upgrade first makes a file), and on ext4 files and
// directories that are immutable or append-only, which bind root as well.
TEST(CheckAgreesTest, OnAReadOnlyFileSystem) {
  Mounted mounted("ext4");
  if (!mounted.unavailable.empty()) GTEST_SKIP() << mounted.unavailable;
  Tally tally;
  const bool root = geteuid() == 0;
  for (bool other : {false, true}) {
    if (other && !root) continue;
    Tree tree(mounted.root / (other ? "other" : "own"));
    if (other) tree.GiveAway();
    ASSERT_TRUE(mounted.Remount(true));
    EXPECT_EQ(Compare(tree, other, tally, "a read-only file system"), (StopPlace{1, 0, 150}));
    ASSERT_TRUE(mounted.Remount(false));
  }
}

TEST(CheckAgreesTest, OnImmutableAndAppendOnlyFiles) {
  // ext4's flags are Linux's own: fstatat does not tell them (the BSDs'
  // st_flags do), so the POSIX way on Linux cannot ask for them.
  if (!kLinuxCalls) GTEST_SKIP() << "built with POSIX's calls alone, which tell no ext4 flags";
  Mounted mounted("ext4", 512);  // two programs for each of 24 trees
  if (!mounted.unavailable.empty()) GTEST_SKIP() << mounted.unavailable;
  Tally tally;
  const bool root = geteuid() == 0;
  int made = 0;
  for (const char* name : {"Host/3rdparty.dat", "Quor1/Players.Qvx", "Quor2", "Quor3/Quorvex.Cfg",
                           "Host", "."}) {
    for (const char* attribute : {"+i", "+a"}) {
      for (bool other : {false, true}) {
        if (other && !root) continue;
        Tree tree(mounted.root / std::to_string(made++));
        if (other) tree.GiveAway();
        Ended set = RunProgram({"/usr/bin/chattr", attribute, (tree.game / name).string()},
                               tree.game);
        if (set.status != 0) GTEST_SKIP() << "chattr cannot set " << attribute << ": " << set.output;
        Compare(tree, other, tally, std::string(attribute) + " on " + name);
      }
    }
  }
}

// A first run killed at the nth call of a kind on the tree's files, for every
// n until the run finishes: what it leaves is the tree of the check and the
// upgrade.
TEST(CheckAgreesTest, OnTreesLeftByKilledRuns) {
  if (StracePath().empty()) GTEST_SKIP() << "no strace";
  Tally tally;
  for (const char* call : {"write", "unlink", "ftruncate", "fsync"}) {
    for (int n = 1;; ++n) {
      Tree tree;
      std::vector<std::string> options = {"-f", "-qq"};
      for (const char* name : kNames) options.insert(options.end(), {"-P", (tree.game / name).string()});
      for (const char* name : {"Quor0/Players.Qvx", "Quor2/Quorvex.Cfg", "Quor3/Player.Qvx",
                               "Quor3/Quorvex.Cfg", "Quor0/NewPlay.Qvx", "Quor1/NewCfg.Qvx"})
        options.insert(options.end(), {"-P", (tree.game / name).string()});
      options.push_back("-e");
      options.push_back("inject=" + std::string(call) + ":signal=SIGKILL:when=" + std::to_string(n));
      TracedRun first = RunTraced(options, {(tree.game / "zelq-upgrade").string()}, tree.game, "y");
      if (first.status == 0) break;
      Compare(tree, false, tally, std::string("killed at ") + call + " " + std::to_string(n));
    }
  }
}

}  // namespace
}  // namespace zelq
