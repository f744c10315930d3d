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

// What a process learns once, each a Wine start under Wine: the host's codes
// for its errors, and each game's clean run (the failures and the ends of a
// game's slice take the same).
struct CleanRun {
  std::vector<WalkCall> calls;
  std::vector<long> nth;
  Files finished;
};

void CallWalk::SetUp() {
  sample_ = GetParam().game.make(Game());
  pristine_ = FilesBelow(Game());
  fs::create_hard_link(Program(), Game() / ProgramName());
  static std::vector<HostError> known;
  if (known.empty()) {
    std::vector<HostError> errors = AllErrors();
    std::string numbers;
    for (const HostError& error : errors) numbers += std::to_string(error.number) + " ";
    setenv("ZELQ_CALL_CODES", numbers.c_str(), 1);
    const WalkRun asked = Run("", "");  // it reads nothing
    unsetenv("ZELQ_CALL_CODES");
    ASSERT_EQ(asked.status, 0) << asked.output;
    std::istringstream codes(asked.output);
    for (HostError& error : errors) {
      unsigned long number = 0;
      codes >> number >> error.code >> error.onWrite >> error.onRead >> error.onFlush;
      ASSERT_EQ(number, error.number) << "no codes for " << error.name << ": " << asked.output;
    }
    known = errors;
  }
  errors_ = known;
  static std::map<std::string, CleanRun> cleanRuns;
  auto [clean, first] = cleanRuns.try_emplace(GetParam().game.name);
  if (first) {
    setenv("ZELQ_CALL_LOG", LogFile().c_str(), 1);
    const WalkRun run = Run("");
    unsetenv("ZELQ_CALL_LOG");
    if (run.status != 0 || !run.allDone) cleanRuns.erase(clean);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(run.allDone);
    std::ifstream in(LogFile());
    std::map<std::string, long> numbered;
    CleanRun made;
    for (std::string line; std::getline(in, line);) {
      if (line.ends_with('\r')) line.pop_back();  // written in Windows' text mode
      const std::size_t space = line.rfind(' ');
      ASSERT_NE(space, std::string::npos) << "a call logged without its change: " << line;
      made.calls.push_back({line.substr(0, space), line.substr(space + 1) == "1"});
      made.nth.push_back(++numbered[made.calls.back().kind]);
    }
    made.finished = Tree();
    clean->second = std::move(made);
  }
  calls_ = clean->second.calls;
  nth_ = clean->second.nth;
  finished_ = clean->second.finished;
  ASSERT_FALSE(calls_.empty()) << "no calls logged";
  plan_ = PlanWalk(calls_);
  const Verdict done = Judge(finished_, sample_);
  ASSERT_TRUE(done.problems.empty()) << done.problems.front();
}

// Leaves the program's link out, so that trees compare by the game's files only.
Files CallWalk::Tree() const {
  Files files = FilesBelow(Game());
  files.erase(ProgramName());
  return files;
}

// Removing everything first also drops files that a faulty run added. The program is not among the
// pristine files and is linked anew.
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
    // The limit of 20 messages is shared with RunAgain for the whole test; lost data is reported
    // above regardless of it.
    if (shown_++ < 20) ADD_FAILURE() << point << ": " << problem;
  }
}

// The run after a stop depends on nothing but the tree the stop left, its
// files' bytes, owners and modes: of the stops that leave the same tree
// (failures in one gap, most of them), one is run again.
void CallWalk::RunAgain(const std::string& point) {
  const Files left = Tree();
  std::string key;
  for (const auto& [name, bytes] : left) key += name + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
  for (const auto& [name, owner] : OwnersBelow(Game()))
    key += name + '\0' + std::to_string(owner.uid) + ' ' + std::to_string(owner.gid) + ' ' +
           std::to_string(owner.mode) + '\0';
  auto [seen, first] = reruns_.try_emplace(std::hash<std::string>{}(key));
  if (first) {
    const WalkRun again = Run("");
    seen->second = JudgeRerun({left, {}}, {again.status, again.allDone, FailureCode(again.output)},
                              {Tree(), {}}, finished_, {});
    for (const std::string& problem : seen->second.problems) {
      if (shown_++ < 20) ADD_FAILURE() << point << ", " << problem;
    }
  }
  tally_.finishedAgain += seen->second.finished;
  tally_.stoppedAgain += !seen->second.finished;
  tally_.runAgain += first;
}

std::vector<HostError> CallWalk::Walked(const std::string& call) const {
  std::vector<HostError> walked;
  std::set<std::tuple<int, int, int>> codes;
  for (const HostError& fitting : FittingErrors(call)) {
    for (const HostError& error : errors_) {
      if (error.number != fitting.number) continue;
      // A flush's failure is told by the flush's code alone.
      const auto given = call == FlushCall() ? std::tuple{error.onFlush, 0, 0}
                                             : std::tuple{error.code, error.onWrite, error.onRead};
      if (plan_.full || !error.plain || codes.insert(given).second)
        walked.push_back(error);
    }
  }
  return walked;
}

// The part's points, each by its place in the run and its number among the
// calls of its name.
void CallWalk::Walk(const std::vector<std::size_t>& mine,
                    const std::function<void(std::size_t at, const std::string& point)>& point) {
  ASSERT_FALSE(mine.empty()) << "a shard with no point to walk";
  for (std::size_t i : mine) {
    point(i, std::string(GetParam().game.name) + " call " + std::to_string(i + 1) + " (" +
                 calls_[i].kind + " " + std::to_string(nth_[i]) + ")");
  }
}

// A run went on to the tree one run leaves, whether or not its last words
// reached the screen (a failed write there); or it stopped with its message
// and a code the error may give there: the host's for a flush at the flush,
// elsewhere one the host gives it (where, on a write or a read, the code
// tells) or the one it says of a name; or, failed while it asked its
// question, it ended as a break there, having changed nothing.
bool CallWalk::EndedAsItMay(const std::string& call, const HostError& error,
                            const WalkRun& run) const {
  if (run.status == 0) return run.allDone || Tree() == finished_;
  if (error.again) return false;
  if (run.status == 255) return run.output.ends_with("[Y/N] ^C\r\n") && Tree() == pristine_;
  const std::vector<int> codes = call == FlushCall()
                                     ? std::vector<int>{error.onFlush}
                                     : std::vector<int>{error.code, error.onWrite, error.onRead,
                                                        error.says};
  for (int code : codes) {
    if (code != 0 && run.status == code && FailureCode(run.output) == code) return true;
  }
  return false;
}

void CallWalk::FailEveryCall() {
  std::vector<std::size_t> points;
  for (std::size_t i : plan_.failures) {
    if (!FittingErrors(calls_[i].kind).empty()) points.push_back(i);
  }
  Walk(FailuresOf(GetParam(), points), [&](std::size_t at, const std::string& name) {
    const std::string& call = calls_[at].kind;
    for (const HostError& error : Walked(call)) {
      Restore();
      const std::string point = name + " failed with " + error.name;
      const WalkRun run =
          Run(call + " " + std::to_string(nth_[at]) + " " + std::to_string(error.number));
      ++tally_.failed;
      tally_.wentOn += run.status == 0;
      tally_.stopped += run.status != 0;
      EXPECT_TRUE(EndedAsItMay(call, error, run))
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
  const bool notReached = CallsVary() && run.status == 0 && run.allDone;
  EXPECT_TRUE(run.status == kEndedAtACall || notReached)
      << GetParam().game.name << " call " << at + 1 << ": status " << run.status;
  return Tree();
}

void CallWalk::EndAtEveryCall() {
  std::map<std::size_t, Files> standing;  // a full walk's: what each gap's end leaves
  Walk(EndsOf(GetParam(), plan_), [&](std::size_t at, const std::string& name) {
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
              "run again (%ld runs): %ld finished, %ld stopped; %ld lost%s\n",
              GetParam().game.name, plan_.full ? " (full walk)" : "", calls_.size(), changing,
              tally_.failed, tally_.stopped, tally_.wentOn, tally_.ended,
              plan_.full ? (", " + std::to_string(tally_.differ) + " unlike their gap's end").c_str()
                         : "",
              tally_.runAgain, tally_.finishedAgain, tally_.stoppedAgain, tally_.lost,
              Notes().c_str());
}

}  // namespace zelq::testing
