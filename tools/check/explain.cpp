#include "check/explain.hpp"

#include <regex>

#include "check/check_sites.hpp"
#include "check/report.hpp"
#include "common/failure_codes.hpp"
#include "common/visible.hpp"
#include "support/fileio.hpp"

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

// The stop of a program run elsewhere than from its copy in the game
// directory, named by the upgrade's function that makes it.
bool AwayFromTheGame(const CheckSite& site) {
  return std::string_view(site.function) == "StopUnlessBesideTheGame";
}

constexpr std::string_view kCopyIt =
    "the directory that holds zelq-upgrade holds none of the node directories (Quor<n>) "
    "of the current one, or lies deeper than DOS names reach. The upgrade converts the "
    "configuration files beside itself: copy it into the game directory and run it there, "
    "as ./zelq-upgrade (zelq-check in the game directory prints the copy command)";

struct Where {
  const CheckSite* site = nullptr;
  const char* caller = nullptr;
};

Where SiteOf(const std::string& location) {
  for (std::size_t i = 0; i < kCheckSiteCount; ++i) {
    const CheckSite& site = kCheckSites[i];
    if (!site.within) {
      if (CheckLocation("", site.file, site.line) == location) return {&site};
      continue;
    }
    for (std::size_t c = 0; c < kCallerCount; ++c) {
      if (CheckLocation(kCallers[c], site.file, site.line) == location) return {&site, kCallers[c]};
    }
  }
  return {};
}

struct Message {
  std::string location;
  int code = 0;
};

bool Read(std::string_view text, Message& message) {
  static const std::regex location("([0-9A-Fa-f]{4}:[0-9A-Fa-f]{4})");
  static const std::regex code("Runtime error ([0-9]{3})");
  const std::string whole(text);
  std::smatch match;
  if (!std::regex_search(whole, match, location)) return false;
  message.location = match[1];
  for (char& c : message.location) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (std::regex_search(whole, match, code)) message.code = std::stoi(match[1]);
  return true;
}

std::string Step(const Where& where) {
  const CheckSite& site = *where.site;
  std::string text = std::string(site.function) + " (" + site.file + ", line " +
                     std::to_string(site.line);
  if (where.caller != nullptr) text += ", for " + std::string(where.caller);
  return text + "): " + Whole(site.step);
}

}  // namespace

std::string StepOf(std::string_view text) {
  Message message;
  if (!Read(text, message)) return {};
  const Where where = SiteOf(message.location);
  return where.site == nullptr ? std::string() : Step(where);
}

bool Explain(std::string_view text, std::string& explanation) {
  Message message;
  if (!Read(text, message)) return false;
  const Where where = SiteOf(message.location);
  if (where.site == nullptr) return false;
  explanation = message.location + " is the check in " + Step(where) + "\n";
  if (message.code != 0)
    explanation += "It stopped with " + tools::CodeMeaning(message.code) + ": " +
                   (AwayFromTheGame(*where.site) ? std::string(kCopyIt) : Mend(message.code)) +
                   ".\n";
  explanation += "Mend it, run zelq-check in the game directory, then run the upgrade again.\n";
  return true;
}

}  // namespace zelq::check
