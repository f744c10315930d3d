/*
 * Builds one command line for the upgrade and runs it with strace or without, so that a first run
 * and a rerun differ in the tracing alone. WholeRun lays out a fresh sample before it starts
 * strace; RunAgainIn takes the tree as the earlier run left it. TheBaseline keeps an untampered
 * WholeRun, whose calls tell a test which ones to aim at.
 */
#include "reliability/whole_run.hpp"

#include <stdexcept>

#include "testing/sample_game.hpp"
#include "testing/temp_dir.hpp"

namespace zelq::testing {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Program(const fs::path& game, bool unnamedFiles) {
  const std::string program = (game / "zelq-upgrade").string();
  if (unnamedFiles) return {program};
  // The macro's value goes first, so it is what gets run, with the upgrade's path as its argument.
  return {ZELQ_NO_UNNAMED_FILES, program};
}

}  // namespace

TracedRun WholeRun(const fs::path& root, const std::vector<std::string>& options,
                   bool unnamedFiles) {
  PlaceSample(root);
  std::vector<std::string> strace = {"-f", "-y"};
  for (const std::string& path : GamePaths(root)) strace.insert(strace.end(), {"-P", path});
  strace.insert(strace.end(), options.begin(), options.end());
  const fs::path game = GameBelow(root);
  // The operator's answer on standard input: no terminal to type it on.
  return RunTraced(strace, Program(game, unnamedFiles), game, "y");
}

Ended RunAgainIn(const fs::path& game, bool unnamedFiles) {
  return RunProgram(Program(game, unnamedFiles), game, "y");
}

const Baseline& TheBaseline(bool unnamedFiles) {
  static const auto made = [](bool unnamed) {
    TempDir root;
    Baseline b;
    b.game = GameBelow(root.path());
    b.run = WholeRun(root.path(), {"-e", "trace=%file,%desc"}, unnamed);
    // A throw leaves the caller's static unset, so the next call runs the baseline afresh.
    if (b.run.status != 0) throw std::runtime_error("the untouched run failed:\n" + b.run.output);
    b.calls = b.run.calls;
    for (const Call& call : b.calls) ++b.counts[call.name];
    return b;
  };
  if (!unnamedFiles) {
    static const Baseline without = made(false);
    return without;
  }
  static const Baseline with = made(true);
  return with;
}

}  // namespace zelq::testing
