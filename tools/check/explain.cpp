#include "check/explain.hpp"

#include <cctype>
#include <regex>

#include "common/failure_codes.hpp"
#include "common/visible.hpp"
#include "support/sites.hpp"

namespace zelq::check {
namespace {

std::string Mend(int code) {
  switch (code) {
    case 2:
      return "a file that the step opens is missing";
    case 3:
      return "a directory on its way is missing, or the name is longer than DOS names reach";
    case 4:
      return "too many files are open at once";
    case 5:
      return "the system refused the step (a read-only file, a directory that takes no new "
             "entry or lets none go, a link, FIFO or directory at a file's name, a file that "
             "another program holds), or the upgrade could not tell a leftover file's stage; "
             "zelq-check in the game directory says which";
    case 32:
      return "another program changed the size of a record file while the upgrade read it: "
             "nothing was converted in part; let that program end first";
    case 100:
      return "a file ends in a part of a record: look at it with zelq-records";
    case 101:
      return "the disk is full";
    case 150:
      return "the file system is mounted read-only";
    default:
      return "the device failed: look at the system's log";
  }
}

struct Where {
  const CheckSite* site = nullptr;
  const Caller* caller = nullptr;  // of shared code's step
};

// Every site of the upgrade, as the compiler listed them.
Where SiteOf(const std::string& location) {
  for (const CheckSite* site = FirstCheckSite(); site != nullptr; site = site->next) {
    if (site->step.callers.empty() && LocationOf(*site, nullptr) == location) return {site};
    for (const Caller* caller : site->step.callers)
      if (LocationOf(*site, caller) == location) return {site, caller};
  }
  return {};
}

struct Message {
  std::string location;
  int code = 0;
};

// As an operator types it: any case, the code without its leading zeros,
// each half of the location without them, words around it.
bool Read(std::string_view text, Message& message) {
  static const std::regex location(
      "(^|[^0-9A-Fa-f:])([0-9A-Fa-f]{1,4}):([0-9A-Fa-f]{1,4})($|[^0-9A-Fa-f:])");
  static const std::regex code("runtime +error +0*([0-9]{1,3})([^0-9]|$)", std::regex::icase);
  const std::string whole(text);
  std::smatch match;
  if (!std::regex_search(whole, match, location)) return false;
  auto half = [](std::string digits) {
    for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::string(4 - digits.size(), '0') + digits;
  };
  message.location = half(match[2]) + ":" + half(match[3]);
  if (std::regex_search(whole, match, code)) message.code = std::stoi(match[1]);
  return true;
}

// The step that a check site follows, in the operator's words: which part
// of the run, what it does, and to which file; shared code's, as its caller
// tells it. Every site's step is told whole: the compiler sees to it.
std::string Words(const Where& where) {
  const Step& step = where.site->step;
  return std::string(PartOf(step, where.caller)) + " " + step.action + " " +
         SubjectOf(step, where.caller);
}

}  // namespace

std::string StepOf(std::string_view text) {
  Message message;
  if (!Read(text, message)) return {};
  const Where where = SiteOf(message.location);
  return where.site == nullptr ? std::string() : Words(where);
}

bool Explain(std::string_view text, std::string& explanation) {
  Message message;
  if (!Read(text, message)) return false;
  const Where where = SiteOf(message.location);
  if (where.site == nullptr) return false;
  explanation = message.location + " is the check where " + Words(where) + ".\n";
  if (message.code != 0)
    explanation += "It stopped with " + tools::CodeMeaning(message.code) + ": " +
                   (where.site->step.mend != nullptr ? where.site->step.mend : Mend(message.code)) +
                   ".\n";
  explanation += "Mend it, run zelq-check in the game directory, then run the upgrade again.\n";
  return true;
}

}  // namespace zelq::check
