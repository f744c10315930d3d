// Whole runs on a sample tree as an operator meets them: a second copy
// started while the first runs, a list that another run holds, and a tree
// owned by the game's user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/strace.hpp"
#include "testing/temp_dir.hpp"
#include "testing/tree_state.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

const std::vector<std::string> kSample = {"--nodes", "0-3", "--players", "3", "--configs", "2"};

fs::path PlaceProgram(const fs::path& game) {
  fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
  return game / "zelq-upgrade";
}

// Whether some process holds a lock on `dir` (or, `waiting`, waits for one),
// as the system lists it; taking the lock to see would be in the way of the
// very run that is watched.
bool Locked(const fs::path& dir, bool waiting = false) {
  struct stat state {};
  if (stat(dir.c_str(), &state) != 0) return false;
  const std::string inode = ":" + std::to_string(state.st_ino) + " ";
  std::istringstream locks(ReadBytes("/proc/locks"));
  for (std::string line; std::getline(locks, line);) {
    if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos &&
        (line.find("->") != std::string::npos) == waiting)
      return true;
  }
  return false;
}

// The lock another run would hold on a directory, taken by the test.
class HeldLock {
 public:
  // Close-on-exec: a run started meanwhile would otherwise hold it too.
  explicit HeldLock(const fs::path& dir)
      : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, LOCK_EX), 0) << dir;
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The sample tree with its program in place, and its files before a run.
struct SampleGame {
  SampleGame() {
    fs::create_directories(game);
    EXPECT_TRUE(MakeSampleTree(game, kSample));
    program = PlaceProgram(game);
    before = FilesBelow(game);
  }
  TempDir dir;
  fs::path game = dir / "game", program;
  Files before;
};

void ExpectStopWithFive(const Ended& run) {
  EXPECT_EQ(run.status, 5);
  EXPECT_TRUE(IsFailureMessage(run.output.substr(run.output.rfind("Runtime")), 5)) << run.output;
}

// The first copy holds its lock two seconds, from strace's delay on the way
// back from taking it; the second runs meanwhile.
TEST(OneRunTest, ASecondCopyStopsWithFiveAndChangesNothing) {
  if (StracePath().empty()) GTEST_SKIP() << "strace is not installed";
  SampleGame sample;
  const fs::path &game = sample.game, &program = sample.program;
  const Files& before = sample.before;
  Child first(Launch{UnderStrace({"-qq", "-o", "/dev/null", "-e", "trace=flock", "-e",
                                   "inject=flock:delay_exit=2000000:when=1"},
                                  {program.string()}),
                      game, false, 80, 25, {}});
  first.Write("y");
  first.CloseInput();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Locked(game) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(Locked(game)) << "the first copy never took its lock";

  ExpectStopWithFive(RunProgram({program.string()}, game.string(), "y"));
  ExpectFiles(FilesBelow(game), before);

  std::string output;
  EXPECT_EQ(first.Wait([&] { first.Read(output, 10); }), 0);
  EXPECT_TRUE(output.ends_with("All done!\r\n\r\n")) << output;
  ExpectFiles(FilesBelow(game), Upgraded(game, before, {0, 1, 2, 3}));
}

TEST(OneRunTest, ARunWaitsForTheListThatAnotherHoldsAndGoesOn) {
  SampleGame sample;
  const fs::path &game = sample.game, &program = sample.program;
  const Files& before = sample.before;
  HeldLock list(game / "Host");
  Child run(Launch{{program.string()}, game, false, 80, 25, {}});
  run.Write("y");
  run.CloseInput();
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Locked(game / "Host", true) && std::chrono::steady_clock::now() < deadline)
    run.Read(output, 5);
  ASSERT_TRUE(Locked(game / "Host", true)) << "the run never waited for the list\n" << output;
  ExpectFiles(FilesBelow(game), before);
  list.Release();
  EXPECT_EQ(run.Wait([&] { run.Read(output, 10); }), 0);
  EXPECT_TRUE(output.ends_with("All done!\r\n\r\n")) << output;
  ExpectFiles(FilesBelow(game), Upgraded(game, before, {0, 1, 2, 3}));
}

// The wait is bounded: the run stops with 5 at the list's first node, before
// it has changed anything, and goes through once the list is let go.
TEST(OneRunTest, AListHeldPastTheWaitStopsTheRunWithFive) {
  SampleGame sample;
  const fs::path &game = sample.game, &program = sample.program;
  const Files& before = sample.before;
  HeldLock list(game / "Host");
  ExpectStopWithFive(RunProgram({program.string()}, game, "y"));
  ExpectFiles(FilesBelow(game), before);
  list.Release();
  Ended again = RunProgram({program.string()}, game, "y");
  EXPECT_TRUE(again.output.ends_with("All done!\r\n\r\n")) << again.output;
  ExpectFiles(FilesBelow(game), Upgraded(game, before, {0, 1, 2, 3}));
}

// Run as root over a tree that the game's user owns, mode 600: every file
// the run makes stays the user's, with no wider access at any moment.
TEST(OneRunTest, ConvertedFilesKeepTheirOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to give files away";
  TempDir dir;
  const fs::path game = dir / "game";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, kSample));
  GiveTree(game, 1000, 1000);
  for (const auto& entry : fs::recursive_directory_iterator(game)) {
    if (entry.is_regular_file())
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
  }
  const fs::path program = PlaceProgram(game);
  const Files before = FilesBelow(game);

  Ended run = RunProgram({program.string()}, game.string(), "y");
  ASSERT_EQ(run.status, 0) << run.output;
  ExpectFiles(FilesBelow(game), Upgraded(game, before, {0, 1, 2, 3}));
  for (const auto& [name, bytes] : FilesBelow(game)) {
    struct stat state {};
    ASSERT_EQ(stat((game / name).c_str(), &state), 0);
    EXPECT_EQ(state.st_uid, 1000u) << name;
    EXPECT_EQ(state.st_gid, 1000u) << name;
    EXPECT_EQ(state.st_mode & 07777, 0600u) << name;
  }
}

}  // namespace
}  // namespace zelq
