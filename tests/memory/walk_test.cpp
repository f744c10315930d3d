// The whole upgrade on the memory host, through the fault host: failed with
// each code that fits the call, and killed or cut off from power (the power
// cut keeping none, some or all of the writes not yet flushed), at the
// points of the walk's plan (walk_games.hpp says which). After each: the
// program stopped with the code and its message (or went on where the
// failure is not reported), nothing of any node's or list's data is lost,
// and the files stand in a stage of their converters.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "memory/in_memory.hpp"
#include "testing/failure_message.hpp"
#include "testing/rerun.hpp"
#include "testing/sample_game.hpp"
#include "testing/stages.hpp"
#include "testing/temp_dir.hpp"
#include "testing/walk_games.hpp"

namespace zelq {
namespace {

using namespace zelq::testing;
using Kind = Fault::Kind;

// The codes a host may answer for each call: those of the host's error table
// that its system calls can give.
std::vector<int> FittingCodes(Call call) {
  switch (call) {
    case Call::Attributes:
      return {5, 162};
    case Call::Open:
      return {4, 5, 162};
    case Call::Create:
      return {4, 5, 101, 150, 162};
    case Call::Read:
      return {161};
    case Call::Write:
      return {101, 160};
    case Call::Seek:
      return {162};
    case Call::Close:
      return {160};
    case Call::Erase:
    case Call::EraseIfPresent:
      return {5, 162};
    case Call::Lock:
      return {5};
    case Call::ListLock:
      return {3, 4, 5, 162};
    case Call::ProgramPath:
      return {162};
    case Call::Step:
      return {};
  }
  return {};
}

// How the run may end after the call failed.
bool EndsAsItMay(Call call, int code, const MemoryRun& run) {
  const bool wentOn = run.status == 0 && run.allDone;
  // The program directory is empty without its path: nothing fails, but a
  // leftover NewParty.qvx begun with the directory's launch lines is then no
  // prefix of the list as rewritten: which list it holds cannot be told.
  if (call == Call::ProgramPath)
    return wentOn || (run.status == 5 && IsFailureMessage(run.message, 5));
  return run.status == code && IsFailureMessage(run.message, code);
}

struct Tally {
  int failed = 0, cut = 0, stopped = 0, wentOn = 0;
  int finishedAgain = 0, stoppedAgain = 0, differ = 0;
};

class MemoryWalk : public ::testing::TestWithParam<WalkPart> {
 protected:
  void SetUp() override {
    sample = GetParam().game.make(disk.path() / "GAME");
    LoadGame(memory, disk.path() / "GAME");
    // Run as root over files of other users, with permissions of their own.
    owners = VariedOwners(GameInMemory(memory), true);
    GiveGameOwnersInMemory(memory, owners);
    memory.SetUnnamedFiles(GetParam().game.unnamedFiles);
    start = memory.Save();
    const MemoryRun clean = RunInMemory(memory);
    ASSERT_EQ(clean.status, 0) << clean.message;
    ASSERT_TRUE(clean.allDone);
    calls = clean.calls;
    std::vector<WalkCall> seen;
    for (std::size_t i = 0; i < calls.size(); ++i)
      seen.push_back({CallName(calls[i]), clean.changes[i]});
    plan = PlanWalk(seen);
    finished = GameInMemory(memory);
    Verdict done = testing::Judge(finished, sample);
    ASSERT_TRUE(done.problems.empty()) << done.problems.front();
    const auto wrong = OwnerProblems(GameOwnersInMemory(memory), owners, finished);
    ASSERT_TRUE(wrong.empty()) << wrong.front();
  }

  // The state a point left, judged: its files in a stage, each with its
  // origin's owner and mode (or, without unnamed files, a file just made
  // still the process's).
  void JudgeState(const std::string& point, Writes writes = Writes::InOrder) {
    Verdict verdict = testing::Judge(GameInMemory(memory), sample, writes);
    EXPECT_FALSE(verdict.lost) << point;
    for (const std::string& problem : verdict.problems) {
      if (shown++ < 20) ADD_FAILURE() << point << ": " << problem;
    }
    const Interim interim{!GetParam().game.unnamedFiles, {0, 0, 0600}};
    for (const std::string& problem :
         OwnerProblems(GameOwnersInMemory(memory), owners, GameInMemory(memory), interim)) {
      if (shown++ < 20) ADD_FAILURE() << point << ": " << problem;
    }
  }

  void RunAgain(const std::string& point) {
    const SeenTree left{GameInMemory(memory), GameOwnersInMemory(memory)};
    const MemoryRun again = RunInMemory(memory);
    std::optional<int> code;
    if (IsFailureMessage(again.message, again.status)) code = again.status;
    const RerunVerdict verdict =
        JudgeRerun(left, {again.status, again.allDone, code},
                   {GameInMemory(memory), GameOwnersInMemory(memory)}, finished, owners);
    tally.finishedAgain += verdict.finished;
    tally.stoppedAgain += !verdict.finished;
    for (const std::string& problem : verdict.problems) {
      if (shown++ < 20) ADD_FAILURE() << point << ", " << problem;
    }
  }

  void PrintRunsAgain() {
    std::printf("  run again: %d finished, %d stopped\n", tally.finishedAgain, tally.stoppedAgain);
  }

  // The part's points, each by its number in the run (from 1).
  template <typename Point>
  void Walk(const std::vector<std::size_t>& mine, Point point) {
    ASSERT_FALSE(mine.empty()) << "a shard with no point to walk";
    for (std::size_t i : mine) point(static_cast<long>(i + 1), calls[i]);
  }

  // The ends at every call of a full walk, each beside the end that stands
  // for its gap: the same tree and disk.
  template <typename End>
  void CompareWithItsGap(long n, const End& end) {
    if (!plan.full) return;
    const long standing = static_cast<long>(plan.endFor[static_cast<std::size_t>(n - 1)]) + 1;
    if (standing == n) return;
    const Files left = GameInMemory(memory);
    memory.Restore(start);
    end(standing);
    if (GameInMemory(memory) != left) {
      ++tally.differ;
      ADD_FAILURE() << Named(n, calls[static_cast<std::size_t>(n - 1)], "")
                    << "leaves another tree than the end of its gap, call " << standing;
    }
    memory.Restore(start);
    end(n);
  }

  std::string Named(long n, Call call, const std::string& fault) {
    return std::string(GetParam().game.name) + " call " + std::to_string(n) + " (" +
           CallName(call) + ") " + fault;
  }

  TempDir disk;
  Sample sample;
  Owners owners;  // the game's before any run
  MemoryHost memory;
  std::shared_ptr<const MemoryHost::Snapshot> start;
  std::vector<Call> calls;
  WalkPlan plan;
  Files finished;
  Tally tally;
  int shown = 0;
};

TEST_P(MemoryWalk, EveryCallFailedStopsWithItsCodeAndLosesNothing) {
  std::vector<std::size_t> points;
  for (std::size_t i : plan.failures) {
    if (!FittingCodes(calls[i]).empty()) points.push_back(i);
  }
  Walk(FailuresOf(GetParam(), points), [&](long n, Call call) {
    for (int code : FittingCodes(call)) {
      memory.Restore(start);
      const std::string point = Named(n, call, "failed with " + std::to_string(code));
      const MemoryRun run = RunInMemory(memory, {Kind::Fail, n, code});
      EXPECT_TRUE(EndsAsItMay(call, code, run))
          << point << ": status " << run.status << ", " << run.message;
      ++tally.failed;
      tally.stopped += run.status != 0;
      tally.wentOn += run.status == 0;
      JudgeState(point);
      RunAgain(point);
    }
  });
  std::printf("%s: %zu calls, %d failed: %d stopped, %d went on\n", GetParam().game.name,
              calls.size(), tally.failed, tally.stopped, tally.wentOn);
  PrintRunsAgain();
}

TEST_P(MemoryWalk, KilledAtEveryCallLosesNothing) {
  Walk(EndsOf(GetParam(), plan), [&](long n, Call call) {
    memory.Restore(start);
    const MemoryRun run = RunInMemory(memory, {Kind::Kill, n});
    const std::string point = Named(n, call, "killed");
    EXPECT_EQ(run.status, -1) << point;
    CompareWithItsGap(n, [&](long at) { RunInMemory(memory, {Kind::Kill, at}); });
    ++tally.cut;
    JudgeState(point);
    RunAgain(point);
  });
  std::printf(
      "%s: %zu calls, %d killed%s\n", GetParam().game.name, calls.size(), tally.cut,
      plan.full ? (", " + std::to_string(tally.differ) + " unlike their gap's end").c_str() : "");
  PrintRunsAgain();
}

// The disk may have written back any of the pieces not yet flushed: none,
// every other one (which leaves holes), or all.
TEST_P(MemoryWalk, CutOffAtEveryCallLosesNothing) {
  Walk(EndsOf(GetParam(), plan), [&](long n, Call call) {
    for (Keeps keeps : {Keeps::None, Keeps::Some, Keeps::All}) {
      memory.Restore(start);
      const MemoryRun run = RunInMemory(memory, {Kind::Cut, n}, keeps);
      CompareWithItsGap(n, [&](long at) { RunInMemory(memory, {Kind::Cut, at}, keeps); });
      const std::string point =
          Named(n, call,
                "cut off, keeping " + std::string(keeps == Keeps::None   ? "none"
                                                  : keeps == Keeps::Some ? "some"
                                                                         : "all"));
      EXPECT_EQ(run.status, -1) << point;
      ++tally.cut;
      JudgeState(point, keeps == Keeps::Some ? Writes::AnyOrder : Writes::InOrder);
      RunAgain(point);
    }
  });
  std::printf(
      "%s: %zu calls, %d cut%s\n", GetParam().game.name, calls.size(), tally.cut,
      plan.full ? (", " + std::to_string(tally.differ) + " unlike their gap's end").c_str() : "");
  PrintRunsAgain();
}

// The game whose run repeats one step many times over (a list's nodes) is
// walked at every few points of its plan.
INSTANTIATE_TEST_SUITE_P(Games, MemoryWalk,
                         ::testing::ValuesIn(WalkParts({
                             {"sample", MakeTheSample},
                             {"sample_no_unnamed_files", MakeTheSample, 1, false},
                             {"leftovers", Leftovers},
                             {"list_cut_on_its_way_back", ListCutOnItsWayBack},
                             {"configs_of_777_records", ConfigsOf777Records},
                             {"configs_of_1554_records", ConfigsOf1554Records},
                             {"one_node", OneNode},
                             {"sixteen_nodes_one_list", SixteenNodesOneList},
                             {"all_nodes_one_list", AllNodesOneList, 2999},
                         })),
                         WalkPartName);

}  // namespace
}  // namespace zelq
