// Every call that a whole run makes on the game's files and directories,
// failed once in turn with each error that fits it, or made the point where
// the run is killed. After each run: the program stopped with the code of
// the error and its message, or went on where that failure is not reported;
// every node's and list's data still stands whole in one of its files; and
// the files are in one of the stages the converters go through. Then the
// upgrade is run again without a fault, as an operator would: it ends "All
// done!" with the tree byte for byte as one uninterrupted run leaves it, or
// stops with its code before it changes anything.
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
#include "testing/owners.hpp"
#include "testing/game_tree.hpp"
#include "testing/host_build.hpp"
#include "testing/process.hpp"
#include "testing/sample_game.hpp"
#include "testing/stages.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

struct Fault {
  const char* call;
  const char* error;  // nullptr: the run is killed at the call
  int shards = 1;     // CTest tests that share the call numbers, some 25 each
  // false: as on a file system that makes no unnamed files (and as the POSIX
  // way always does), where a file made from another is the process's with
  // 0600 until it is given away.
  bool unnamedFiles = true;
};

// One CTest test: the call numbers i of a fault with i % shards == shard.
struct Shard {
  Fault fault;
  int shard;
};

// How a run may end after its call failed.
struct Ending {
  std::optional<int> code;     // a failure stop with this code
  bool goesOn = false;         // the failure is not reported
  bool findsNoRecord = false;  // ... and the read behind it finds no record
};

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Whether the descriptor of `failed` is a directory's, by the last traced
// opening of its path. The game's root has none: it is opened by its name
// from the directory above it, on the walk down from "/", and that is no
// traced path.
bool OnDirectory(const Call& failed, const std::vector<Call>& calls) {
  for (const Call* c = &failed; c-- != calls.data();) {
    if (c->name == "openat" && Has(c->result, ("<" + failed.fdPath + ">").c_str()))
      return Has(c->line, "O_DIRECTORY");
  }
  return true;
}

// The codes follow the host's table of errors; which calls may fail unseen
// follows from where the program makes them. `failed` is one of `calls`.
Ending AllowedEnding(const Fault& fault, const Call& failed, const std::vector<Call>& calls) {
  const std::string call = fault.call, error = fault.error;
  if (call == "write") return {error == "ENOSPC" ? 101 : 160};
  if (call == "read") return {161};
  if (call == "fsync") return {160};
  if (call == "unlinkat" || call == "linkat") return {error == "EACCES" ? 5 : 162};
  if (call == "ftruncate") return {160};
  if (call == "renameat") return {error == "EACCES" ? 5 : 162};
  // A look-up that cannot look stops the run, an existence test's as well:
  // only a missing name or directory is absent.
  // A list's replacement refused its directory: the list is written in place.
  if (call == "openat" && error == "EACCES") {
    for (const SampleList& list : TheSample().lists) {
      if (Has(failed.line, ("/" + list.dir + ">, \".\", O_RDWR|O_CLOEXEC|O_TMPFILE").c_str()) ||
          Has(failed.line, "\"NewList.Qvx\""))
        return {std::nullopt, true};
    }
  }
  if (call == "openat") return {error == "EACCES" ? 5 : error == "EMFILE" ? 4 : 162};
  if (call == "newfstatat" || call == "statx" || call == "getdents64") return {162};
  // The end test of a record file does not report a failed move: it answers
  // "not at the end", and at the end the read that follows finds no record.
  // Before it, the first three moves on a configuration ask its size, which
  // must be known: they report.
  if (call == "lseek") {
    // A listing read afresh starts with a move back to the start: it reports.
    if (OnDirectory(failed, calls)) return {162};
    int before = 0;
    for (const Call* c = calls.data(); c != &failed; ++c)
      before += c->name == "lseek" && c->fdPath == failed.fdPath;
    if (before < 3 && failed.fdPath.ends_with("Quorvex.Cfg")) return {162};
    return {std::nullopt, true, true};
  }
  // A directory that cannot be entered to be watched is read afresh at each
  // look-up; a step back that fails leaves the run elsewhere, and stops it.
  if (call == "fchdir") {
    int before = 0;
    for (const Call* c = calls.data(); c != &failed; ++c) before += c->name == "fchdir";
    return before % 2 == 0 ? Ending{std::nullopt, true} : Ending{error == "EACCES" ? 5 : 162};
  }
  // The program directory is empty without its path: nothing fails.
  if (call == "readlink") return {std::nullopt, true};
  // A lock let go is closed in any case.
  if (call == "flock") return Has(failed.line, "LOCK_UN") ? Ending{std::nullopt, true} : Ending{162};
  if (call == "close") {
    // The descriptor's opening tells a directory (let go unchecked) from a
    // file, and a file made anew or cut (so written: a failed close is a
    // write fault) from one only read.
    if (OnDirectory(failed, calls)) return {std::nullopt, true};
    for (std::size_t i = static_cast<std::size_t>(&failed - calls.data()); i-- > 0;) {
      const Call& opened = calls[i];
      if (opened.name == "ftruncate" && opened.fdPath == failed.fdPath) return {160};
      // A list's replacement is closed under the list's name it was renamed to.
      const fs::path path = failed.fdPath;
      if (opened.name == "renameat" && opened.fdPath == path.parent_path().string() &&
          Has(opened.line, (", \"" + path.filename().string() + "\")").c_str()))
        return {160};
      if (opened.name != "openat" || !Has(opened.result, ("<" + failed.fdPath + ">").c_str()))
        continue;
      // A file made unnamed is opened by its name just after it was linked.
      const bool made = Has(opened.line, "O_CREAT") || (i > 0 && calls[i - 1].name == "linkat");
      return {made ? 160 : 162};
    }
  }
  return {};
}

struct Outcome {
  bool reached = false;  // the run made call N
  bool stopped = false, wentOn = false, killed = false, lost = false;
  bool finishedAgain = false;        // the second run ended "All done!"
  std::optional<int> stoppedAgain;   // ... or stopped with this code
  std::string tampered;  // the call as strace logged it
  std::vector<std::string> problems;
};

bool AllDone(const std::string& output) { return output.ends_with("All done!\r\n\r\n"); }

// What one uninterrupted run leaves of the sample game.
const Files& TheFinishedTree() {
  static const Files finished = [] {
    TempDir root;
    PlaceSample(root.path());
    const std::filesystem::path game = GameBelow(root.path());
    Ended run = RunProgram({(game / "zelq-upgrade").string()}, game, "y");
    if (!AllDone(run.output)) throw std::runtime_error("the uninterrupted run failed");
    return FilesBelow(game);
  }();
  return finished;
}

std::string Differences(const Files& actual, const Files& expected) {
  std::string names;
  for (const auto& [name, bytes] : expected) {
    auto found = actual.find(name);
    if (found == actual.end()) names += " " + name + " missing;";
    else if (found->second != bytes) names += " " + name + " differs;";
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.contains(name)) names += " " + name + " left;";
  }
  return names;
}

void AddOwnerProblems(const std::string& when, const std::filesystem::path& game,
                      const Interim& interim, Outcome& outcome) {
  for (const std::string& problem :
       OwnerProblems(OwnersBelow(game), TheSampleOwners(), FilesBelow(game), interim))
    outcome.problems.push_back(when + problem);
}

// The next run, with nothing tampered with, on what the stop left.
void RunAgain(const std::filesystem::path& game, bool unnamedFiles, Outcome& outcome) {
  const Files left = FilesBelow(game);
  const Owners leftOwners = OwnersBelow(game);
  Ended run = RunAgainIn(game, unnamedFiles);
  const Files after = FilesBelow(game);
  if (run.status == 0 && AllDone(run.output)) {
    outcome.finishedAgain = true;
    if (after != TheFinishedTree())
      outcome.problems.push_back("run again, it finished otherwise:" +
                                 Differences(after, TheFinishedTree()));
    AddOwnerProblems("run again, it finished, but ", game, {}, outcome);
  } else if (std::optional<int> code = FailureCode(run.output); code && run.status == *code) {
    outcome.stoppedAgain = code;
    if (after != left || OwnersBelow(game) != leftOwners)
      outcome.problems.push_back("run again, it stopped with " + std::to_string(*code) +
                                 " after changing" + Differences(after, left) +
                                 (OwnersBelow(game) != leftOwners ? " owners or modes" : ""));
  } else {
    outcome.problems.push_back("run again, it ended with status " + std::to_string(run.status));
  }
}

Outcome RunWithFault(const Fault& fault, int n) {
  TempDir root;
  const std::string call = fault.call, when = ":when=" + std::to_string(n);
  // A close or a move is judged by its descriptor's opening.
  const std::string traced = call == "close"   ? "openat,ftruncate,linkat,renameat,close"
                             : call == "lseek" ? "openat,lseek"
                                               : call;
  const std::string inject =
      call + (fault.error ? std::string(":error=") + fault.error : ":signal=SIGKILL") + when;
  std::vector<std::string> options = {"-e", "trace=" + traced, "-e", "inject=" + inject};
  // --seccomp-bpf stops the program at the traced calls only, which makes a
  // run twice as fast, but strace then delivers no injected signal.
  if (fault.error) options.push_back("--seccomp-bpf");
  TracedRun run = WholeRun(root.path(), options, fault.unnamedFiles);
  Outcome outcome;
  const std::vector<Call>& calls = run.calls;
  const bool killed = run.status == 128 + SIGKILL;
  const bool wentOn = run.status == 0 && run.output.find("All done!") != std::string::npos;
  const std::optional<int> code = FailureCode(run.output);
  if (fault.error) {
    const Call* failed = nullptr;
    for (const Call& c : calls) {
      if (c.name == call && Has(c.line, "(INJECTED)")) failed = &c;
    }
    if (failed == nullptr) return outcome;
    outcome.tampered = failed->line;
    Ending allowed = AllowedEnding(fault, *failed, calls);
    bool fits = (code && code == allowed.code && run.status == *code) ||
                (wentOn && allowed.goesOn) ||
                (allowed.findsNoRecord && code == 100 && run.status == 100);
    if (!fits) {
      outcome.problems.push_back(
          "status " + std::to_string(run.status) + " after " + failed->line + "\n  output ends: " +
          run.output.substr(run.output.size() - std::min<std::size_t>(80, run.output.size())));
    }
    outcome.stopped = code.has_value();
    outcome.wentOn = wentOn;
  } else {
    if (!killed && wentOn) return outcome;  // the run made fewer such calls
    outcome.killed = killed;
    if (!killed) outcome.problems.push_back("not killed: status " + std::to_string(run.status));
  }
  outcome.reached = true;
  const std::filesystem::path game = GameBelow(root.path());
  Verdict verdict = Judge(FilesBelow(game));
  outcome.lost = verdict.lost;
  for (const std::string& problem : verdict.problems) outcome.problems.push_back(problem);
  const bool madeUnnamed = fault.unnamedFiles && kLinuxCalls;
  AddOwnerProblems("", game, {!madeUnnamed, {geteuid(), getegid(), 0600}}, outcome);
  RunAgain(game, fault.unnamedFiles, outcome);
  return outcome;
}

struct Tally {
  int tried = 0, stopped = 0, wentOn = 0, killed = 0, lost = 0;
  int finishedAgain = 0;
  std::map<int, int> stoppedAgain;  // by code
};

std::string Stops(const std::map<int, int>& byCode) {
  std::string text;
  for (const auto& [code, count] : byCode)
    text += " " + std::to_string(count) + " with " + std::to_string(code);
  return text.empty() ? " none" : text;
}

Tally& Total(bool crash) {
  static Tally faults, crashes;
  return crash ? crashes : faults;
}

void Check(const Shard& shard) {
  const Fault& fault = shard.fault;
  const std::vector<int> all = CallNumbersToTry(fault.call, fault.unnamedFiles);
  ASSERT_FALSE(all.empty()) << "a whole run makes no " << fault.call;
  std::vector<int> numbers;
  for (std::size_t i = shard.shard; i < all.size(); i += fault.shards) numbers.push_back(all[i]);
  ASSERT_FALSE(numbers.empty()) << "more shards than calls to try";
  Tally tally;
  int shown = 0;
  for (int n : numbers) {
    const Outcome o = RunWithFault(fault, n);
    if (!o.reached) continue;
    ++tally.tried;
    tally.stopped += o.stopped;
    tally.wentOn += o.wentOn;
    tally.killed += o.killed;
    tally.lost += o.lost;
    tally.finishedAgain += o.finishedAgain;
    if (o.stoppedAgain) ++tally.stoppedAgain[*o.stoppedAgain];
    for (const std::string& problem : o.problems) {
      if (shown++ < 20) ADD_FAILURE() << fault.call << " #" << n << ": " << problem;
    }
  }
  EXPECT_EQ(tally.lost, 0);
  // Each run makes the calls of the untouched one up to the tampered call.
  EXPECT_EQ(tally.tried, static_cast<int>(numbers.size()));
  std::printf(
      "%-10s %-7s of %4d calls, shard %d of %d: %4zu tried, %4d reached: %4d stopped, "
      "%4d went on, %4d killed, %d lost\n",
      fault.call, fault.error ? fault.error : "SIGKILL",
      TheBaseline(fault.unnamedFiles).counts.at(fault.call),
      shard.shard + 1, fault.shards, numbers.size(), tally.tried, tally.stopped, tally.wentOn,
      tally.killed, tally.lost);
  std::printf("%-18s run again: %4d finished, stopped:%s\n", "", tally.finishedAgain,
              Stops(tally.stoppedAgain).c_str());
  Tally& total = Total(fault.error == nullptr);
  total.tried += tally.tried;
  total.lost += tally.lost;
  total.finishedAgain += tally.finishedAgain;
  for (const auto& [code, count] : tally.stoppedAgain) total.stoppedAgain[code] += count;
}

// Calls that only Linux's own way makes: statx, entering a directory to
// watch it, linking an unnamed file.
bool MadeByThisBuild(const Fault& fault) {
  const std::string call = fault.call;
  return kLinuxCalls || (call != "statx" && call != "fchdir" && call != "linkat");
}

// Without change reports every look-up reads its directory's listing afresh:
// a run makes the calls of a listing ten to a hundred times as often.
int ShardsOnThisBuild(const Fault& fault) {
  const std::string call = fault.call;
  const bool listing =
      call == "lseek" || call == "close" || call == "getdents64" || call == "newfstatat";
  return kLinuxCalls || !listing ? fault.shards : fault.shards * 10;
}

std::vector<Shard> Shards(std::initializer_list<Fault> faults) {
  std::vector<Shard> shards;
  for (Fault fault : faults) {
    if (!MadeByThisBuild(fault)) continue;
    // The POSIX way makes no unnamed files: such a row is its twin's run.
    if (!kLinuxCalls && !fault.unnamedFiles) continue;
    fault.shards = ShardsOnThisBuild(fault);
    for (int k = 0; k < fault.shards; ++k) shards.push_back({fault, k});
  }
  return shards;
}

std::string CaseName(const ::testing::TestParamInfo<Shard>& info) {
  const Fault& fault = info.param.fault;
  return std::string(fault.call) + "_" + (fault.error ? fault.error : "SIGKILL") +
         (fault.unnamedFiles ? "" : "_no_unnamed_files") +
         (fault.shards > 1 ? "_" + std::to_string(info.param.shard + 1) : "");
}

class FaultRunsTest : public ::testing::TestWithParam<Shard> {};

TEST_P(FaultRunsTest, StopsWithItsCodeAndLosesNothing) { Check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    EachCall, FaultRunsTest,
    ::testing::ValuesIn(Shards({{"write", "ENOSPC", 2}, {"write", "EIO", 2}, {"read", "EIO", 2},
                                {"fsync", "EIO", 2}, {"openat", "EACCES", 3},
                                {"openat", "EMFILE", 3}, {"openat", "EIO", 3},
                                {"unlinkat", "EACCES"}, {"unlinkat", "EIO"}, {"lseek", "EIO", 6},
                                {"newfstatat", "EIO"}, {"statx", "EIO", 3},
                                {"getdents64", "EIO"}, {"fchdir", "EACCES", 2},
                                {"close", "EIO", 3}, {"readlink", "EIO"}, {"linkat", "EIO"},
                                {"renameat", "EIO"}, {"flock", "ENOLCK"}})),
    CaseName);

class CrashPointsTest : public ::testing::TestWithParam<Shard> {};

TEST_P(CrashPointsTest, KilledAnywhereLosesNothing) { Check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    EachCall, CrashPointsTest,
    ::testing::ValuesIn(Shards({{"openat", nullptr, 3}, {"read", nullptr, 2},
                                {"write", nullptr, 2}, {"lseek", nullptr, 6},
                                {"fsync", nullptr, 2}, {"close", nullptr, 3},
                                {"unlinkat", nullptr}, {"newfstatat", nullptr},
                                {"statx", nullptr, 3},
                                {"getdents64", nullptr}, {"readlink", nullptr},
                                {"flock", nullptr}, {"linkat", nullptr}, {"renameat", nullptr},
                                {"openat", nullptr, 3, false}, {"fchown", nullptr, 1, false},
                                {"fchmod", nullptr, 1, false}, {"renameat", nullptr, 1, false}})),
    CaseName);

// The figures of a run of the whole suite in one process.
class Figures : public ::testing::Environment {
 public:
  void TearDown() override {
    const Tally& faults = Total(false);
    const Tally& crashes = Total(true);
    if (faults.tried + crashes.tried == 0) return;
    std::printf("calls failed: %d; crash points tried: %d; data lost: %d\n", faults.tried,
                crashes.tried, faults.lost + crashes.lost);
    std::printf("run again after a failed call: %d finished, stopped:%s\n", faults.finishedAgain,
                Stops(faults.stoppedAgain).c_str());
    std::printf("run again after a crash: %d finished, stopped:%s\n", crashes.finishedAgain,
                Stops(crashes.stoppedAgain).c_str());
  }
};

const auto* const kFigures = ::testing::AddGlobalTestEnvironment(new Figures);

}  // namespace
}  // namespace zelq
