// The walk of whole runs on a real host through its faulty program (the
// upgrade with the host's call table under the test's control): each call of
// a clean run of a game failed with each error of the host that fits it, and
// made the point where the program ends, as a kill would, at the points the
// walk's plan takes (walk_games.hpp says which). After each: the
// program stopped with a code the host's error table gives the error (or
// went on where the failure is not reported or is tried again), nothing of
// any node's or list's data is lost, the files stand in a stage of their
// converters; and run again without a fault, the upgrade finishes as one
// uninterrupted run leaves the tree or stops with its code having changed
// nothing. A host says only how a run starts, which errors fit its calls and
// what they say, and which call flushes; the codes its table gives them are
// asked of its faulty program, which has the host's own table. Each run is
// judged by how it ended and what it left, never by the way the program
// took to get there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testing/game_tree.hpp"
#include "testing/rerun.hpp"
#include "testing/sample_game.hpp"
#include "testing/walk_games.hpp"

namespace zelq::testing {

// An error by its number. A plain one tells of the device or the system's
// means alone: the codes the host's table gives it (elsewhere, on a write,
// on a read; on a flush, at a flush) say all that the program may make of
// it, and of the plain errors that fit a call, one of each codes is walked.
// The others say something of a name or a lock, or ask for the call again:
// each is walked. What one says of a name may stop the run with a code of
// its own besides the table's: a name missing where its directory is too
// (3), a name taken or a link, refused (5), a lock held (5). One that asks
// for the call again stops no run.
struct HostError {
  const char* name;
  unsigned long number;
  bool plain = true;
  int says = 0;
  bool again = false;
  int code = 0, onWrite = 0, onRead = 0, onFlush = 0;  // the host's, asked in SetUp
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
  // where the clean run logs its calls, and a run in the game given `input`
  // (the answer y), with `fault` in its environment where it is not empty.
  virtual std::filesystem::path Game() const = 0;
  virtual std::string ProgramName() const = 0;
  virtual std::filesystem::path Program() const = 0;
  virtual std::filesystem::path LogFile() const = 0;
  virtual WalkRun Run(const std::string& fault, std::string_view input = "y") = 0;
  // The errors each call may answer with, and all of them.
  virtual std::vector<HostError> FittingErrors(const std::string& call) const = 0;
  virtual std::vector<HostError> AllErrors() const = 0;
  // The call that flushes a file's data to the disk.
  virtual std::string FlushCall() const = 0;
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
  // The errors walked at `call`, their codes the host's.
  std::vector<HostError> Walked(const std::string& call) const;
  bool EndedAsItMay(const std::string& call, const HostError& error, const WalkRun& run) const;
  void Walk(const std::vector<std::size_t>& mine,
            const std::function<void(std::size_t at, const std::string& point)>& point);
  Files EndedAt(std::size_t at);

  Sample sample_;
  Files pristine_, finished_;
  std::vector<WalkCall> calls_;
  std::vector<long> nth_;  // each call's number among those of its name
  WalkPlan plan_;
  std::vector<HostError> errors_;
  struct Tally {
    long failed = 0, stopped = 0, wentOn = 0, ended = 0;
    long finishedAgain = 0, stoppedAgain = 0, runAgain = 0, lost = 0, differ = 0;
  } tally_;
  std::map<std::size_t, RerunVerdict> reruns_;  // by the tree left
  int shown_ = 0;
};

}  // namespace zelq::testing
