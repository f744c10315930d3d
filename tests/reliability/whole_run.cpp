#include "reliability/whole_run.hpp"

#include <stdexcept>

#include "testing/sample_game.hpp"
#include "testing/temp_dir.hpp"

namespace zelq::testing {

namespace fs = std::filesystem;

TracedRun WholeRun(const fs::path& root, const std::vector<std::string>& options) {
  PlaceSample(root);
  std::vector<std::string> strace = {"-f", "-y"};
  for (const std::string& path : GamePaths(root)) strace.insert(strace.end(), {"-P", path});
  strace.insert(strace.end(), options.begin(), options.end());
  const fs::path game = GameBelow(root);
  // The operator's answer on standard input: no terminal to type it on.
  return RunTraced(strace, {(game / "zelq-upgrade").string()}, game, "y");
}

const Baseline& TheBaseline() {
  static const Baseline baseline = [] {
    TempDir root;
    Baseline b;
    b.game = GameBelow(root.path());
    b.run = WholeRun(root.path(), {"-e", "trace=%file,%desc"});
    if (b.run.status != 0) throw std::runtime_error("the untouched run failed:\n" + b.run.output);
    b.calls = b.run.calls;
    for (const Call& call : b.calls) ++b.counts[call.name];
    return b;
  }();
  return baseline;
}

namespace {

// The existence test of an absent node asks for the current directory's
// state and finds no such node directory in the listing it has.
bool IsAbsentNodeTest(const Call& call) {
  return call.name == "newfstatat" && call.text == "." && call.fdPath.empty();
}

}  // namespace

std::vector<int> CallNumbersToTry(const std::string& name) {
  const std::vector<Call>& calls = TheBaseline().calls;
  std::vector<int> numbers;
  int number = 0, alike = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name != name) continue;
    ++number;
    // Inside a row only, with neighbours alike: the calls next to a present
    // node are all tried.
    bool routine = i > 0 && i + 1 < calls.size() && IsAbsentNodeTest(calls[i - 1]) &&
                   IsAbsentNodeTest(calls[i]) && IsAbsentNodeTest(calls[i + 1]);
    if (!routine || alike++ % 8 == 0) numbers.push_back(number);
  }
  return numbers;
}

}  // namespace zelq::testing
