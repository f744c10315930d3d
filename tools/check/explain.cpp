#include "check/explain.hpp"

#include <cctype>
#include <regex>
#include <span>

#include "check/check_sites.hpp"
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

// The step of the run that a check site follows, in the operator's words:
// which part of the run, what it does, and to which file. The source's own
// names decide it: the function, the call it checks and that call's first
// argument.
struct Words {
  const char* key;  // a function, a call, an argument; "file.cpp" for a source
  const char* text;
};

constexpr Words kParts[] = {
    {"command_list.cpp", "pass 1, the rewrite of the command list,"},
    {"player.cpp", "pass 2, the conversion of the player file,"},
    {"config.cpp", "pass 3, the conversion of the configuration file,"},
    {"PlayerStart", "pass 2, weighing a leftover NewPlay.Qvx,"},
    {"ConfigStart", "pass 3, weighing a leftover NewCfg.Qvx,"},
    {"ConfigRecordSource", "pass 3, weighing a leftover NewCfg.Qvx,"},
    {"ConfigLayoutOf", "pass 3, telling the layout of a configuration file,"},
    {"ComparePrefix", "pass 2 or 3, weighing a leftover temporary file,"},
    {"WholeRecordsOr5", "pass 2 or 3, weighing a leftover temporary file,"},
    {"dialogue.cpp", "the start, before the passes,"},
    {"ListRewriteDue", "a pass, looking at a node,"},
    {"PlayerConversionDue", "a pass, looking at a node,"},
    {"ConfigConversionDue", "a pass, looking at a node,"},
    {"StopUnlessBesideTheGame", "the start, before the passes,"},
    {"ShowSpinner", "a pass, drawing its spinner,"},
    {"RunPasses", "the end of the run, after the passes,"},
};

constexpr Words kVerbs[] = {
    {"OpenExisting", "opens"},
    {"CreateNew", "creates"},
    {"CreateReplacement", "makes the replacement of"},
    {"CloseFile", "closes"},
    {"ReadRecord", "reads"},
    {"ReadRecords", "reads"},
    {"TakeBytes", "reads"},
    {"ReadLinePiece", "reads"},
    {"AtEnd", "reads"},
    {"isDone", "reads"},
    {"WriteRecord", "writes"},
    {"WriteRecords", "writes"},
    {"ConfirmSize", "asks again the size of"},
    {"WriteText", "writes"},
    {"WriteLine", "writes"},
    {"EraseIfPresent", "deletes"},
    {"DeleteIfPresent", "deletes"},
    {"FileExists", "looks for"},
    {"DirectoryExists", "looks for"},
    {"LockRun", "locks"},
    {"LockListDirectory", "locks the directory of"},
    {"LeavePending", "cannot tell the stage of"},
};

// By the call's first argument; the record files by the converter they serve.
constexpr Words kFiles[] = {
    {"config", "the node's configuration file Quorvex.Cfg"},
    {"ConfigTrigger", "the node's configuration file Quorvex.Cfg"},
    {"list", "the command list 3rdparty.dat"},
    {"list.name", "the command list 3rdparty.dat"},
    {"owner.name", "the command list 3rdparty.dat"},
    {"other.name", "the command list 3rdparty.dat"},
    {"temp", "the temporary file NewParty.qvx"},
    {"kTempList", "the temporary file NewParty.qvx"},
    {"from", "a leftover NewParty.qvx and a command list it may belong to"},
    {"IsFirstPartOfRewrite from", "a leftover NewParty.qvx"},
    {"IsFirstPartOfRewrite file", "a command list that a leftover NewParty.qvx may belong to"},
    {"WholeRecordsOr5 file", "the leftover temporary file"},
    {"ConfigLayoutOf file", "the configuration file"},
    {"PlayerStart temp", "the leftover temporary file NewPlay.Qvx"},
    {"ConfigStart temp", "the leftover temporary file NewCfg.Qvx"},
    {"ConfigRecordSource temp", "the leftover temporary file NewCfg.Qvx"},
    {"beside", "a NewList.Qvx left beside the command list"},
    {"shorter", "the leftover and the file beside it"},
    {"longer", "the leftover and the file beside it"},
    {"PlayerOldFile", "the node's player file Players.Qvx"},
    {"player.cpp oldFile", "the node's player file Players.Qvx"},
    {"player.cpp tempFile", "the temporary file NewPlay.Qvx"},
    {"player.cpp finalFile", "the new player file Player.Qvx"},
    {"config.cpp oldFile", "the node's configuration file Quorvex.Cfg in the 1.0 layout"},
    {"config.cpp tempFile", "the temporary file NewCfg.Qvx"},
    {"config.cpp finalFile", "the new configuration file Quorvex.Cfg"},
    {"rewrite from", "the command list 3rdparty.dat"},
    {"rewrite file", "the temporary file NewParty.qvx"},
    {"write back from", "the temporary file NewParty.qvx"},
    {"write back file", "the command list 3rdparty.dat"},
    {"weigh rewrite from", "a leftover NewParty.qvx and a command list it may belong to"},
    {"weigh rewrite file", "a leftover NewParty.qvx and a command list it may belong to"},
    {"ListRewriteDue ConfigTrigger", "the node's trigger file"},
    {"PlayerConversionDue PlayerOldFile", "the node's trigger file"},
    {"ConfigConversionDue ConfigTrigger", "the node's trigger file"},
    {"NodeDirUnder", "the node directories here and beside the program"},
    {"ProgramDir", "the current directory and the program directory"},
    {"RewriteCommandList 5", "a leftover NewParty.qvx, and stops"},
    {"ConvertPlayerFile 5", "a leftover NewPlay.Qvx, and stops"},
    {"ConvertConfigFile 5", "a leftover NewCfg.Qvx, and stops"},
    {"screen", "on the screen"},
};

const char* Find(std::span<const Words> table, std::string_view key) {
  for (const Words& words : table)
    if (key == words.key) return words.text;
  return nullptr;
}

std::string Step(const Where& where) {
  const CheckSite& site = *where.site;
  // Its own stop, not a file operation's.
  if (AwayFromTheGame(site) && std::string_view(site.step).starts_with("if (onlyHere)"))
    return "the start, before the passes, finds none of the node directories beside the program";
  const std::string_view statement = site.step;
  const char* part = Find(kParts, site.function);
  // A record file's conversion serves the converter that calls it.
  if (part == nullptr && where.caller != nullptr) part = Find(kParts, where.caller);
  if (part == nullptr) part = Find(kParts, site.file);
  // The call it checks: the first one the table knows, and its first argument.
  const char* verb = nullptr;
  std::string argument;
  for (std::size_t at = 0; verb == nullptr && at < statement.size(); ++at) {
    if (at > 0 &&
        (std::isalnum(static_cast<unsigned char>(statement[at - 1])) || statement[at - 1] == '_'))
      continue;
    const std::size_t open = statement.find('(', at);
    if (open == std::string_view::npos) break;
    verb = Find(kVerbs, statement.substr(at, open - at));
    if (verb == nullptr) continue;
    const std::size_t end = statement.find_first_of("(),", open + 1);
    argument = std::string(statement.substr(open + 1, end - open - 1));
  }
  // The dialogue's and the passes' writes go to the screen.
  const bool screen = (site.file == std::string_view("dialogue.cpp") ||
                       site.file == std::string_view("passes.cpp")) &&
                      std::string_view(verb == nullptr ? "" : verb) == "writes";
  // The argument's file as the caller, or else the function, names it.
  const char* file = nullptr;
  for (const std::string& key :
       {std::string(where.caller != nullptr ? where.caller : "") + " " + argument,
        std::string(site.function) + " " + argument, std::string(screen ? "screen" : argument)})
    if (file == nullptr) file = Find(kFiles, key);
  if (part == nullptr || verb == nullptr || file == nullptr) return {};
  return std::string(part) + " " + verb + " " + file;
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
  const std::string step = Step(where);
  explanation = message.location + " is the check where " +
                (step.empty() ? "the upgrade takes a step that this build cannot name" : step) +
                ".\n";
  if (message.code != 0)
    explanation += "It stopped with " + tools::CodeMeaning(message.code) + ": " +
                   (AwayFromTheGame(*where.site) ? std::string(kCopyIt) : Mend(message.code)) +
                   ".\n";
  explanation += "Mend it, run zelq-check in the game directory, then run the upgrade again.\n";
  return true;
}

}  // namespace zelq::check
