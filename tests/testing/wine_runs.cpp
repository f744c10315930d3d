/*
 * Runs a program under Wine and repeats a start that failed, so up to four runs in all;
 * `failedStarts` is added to, not reset, and a fourth failure is returned uncounted.
 */
#include "testing/wine_runs.hpp"

namespace zelq::testing {

bool WinesFailedStart(int status, std::string_view output, std::string_view errors) {
  return status == 1 && output.empty() && errors.empty();
}

Ended RunUnderWine(const std::vector<std::string>& arguments,
                   const std::filesystem::path& directory, std::string_view input,
                   long& failedStarts) {
  std::vector<std::string> argv = {Environment("ZELQ_WINE")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Ended ended = RunProgram(argv, directory, input);
  for (int again = 0; again < 3 && WinesFailedStart(ended.status, ended.output); ++again) {
    ++failedStarts;
    ended = RunProgram(argv, directory, input);
  }
  return ended;
}

}  // namespace zelq::testing
