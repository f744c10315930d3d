#include "testing/call_walk.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "testing/failure_message.hpp"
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
  setenv("ZELQ_CALL_LOG", LogFile().c_str(), 1);
  const WalkRun clean = Run("");
  unsetenv("ZELQ_CALL_LOG");
  ASSERT_EQ(clean.status, 0) << clean.output;
  ASSERT_TRUE(clean.allDone);
  std::ifstream in(LogFile());
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();  // written in Windows' text mode
    calls_.push_back(line);
  }
  ASSERT_FALSE(calls_.empty()) << "no calls logged";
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
  const Files after = Tree();
  if (again.status == 0 && again.allDone) {
    ++tally_.finishedAgain;
    if (after != finished_ && shown_++ < 20)
      ADD_FAILURE() << point << ", run again: finished, but not as one run leaves the tree";
    return;
  }
  ++tally_.stoppedAgain;
  EXPECT_TRUE(FailureCode(again.output) == again.status)
      << point << ", run again: status " << again.status;
  if (after != left && shown_++ < 20)
    ADD_FAILURE() << point << ", run again: stopped with " << again.status << " and changed it";
}

// The points of this shard: the place of each walked call in the run, and
// its number among the calls of its name. Every call of a name is walked
// that a run makes `fewCalls` times at most (a few hundred); of the rest
// (the absent nodes' existence tests, the spinner's writes) every `stride`th.
void CallWalk::Walk(const std::function<void(const std::string& call, long nth,
                                             const std::string& point)>& point) {
  const WalkGame& game = GetParam().game;
  std::map<std::string, long> made, numbers;
  for (const std::string& call : calls_) ++made[call];
  long walked = 0;
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    const long nth = ++numbers[calls_[i]];
    if (made[calls_[i]] > game.fewCalls && i % static_cast<std::size_t>(game.stride) != 0) continue;
    if (walked++ % game.shards != GetParam().shard) continue;
    point(calls_[i], nth, std::string(game.name) + " call " + std::to_string(i + 1) + " (" +
                              calls_[i] + " " + std::to_string(nth) + ")");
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
  Walk([&](const std::string& call, long nth, const std::string& name) {
    for (const HostError& error : FittingErrors(call)) {
      Restore();
      const std::string point = name + " failed with " + error.name;
      const WalkRun run =
          Run(call + " " + std::to_string(nth) + " " + std::to_string(error.number));
      ++tally_.failed;
      // A stream's write that fails is reported to nobody: the run that
      // ends as the clean one with its closing lines unshown went on too.
      const bool wentOn = run.status == 0 && (run.allDone || Tree() == finished_);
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

void CallWalk::EndAtEveryCall() {
  Walk([&](const std::string& call, long nth, const std::string& name) {
    Restore();
    const std::string point = name + " ended";
    const WalkRun run = Run(call + " " + std::to_string(nth) + " end");
    ++tally_.ended;
    const bool notReached = CallsVary() && run.status == 0 && run.allDone;
    EXPECT_TRUE(run.status == kEndedAtACall || notReached) << point << ": status " << run.status;
    JudgeState(point);
    RunAgain(point);
  });
}

void CallWalk::TearDown() {
  std::printf("%s: %zu calls; %ld failed: %ld stopped, %ld went on; %ld ended; run again: "
              "%ld finished, %ld stopped; %ld lost%s\n",
              GetParam().game.name, calls_.size(), tally_.failed, tally_.stopped, tally_.wentOn,
              tally_.ended, tally_.finishedAgain, tally_.stoppedAgain, tally_.lost,
              Notes().c_str());
}

}  // namespace zelq::testing
