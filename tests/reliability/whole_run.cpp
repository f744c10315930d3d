#include "reliability/whole_run.hpp"

#include <numeric>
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

std::vector<int> CallNumbersToTry(const std::string& name) {
  const auto& counts = TheBaseline().counts;
  auto made = counts.find(name);
  std::vector<int> numbers(made == counts.end() ? 0 : static_cast<std::size_t>(made->second));
  std::iota(numbers.begin(), numbers.end(), 1);
  return numbers;
}

}  // namespace zelq::testing
