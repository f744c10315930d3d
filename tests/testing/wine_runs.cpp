#include "testing/wine_runs.hpp"

namespace zelq::testing {

Ended RunUpgradeUnderWine(const std::string& program, const std::filesystem::path& directory,
                          std::string_view input, long& failedStarts) {
  const std::vector<std::string> argv = {Environment("ZELQ_WINE"), program};
  Ended ended = RunProgram(argv, directory, input);
  for (int again = 0; again < 3 && ended.status == 1 && ended.output.empty(); ++again) {
    ++failedStarts;
    ended = RunProgram(argv, directory, input);
  }
  return ended;
}

}  // namespace zelq::testing
