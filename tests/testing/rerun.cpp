/*
 * Judges the run that follows a stop. JudgeRerun sorts it into finished, ended without a matching
 * message, or stopped with its code, and collects a problem for each rule broken. Differences
 * supplies the file names for those messages.
 */
#include "testing/rerun.hpp"

namespace zelq::testing {

// Each entry starts with a space, so the text joins straight onto a message: a file only in
// expected gives " a missing;". Equal trees give an empty string.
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

RerunVerdict JudgeRerun(const SeenTree& left, const NextRun& run, const SeenTree& after,
                        const Files& finished, const Owners& before) {
  RerunVerdict verdict;
  if (run.status == 0 && run.allDone) {
    verdict.finished = true;
    if (after.files != finished)
      verdict.problems.push_back("run again, it finished otherwise:" +
                                 Differences(after.files, finished));
    if (!before.empty()) {
      for (const std::string& problem : OwnerProblems(after.owners, before, after.files))
        verdict.problems.push_back("run again, it finished, but " + problem);
    }
    return verdict;
  }
  // An empty optional equals no status, so an end without any failure message is caught here too.
  if (run.messageCode != run.status) {
    verdict.problems.push_back("run again, it ended with status " + std::to_string(run.status) +
                               (run.messageCode ? " and the message of " +
                                                      std::to_string(*run.messageCode)
                                                : " and no failure message"));
    return verdict;
  }
  verdict.stoppedWith = run.status;
  // Owners are compared separately, since a change in them alone leaves Differences empty.
  if (after.files != left.files || after.owners != left.owners)
    verdict.problems.push_back("run again, it stopped with " + std::to_string(run.status) +
                               " after changing" + Differences(after.files, left.files) +
                               (after.owners != left.owners ? " owners or modes" : ""));
  return verdict;
}

}  // namespace zelq::testing
