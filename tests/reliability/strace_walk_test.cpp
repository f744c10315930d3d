// The walk at the kernel's boundary: a whole run of the sample under strace,
// killed at the points of the walk's plan (walk_games.hpp says which), libc's
// own calls among them. The calls that change the tree are told from a clean
// run's trace. After each kill: every node's and list's data still stands
// whole in one of its files, the files are in one of the stages the
// converters go through, each with its origin's owner and mode; and run
// again without a fault, as an operator would, the upgrade ends "All done!"
// with the tree byte for byte as one uninterrupted run leaves it, or stops
// with its code before it changes anything. The failures are the call-table
// walk's (call_walk_test.cpp), which fails every call strace could and those
// it cannot tell apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "reliability/whole_run.hpp"
#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/host_build.hpp"
#include "testing/owners.hpp"
#include "testing/process.hpp"
#include "testing/rerun.hpp"
#include "testing/sample_game.hpp"
#include "testing/stages.hpp"
#include "testing/temp_dir.hpp"
#include "testing/walk_games.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Whether a traced call may change the tree: every call but those that only
// look, and an open that neither makes, cuts nor opens for writing.
bool Changes(const Call& call) {
  if (call.name == "openat" || call.name == "open")
    return Has(call.line, "O_CREAT") || Has(call.line, "O_TRUNC") ||
           Has(call.line, "O_WRONLY") || Has(call.line, "O_RDWR") || Has(call.line, "O_TMPFILE");
  for (const char* looks :
       {"read", "pread64", "readv", "lseek", "fstat", "newfstatat", "statx", "stat", "lstat",
        "getdents64", "readlink", "readlinkat", "close", "flock", "fcntl", "fchdir", "chdir",
        "access", "faccessat", "faccessat2", "inotify_add_watch", "fstatfs", "statfs", "getcwd",
        "ioctl", "dup", "dup2", "dup3", "fsync", "fdatasync", "mmap", "poll"}) {
    if (call.name == looks) return false;
  }
  return true;
}

bool AllDone(const std::string& output) { return output.ends_with("All done!\r\n\r\n"); }

// What one uninterrupted run leaves of the sample game.
const Files& TheFinishedTree() {
  static const Files finished = [] {
    TempDir root;
    PlaceSample(root.path());
    const fs::path game = GameBelow(root.path());
    Ended run = RunProgram({(game / "zelq-upgrade").string()}, game, "y");
    if (!AllDone(run.output)) throw std::runtime_error("the uninterrupted run failed");
    return FilesBelow(game);
  }();
  return finished;
}

class StraceWalk : public ::testing::TestWithParam<WalkPart> {
 protected:
  void SetUp() override {
    const Baseline& baseline = TheBaseline(Unnamed());
    std::map<std::string, long> numbered;
    std::vector<WalkCall> seen;
    for (const Call& call : baseline.calls) {
      seen.push_back({call.name, Changes(call)});
      nth_.push_back(++numbered[call.name]);
    }
    ASSERT_FALSE(seen.empty()) << "no calls traced";
    calls_ = baseline.calls;
    plan_ = PlanWalk(seen);
  }

  bool Unnamed() const { return GetParam().game.unnamedFiles; }

  // Killed at the call at `at`: the game it left, in `root`.
  fs::path KilledAt(const TempDir& root, std::size_t at) {
    const std::string& call = calls_[at].name;
    const std::string inject = call + ":signal=SIGKILL:when=" + std::to_string(nth_[at]);
    const TracedRun run = WholeRun(root.path(), {"-e", "trace=" + call, "-e", "inject=" + inject},
                                   Unnamed());
    // The POSIX way keeps a listing by its time stamps, so that a run may make
    // fewer calls of a kind than the traced one and finish before the Nth.
    const bool notReached = !kLinuxCalls && run.status == 0;
    EXPECT_TRUE(run.status == 128 + SIGKILL || notReached)
        << Named(at) << ": not killed, status " << run.status;
    return GameBelow(root.path());
  }

  std::string Named(std::size_t at) const {
    return std::string(GetParam().game.name) + " call " + std::to_string(at + 1) + " (" +
           calls_[at].line + ") killed";
  }

  void Problem(const std::string& point, const std::string& problem) {
    if (shown_++ < 20) ADD_FAILURE() << point << ": " << problem;
  }

  void OwnerCheck(const std::string& point, const fs::path& game, const Interim& interim) {
    for (const std::string& problem :
         OwnerProblems(OwnersBelow(game), TheSampleOwners(), FilesBelow(game), interim))
      Problem(point, problem);
  }

  // The next run, with nothing tampered with, on what the kill left.
  void RunAgain(const std::string& point, const fs::path& game) {
    const SeenTree left{FilesBelow(game), OwnersBelow(game)};
    const Ended run = RunAgainIn(game, Unnamed());
    const RerunVerdict verdict =
        JudgeRerun(left, {run.status, AllDone(run.output), FailureCode(run.output)},
                   {FilesBelow(game), OwnersBelow(game)}, TheFinishedTree(), TheSampleOwners());
    finishedAgain_ += verdict.finished;
    if (verdict.stoppedWith) ++stoppedAgain_[*verdict.stoppedWith];
    for (const std::string& problem : verdict.problems) Problem(point, problem);
  }

  void TearDown() override {
    long changing = 0;
    for (const Call& call : calls_) changing += Changes(call);
    std::string stops;
    for (const auto& [code, count] : stoppedAgain_)
      stops += " " + std::to_string(count) + " with " + std::to_string(code);
    std::printf("%s%s: %zu calls traced, %ld changing; %ld killed, %ld lost%s; run again: %ld "
                "finished, stopped:%s\n",
                GetParam().game.name, plan_.full ? " (full walk)" : "", calls_.size(), changing,
                killed_, lost_,
                plan_.full ? (", " + std::to_string(differ_) + " unlike their gap's end").c_str()
                           : "",
                finishedAgain_, stops.empty() ? " none" : stops.c_str());
  }

  std::vector<Call> calls_;
  std::vector<long> nth_;  // each call's number among those of its name
  WalkPlan plan_;
  long killed_ = 0, lost_ = 0, finishedAgain_ = 0, differ_ = 0;
  std::map<int, long> stoppedAgain_;
  int shown_ = 0;
};

TEST_P(StraceWalk, KilledAnywhereLosesNothing) {
  const std::vector<std::size_t> points = EndsOf(GetParam(), plan_);
  ASSERT_FALSE(points.empty()) << "a shard with no point to walk";
  std::map<std::size_t, Files> standing;  // a full walk's: what each gap's end leaves
  for (std::size_t at : points) {
    const std::string point = Named(at);
    TempDir root;
    const fs::path game = KilledAt(root, at);
    ++killed_;
    if (plan_.full) {
      const std::size_t end = plan_.endFor[at];
      if (!standing.contains(end)) {
        TempDir other;
        standing[end] = FilesBelow(end == at ? game : KilledAt(other, end));
      }
      if (standing[end] != FilesBelow(game)) {
        ++differ_;
        Problem(point, "leaves another tree than the end of its gap, call " +
                           std::to_string(end + 1));
      }
    }
    const Verdict verdict = Judge(FilesBelow(game));
    lost_ += verdict.lost;
    EXPECT_FALSE(verdict.lost) << point;
    for (const std::string& problem : verdict.problems) Problem(point, problem);
    const bool madeUnnamed = Unnamed() && kLinuxCalls;
    OwnerCheck(point, game, {!madeUnnamed, {geteuid(), getegid(), 0600}});
    RunAgain(point, game);
  }
}

// The POSIX way makes no unnamed files: there the sample without them is the
// sample's walk again. Where Linux's way makes them, the sample without them
// differs where files are made: it is walked at every 3rd point.
std::vector<WalkPart> StraceParts() {
  if (!kLinuxCalls) return WalkParts({{"sample", MakeTheSample}});
  return WalkParts({{"sample", MakeTheSample},
                    {"sample_no_unnamed_files", MakeTheSample, 3, false}});
}

INSTANTIATE_TEST_SUITE_P(Games, StraceWalk, ::testing::ValuesIn(StraceParts()), WalkPartName);

}  // namespace
}  // namespace zelq
