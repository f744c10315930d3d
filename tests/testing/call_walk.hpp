// The walk of whole runs on a real host through its faulty program (the
// upgrade with the host's call table under the test's control): each call of
// a clean run of a game failed with each error of the host that fits it, and
// made the point where the program ends, as a kill would. After each: the
// program stopped with the code the host's error table gives (or went on
// where the failure is not reported or is tried again), nothing of any
// node's or list's data is lost, the files stand in a stage of their
// converters; and run again without a fault, the upgrade finishes as one
// uninterrupted run leaves the tree or stops with its code having changed
// nothing. A host says only how a run starts and which errors fit its calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/game_tree.hpp"
#include "testing/sample_game.hpp"
#include "testing/walk_games.hpp"

namespace zelq::testing {

// An error by its number, and the DOS codes the host's table gives it: on a
// write, on a read, elsewhere.
struct HostError {
  const char* name;
  unsigned long number;
  int code, onWrite, onRead;
};

struct WalkRun {
  int status = 0;
  std::string output;
  bool allDone = false;
};

class CallWalk : public ::testing::TestWithParam<WalkPart> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Each call failed with each error that fits it.
  void FailEveryCall();
  // The program ended at each call.
  void EndAtEveryCall();

  // The host's: where the game lies, the program's name there, the faulty
  // program on the game's file system (linked into the game for each run),
  // where the clean run logs its calls, and a run in the game answering y,
  // with `fault` in its environment where it is not empty.
  virtual std::filesystem::path Game() const = 0;
  virtual std::string ProgramName() const = 0;
  virtual std::filesystem::path Program() const = 0;
  virtual std::filesystem::path LogFile() const = 0;
  virtual WalkRun Run(const std::string& fault) = 0;
  // The errors each call may answer with.
  virtual std::vector<HostError> FittingErrors(const std::string& call) const = 0;
  // Whether the run that `error` at `call` stopped ended as it may: by
  // default with one of the error's codes and its message.
  virtual bool Fits(const std::string& call, const HostError& error, const WalkRun& run) const;
  static bool StoppedWith(const WalkRun& run, const std::vector<int>& codes);
  // What the host adds to the figures.
  virtual std::string Notes() const { return ""; }
  // Whether how many calls of a kind a run makes depends on the clock (a
  // listing kept by its time stamps), so that a run may end before the call
  // that a clean one made.
  virtual bool CallsVary() const { return false; }

 private:
  Files Tree() const;
  void Restore();
  void JudgeState(const std::string& point);
  void RunAgain(const std::string& point);
  void Walk(const std::function<void(const std::string& call, long nth,
                                     const std::string& point)>& point);

  Sample sample_;
  Files pristine_, finished_;
  std::vector<std::string> calls_;
  struct Tally {
    long failed = 0, stopped = 0, wentOn = 0, ended = 0;
    long finishedAgain = 0, stoppedAgain = 0, lost = 0;
  } tally_;
  int shown_ = 0;
};

}  // namespace zelq::testing
