#include "testing/call_walk.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "testing/failure_message.hpp"
#include "testing/rerun.hpp"
#include "testing/stages.hpp"
#include "testing/temp_dir.hpp"

namespace zelq::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kEndedAtACall = 240;  // as the faulty programs end there

}  // namespace

void CallWalk::SetUp() {
  sample_ = GetParam().game.make(Game());
  pristine_ = FilesBelow(Game());
  fs::create_hard_link(Program(), Game() / ProgramName());
  // The host's codes for its errors, from its own table.
  errors_ = AllErrors();
  std::string numbers;
  for (const HostError& error : errors_) numbers += std::to_string(error.number) + " ";
  setenv("ZELQ_CALL_CODES", numbers.c_str(), 1);
  const WalkRun asked = Run("");
  unsetenv("ZELQ_CALL_CODES");
  ASSERT_EQ(asked.status, 0) << asked.output;
  std::istringstream codes(asked.output);
  for (HostError& error : errors_) {
    unsigned long number = 0;
    codes >> number >> error.code >> error.onWrite >> error.onRead;
    ASSERT_EQ(number, error.number) << "no codes for " << error.name << ": " << asked.output;
  }
  setenv("ZELQ_CALL_LOG", LogFile().c_str(), 1);
  const WalkRun clean = Run("");
  unsetenv("ZELQ_CALL_LOG");
  ASSERT_EQ(clean.status, 0) << clean.output;
  ASSERT_TRUE(clean.allDone);
  std::ifstream in(LogFile());
  std::map<std::string, long> numbered;
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();  // written in Windows' text mode
    const std::size_t space = line.rfind(' ');
    ASSERT_NE(space, std::string::npos) << "a call logged without its change: " << line;
    calls_.push_back({line.substr(0, space), line.substr(space + 1) == "1"});
    nth_.push_back(++numbered[calls_.back().kind]);
  }
  ASSERT_FALSE(calls_.empty()) << "no calls logged";
  plan_ = PlanWalk(calls_);
  finished_ = Tree();
  const Verdict done = Judge(finished_, sample_);
  ASSERT_TRUE(done.problems.empty()) << done.problems.front();
}

Files CallWalk::Tree() const {
  Files files = FilesBelow(Game());
  files.erase(ProgramName());
  return files;
}

void CallWalk::Restore() {
  fs::remove_all(Game());
  for (const auto& [path, bytes] : pristine_) {
    fs::create_directories((Game() / path).parent_path());
    WriteBytes(Game() / path, bytes);
  }
  fs::create_hard_link(Program(), Game() / ProgramName());
}

void CallWalk::JudgeState(const std::string& point) {
  const Verdict verdict = Judge(Tree(), sample_);
  if (verdict.lost) ++tally_.lost;
  EXPECT_FALSE(verdict.lost) << point;
  for (const std::string& problem : verdict.problems) {
    if (shown_++ < 20) ADD_FAILURE() << point << ": " << problem;
  }
}

void CallWalk::RunAgain(const std::string& point) {
  const Files left = Tree();
  const WalkRun again = Run("");
  const RerunVerdict verdict =
      JudgeRerun({left, {}}, {again.status, again.allDone, FailureCode(again.output)},
                 {Tree(), {}}, finished_, {});
  tally_.finishedAgain += verdict.finished;
  tally_.stoppedAgain += !verdict.finished;
  for (const std::string& problem : verdict.problems) {
    if (shown_++ < 20) ADD_FAILURE() << point << ", " << problem;
  }
}

std::vector<HostError> CallWalk::Walked(const std::string& call) const {
  std::vector<HostError> walked;
  std::set<std::tuple<int, int, int>> codes;
  for (const HostError& fitting : FittingErrors(call)) {
    for (const HostError& error : errors_) {
      if (error.number != fitting.number) continue;
      if (plan_.full || !error.plain ||
          codes.insert({error.code, error.onWrite, error.onRead}).second)
        walked.push_back(error);
    }
  }
  return walked;
}

// The part's points, each by its place in the run and its number among the
// calls of its name.
void CallWalk::Walk(const std::vector<std::size_t>& points,
                    const std::function<void(std::size_t at, const std::string& point)>& point) {
  const std::vector<std::size_t> mine = PointsOf(GetParam(), points);
  ASSERT_FALSE(mine.empty()) << "a shard with no point to walk";
  for (std::size_t i : mine) {
    point(i, std::string(GetParam().game.name) + " call " + std::to_string(i + 1) + " (" +
                 calls_[i].kind + " " + std::to_string(nth_[i]) + ")");
  }
}

bool CallWalk::StoppedWith(const WalkRun& run, const std::vector<int>& codes) {
  for (int code : codes) {
    if (run.status == code && FailureCode(run.output) == code) return true;
  }
  return false;
}

bool CallWalk::Fits(const std::string&, const HostError& error, const WalkRun& run) const {
  return StoppedWith(run, {error.code, error.onWrite, error.onRead});
}

void CallWalk::FailEveryCall() {
  std::vector<std::size_t> points;
  for (std::size_t i : plan_.failures) {
    if (!FittingErrors(calls_[i].kind).empty()) points.push_back(i);
  }
  Walk(points, [&](std::size_t at, const std::string& name) {
    const std::string& call = calls_[at].kind;
    for (const HostError& error : Walked(call)) {
      Restore();
      const std::string point = name + " failed with " + error.name;
      const WalkRun run =
          Run(call + " " + std::to_string(nth_[at]) + " " + std::to_string(error.number));
      ++tally_.failed;
      const bool wentOn = run.status == 0 && run.allDone;
      tally_.wentOn += wentOn;
      tally_.stopped += !wentOn;
      EXPECT_TRUE(wentOn || Fits(call, error, run))
          << point << ": status " << run.status << ", "
          << run.output.substr(run.output.size() > 80 ? run.output.size() - 80 : 0);
      JudgeState(point);
      RunAgain(point);
    }
  });
}

// What the program ended at the call at `at` leaves.
Files CallWalk::EndedAt(std::size_t at) {
  Restore();
  const WalkRun run = Run(calls_[at].kind + " " + std::to_string(nth_[at]) + " end");
  EXPECT_EQ(run.status, kEndedAtACall) << GetParam().game.name << " call " << at + 1;
  return Tree();
}

void CallWalk::EndAtEveryCall() {
  std::map<std::size_t, Files> standing;  // a full walk's: what each gap's end leaves
  Walk(plan_.ends, [&](std::size_t at, const std::string& name) {
    const std::string point = name + " ended";
    const Files left = EndedAt(at);
    ++tally_.ended;
    if (plan_.full) {
      // The end that stands for this point's gap leaves the same tree.
      const std::size_t end = plan_.endFor[at];
      if (!standing.contains(end)) standing[end] = end == at ? left : EndedAt(end);
      if (standing[end] != left) {
        ++tally_.differ;
        ADD_FAILURE() << point << " leaves another tree than the end of its gap, call " << end + 1;
      }
      Restore();
      Run(calls_[at].kind + " " + std::to_string(nth_[at]) + " end");
    }
    JudgeState(point);
    RunAgain(point);
  });
}

void CallWalk::TearDown() {
  long changing = 0;
  for (const WalkCall& call : calls_) changing += call.changes;
  std::printf("%s%s: %zu calls, %ld changing; %ld failed: %ld stopped, %ld went on; %ld ended%s; "
              "run again: %ld finished, %ld stopped; %ld lost%s\n",
              GetParam().game.name, plan_.full ? " (full walk)" : "", calls_.size(), changing,
              tally_.failed, tally_.stopped, tally_.wentOn, tally_.ended,
              plan_.full ? (", " + std::to_string(tally_.differ) + " unlike their gap's end").c_str()
                         : "",
              tally_.finishedAgain, tally_.stoppedAgain, tally_.lost, Notes().c_str());
}

}  // namespace zelq::testing
