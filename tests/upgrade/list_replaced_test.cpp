// A command list is never cut: its rewrite takes its place whole, with its
// owner, group, mode and extended attributes, so that a run killed anywhere
// leaves every other run a whole list to read; a file made from a model never
// takes root's data where another user's descriptor reads; and where the
// list's directory takes no new file, the list is written in place and
// zelq-check says it is unsafe to share. As root over a tree another user
// owns, where root is there to give it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "testing/game_tree.hpp"
#include "testing/host_build.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/tree_state.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

constexpr uid_t kUser = 4242;
constexpr gid_t kGroup = 4300;

// An access list as the kernel keeps it: its owner rw, user 4343 and the
// group r, a mask of r, others nothing.
std::string AccessList() {
  std::string acl;
  auto add = [&acl](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  add(2, 4);  // the version
  const std::uint32_t kNobody = 0xFFFFFFFF;
  for (auto [tag, perm, id] : {std::tuple{0x01u, 6u, kNobody}, {0x02u, 4u, 4343u},
                               {0x04u, 4u, kNobody}, {0x10u, 4u, kNobody}, {0x20u, 0u, kNobody}}) {
    add(tag, 2);
    add(perm, 2);
    add(id, 4);
  }
  return acl;
}

std::string Attribute(const fs::path& file, const char* name) {
  char value[256];
  const ssize_t got = getxattr(file.c_str(), name, value, sizeof value);
  return got < 0 ? "" : std::string(value, static_cast<std::size_t>(got));
}

// Owner, group, mode, the label and the access list, as one text.
std::string Keeping(const fs::path& file) {
  struct stat state {};
  if (lstat(file.c_str(), &state) != 0) return "gone";
  std::ostringstream text;
  text << state.st_uid << ":" << state.st_gid << " " << std::oct << (state.st_mode & 07777)
       << " " << Attribute(file, "user.zelq") << " "
       << (Attribute(file, "system.posix_acl_access") == AccessList() ? "acl" : "no acl");
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Rewritten(std::string list, const fs::path& programDir, std::initializer_list<int> nodes) {
  for (int n : nodes) {
    const std::string launch = "\r\n" + ExpectedLaunchLine(programDir, n) + "\r\n";
    const std::size_t at = list.find(launch);
    if (at != std::string::npos)
      list.replace(at, launch.size(), "\r\n" + ExpectedCallLine(programDir, n) + "\r\n");
  }
  return list;
}

bool AllDone(const Ended& run) {
  return run.status == 0 && run.output.ends_with("All done!\r\n\r\n");
}

// Games A (nodes 0 and 1) and B (2 and 3) on one list in doors/, all of
// kUser's, the list 0640 with a label and an access list.
struct SharedList {
  fs::path root, a, b, list;
  std::string before;

  explicit SharedList(const fs::path& at) : root(at), a(at / "a"), b(at / "b"), list(at / "doors" / "3rdparty.dat") {
    for (const auto& [game, nodes] : {std::pair{a, "0-1"}, {b, "2-3"}}) {
      fs::create_directories(game);
      if (!MakeSampleTree(game, {"--nodes", nodes, "--host-dir", DosPath(root) + "\\doors"}))
        throw std::runtime_error("make-sample-tree failed");
      before += ReadBytes(list);
    }
    WriteBytes(list, before);
    fs::copy_file(ZELQ_UPGRADE_BINARY, a / "zelq-upgrade");
    fs::copy_file(ZELQ_UPGRADE_BINARY, b / "zelq-upgrade");
    fs::copy_file(ZELQ_FAULTY_UPGRADE_BINARY, a / "zelq-upgrade-faulty");
    GiveTree(root, kUser, kGroup);
    chmod(list.c_str(), 0640);
    const std::string acl = AccessList();
    if (setxattr(list.c_str(), "user.zelq", "label", 5, 0) != 0 ||
        setxattr(list.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
      throw std::runtime_error("the file system keeps no extended attributes");
  }

  std::string Expected() const { return Rewritten(Rewritten(before, a, {0, 1}), b, {2, 3}); }
};

// The call where the faulty program is to end, as ZELQ_CALL_FAULT names it.
struct Point {
  std::string call;
  int nth;
};

// The calls of A's clean run around the last rename that puts a rewrite in
// place: pass 1's last write-back, from the end of its rewrite, and a few
// calls after it, each as the Nth of its name.
std::vector<Point> PassOnePoints(const SharedList& game, const fs::path& log) {
  setenv("ZELQ_CALL_LOG", log.c_str(), 1);
  const Ended clean = RunProgram({(game.a / "zelq-upgrade-faulty").string()}, game.a, "y");
  unsetenv("ZELQ_CALL_LOG");
  EXPECT_TRUE(AllDone(clean)) << clean.output;
  std::vector<std::string> names;
  std::ifstream in(log);
  for (std::string name; std::getline(in, name);) names.push_back(name);
  std::size_t last = 0;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == "renameat") last = i;
  const std::size_t from = last > 40 ? last - 40 : 0;
  std::map<std::string, int> seen;
  std::vector<Point> points;
  for (std::size_t i = 0; i < names.size() && i <= last + 4; ++i) {
    const int nth = ++seen[names[i]];
    if (i >= from) points.push_back({names[i], nth});
  }
  return points;
}

// A killed at each call of its pass 1's last write-back, B run,
// A run again: the list ends with every line it had and both games' call
// lines, and with its owner, mode, label and access list (where the host
// carries them); no run reads it cut.
TEST(ListReplacedTest, ASharedListKilledAtEveryCallOfItsWriteBackLosesNoLine) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to run over a tree another user owns";
  TempDir temp;
  const SharedList game(temp / "host");
  const fs::path pristine = temp / "pristine";
  ASSERT_EQ(RunProgram({"/bin/cp", "-a", game.root.string(), pristine.string()}, temp.path()).status, 0);
  ASSERT_EQ(Keeping(game.list), "4242:4300 640 label acl");
  // POSIX names no extended attributes: its way carries the owner and mode alone.
  const std::string keeping = kLinuxCalls ? "4242:4300 640 label acl" : "4242:4300 640  no acl";
  const std::vector<Point> points = PassOnePoints(game, temp / "log");
  ASSERT_FALSE(points.empty());
  const std::vector<std::string> expected = Lines(game.Expected());
  int rounds = 0, lossy = 0, lost = 0;
  for (const Point& point : points) {
    const std::string at = point.call + " " + std::to_string(point.nth);
    fs::remove_all(game.root);
    ASSERT_EQ(RunProgram({"/bin/cp", "-a", pristine.string(), game.root.string()}, temp.path()).status, 0);
    setenv("ZELQ_CALL_FAULT", (at + " end").c_str(), 1);
    const Ended killed = RunProgram({(game.a / "zelq-upgrade-faulty").string()}, game.a, "y");
    unsetenv("ZELQ_CALL_FAULT");
    EXPECT_EQ(Lines(ReadBytes(game.list)).size(), expected.size()) << at << ": the list is cut";
    const Ended b = RunProgram({(game.b / "zelq-upgrade").string()}, game.b, "y");
    EXPECT_TRUE(AllDone(b)) << at << ", B:\n" << b.output;
    const Ended again = RunProgram({(game.a / "zelq-upgrade").string()}, game.a, "y");
    EXPECT_TRUE(AllDone(again)) << at << ", A again:\n" << again.output;
    ++rounds;
    const std::vector<std::string> now = Lines(ReadBytes(game.list));
    const std::set<std::string> left(now.begin(), now.end());
    int missing = 0;
    for (const std::string& line : expected) missing += !left.count(line);
    lossy += missing > 0;
    lost += missing;
    EXPECT_EQ(now, expected) << at << (killed.status == 240 ? "" : " (not reached)");
    EXPECT_EQ(Keeping(game.list), keeping) << at;
    EXPECT_FALSE(fs::exists(game.list.parent_path() / "NewList.Qvx")) << at;
  }
  std::printf("%d rounds killed in A's pass 1: %d lost lines, %d lines lost\n", rounds, lossy, lost);
  EXPECT_EQ(lost, 0);
}

// The tree's user points node 0's host directory at a root-only directory
// holding a 0600 list of root's, and leaves an empty NewParty.qvx of its own
// open: root's run replaces that file, so the descriptor reads nothing.
TEST(ListReplacedTest, AnotherUsersDescriptorOpenedBeforeTheRunReadsNoneOfRootsData) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to run over a tree another user owns";
  TempDir temp;
  const fs::path game = temp / "game", secret = temp / "secret";
  fs::create_directories(game);
  fs::create_directories(secret);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "0", "--host-dir", DosPath(secret)}));
  fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
  GiveTree(game, kUser, kGroup);
  chmod(secret.c_str(), 0700);
  chmod((secret / "3rdparty.dat").c_str(), 0600);
  WriteBytes(game / "NewParty.qvx", "");
  ASSERT_EQ(chown((game / "NewParty.qvx").c_str(), kUser, kGroup), 0);
  const int held = open((game / "NewParty.qvx").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);

  const Ended run = RunProgram({(game / "zelq-upgrade").string()}, game, "y");
  EXPECT_TRUE(AllDone(run)) << run.output;
  char byte;
  EXPECT_EQ(pread(held, &byte, 1, 0), 0) << "the user's descriptor reads root's list";
  close(held);
  EXPECT_EQ(ReadBytes(secret / "3rdparty.dat").find(ExpectedLaunchLine(game, 0)), std::string::npos);
}

// The list's directory takes no new file for its user, who runs the upgrade:
// the list is cut and written in place, whole at the end, and zelq-check,
// asked first, says such a list is unsafe to share.
TEST(ListReplacedTest, AListWhoseDirectoryTakesNoNewFileIsWrittenInPlaceAndToldUnsafe) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to be the tree's user";
  TempDir temp;
  fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const fs::path game = temp / "game";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "0-1"}));
  fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
  GiveTree(game, kUser, kGroup);
  chmod((game / "Host").c_str(), 0555);
  const std::string before = ReadBytes(game / "Host" / "3rdparty.dat");
  struct stat was {};
  ASSERT_EQ(stat((game / "Host" / "3rdparty.dat").c_str(), &was), 0);
  const std::vector<std::string> as = {"/usr/bin/setpriv", "--reuid=4242", "--regid=4300",
                                       "--clear-groups"};

  std::vector<std::string> check = as;
  check.push_back(ZELQ_CHECK_BINARY);
  const Ended told = RunProgram(check, game);
  EXPECT_NE(told.output.find("unsafe to share"), std::string::npos) << told.output;
  EXPECT_NE(told.output.find("Host/3rdparty.dat"), std::string::npos) << told.output;

  std::vector<std::string> upgrade = as;
  upgrade.push_back((game / "zelq-upgrade").string());
  const Ended run = RunProgram(upgrade, game, "y");
  EXPECT_TRUE(AllDone(run)) << run.output;
  EXPECT_EQ(ReadBytes(game / "Host" / "3rdparty.dat"), Rewritten(before, game, {0, 1}));
  struct stat now {};
  ASSERT_EQ(stat((game / "Host" / "3rdparty.dat").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, was.st_ino) << "not written in place";
  chmod((game / "Host").c_str(), 0755);
}

}  // namespace
}  // namespace zelq
