// The upgrade's check sites as zelq-check reads them back from the list that
// the compiler made: each location names one site, shared code's within each
// of its callers, and is read back to it. (That each step is told whole, the
// compiler sees to where the check is written.)
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/explain.hpp"
#include "convert/steps.hpp"
#include "support/sites.hpp"
#include "testing/step.hpp"
#include "upgrade/dialogue.hpp"
#include "upgrade/steps.hpp"

namespace zelq {
namespace {

// The whole upgrade linked in, as zelq-check links it: all of its sites listed.
[[gnu::used]] void (*const kUpgrade)() = RunUpgrade;

TEST(CheckSitesTest, EachLocationNamesOneSiteAndIsReadBack) {
  std::map<std::string, std::string> places;  // by location
  std::set<std::string> files;
  for (const CheckSite* site = FirstCheckSite(); site != nullptr; site = site->next) {
    if (&site->step == &testing::kTested) continue;  // this program's own
    files.insert(site->file);
    std::vector<const Caller*> callers(site->step.callers.begin(), site->step.callers.end());
    if (callers.empty()) callers.push_back(nullptr);
    for (const Caller* caller : callers) {
      const std::string place = std::string(site->file) + ":" + std::to_string(site->line) + ":" +
                                std::to_string(site->column) +
                                (caller != nullptr ? std::string(" within ") + caller->name : "");
      const std::string location = LocationOf(*site, caller);
      const auto [other, own] = places.emplace(location, place);
      EXPECT_TRUE(own) << location << " is both " << other->second << " and " << place;
      std::string text;
      ASSERT_TRUE(check::Explain("Runtime error 005 at " + location + ".", text)) << place;
      EXPECT_TRUE(text.starts_with(location + " is the check where ")) << place << ": " << text;
    }
  }
  for (const char* file : {"dialogue.cpp", "passes.cpp", "node_files.cpp", "command_list.cpp",
                           "leftovers.cpp", "record_file_conversion.hpp", "player.cpp",
                           "config.cpp"})
    EXPECT_EQ(files.count(file), 1u) << file << " has no site listed";
}

// The location of a site that names `step`, within `caller` for shared code.
std::string LocationOfStep(const Step& step, const Caller* caller = nullptr) {
  for (const CheckSite* site = FirstCheckSite(); site != nullptr; site = site->next)
    if (&site->step == &step) return LocationOf(*site, caller);
  ADD_FAILURE() << step.action << " " << (step.subject ? step.subject : "") << ": no site";
  return {};
}

// The words of each kind of site: its own, and shared code's within each
// caller whose files it names.
TEST(CheckSitesTest, ASiteIsToldAsItsStepAndItsCallerSay) {
  const struct {
    const Step& step;
    const Caller* caller;
    const char* told;
  } cases[] = {
      {steps::kListReplacementDeleted, nullptr,
       "pass 1, the rewrite of the command list, deletes a NewList.Qvx left beside the command "
       "list"},
      {steps::kTextRead, &steps::kRewrite,
       "pass 1, the rewrite of the command list, reads the command list 3rdparty.dat"},
      {steps::kTextRead, &steps::kWriteBack,
       "pass 1, the rewrite of the command list, reads the temporary file NewParty.qvx"},
      {steps::kTempRead, &steps::kPlayerConversion,
       "pass 2, the conversion of the player file, reads the temporary file NewPlay.Qvx"},
      {steps::kOldDeleted, &steps::kConfigConversion,
       "pass 3, the conversion of the configuration file, deletes the node's configuration file "
       "Quorvex.Cfg in the 1.0 layout"},
      {steps::kRunLocked, nullptr,
       "the start, before the passes, locks the current directory and the program directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(check::StepOf(LocationOfStep(c.step, c.caller)), c.told);
  // The example that the README and the manual page give stays this site.
  EXPECT_EQ(check::StepOf("7297:003F"),
            "pass 2, the conversion of the player file, reads the temporary file NewPlay.Qvx");
}

// The upgrade's own rule stops with a mend of its own; a look-up that fails
// on the same way is mended as its code says.
TEST(CheckSitesTest, TheRuleOfTheProgramsPlaceHasItsOwnMend) {
  std::string rule, lookup;
  ASSERT_TRUE(check::Explain("Runtime error 003 at " + LocationOfStep(steps::kAwayFromTheGame),
                             rule));
  ASSERT_TRUE(check::Explain(
      "Runtime error 005 at " + LocationOfStep(steps::kNodeDirectoriesSought), lookup));
  EXPECT_NE(rule.find("finds none of the node directories beside the program.\nIt stopped with "),
            std::string::npos)
      << rule;
  EXPECT_NE(rule.find(steps::kAwayFromTheGame.mend), std::string::npos) << rule;
  EXPECT_EQ(lookup.find(steps::kAwayFromTheGame.mend), std::string::npos) << lookup;
  EXPECT_NE(lookup.find("the system refused the step"), std::string::npos) << lookup;
}

}  // namespace
}  // namespace zelq
