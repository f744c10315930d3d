/*
 * Turns a finished rehearsal and its setting into one JSON object, written as a single line on the
 * given stream. Small helpers first make each value into finished JSON text; Object and Array then
 * only join such pieces, so nothing is escaped twice. Strings take two routes: the tool's own
 * words pass through Plain first, while paths and names go to JsonName with their bytes as they
 * are. PrintJson collects the findings into lists of finished items, then builds the outer object
 * around them. Nothing is kept between calls.
 */
#include "check/json.hpp"

#include <cstdint>
#include <vector>

#include "common/failure_codes.hpp"

namespace zelq::check {
namespace {

// The length of the UTF-8 sequence at `at`, 0 where none begins there:
// no overlong form, no surrogate, nothing past U+10FFFF.
std::size_t SequenceAt(std::string_view bytes, std::size_t at) {
  // The cast matters where char is signed: a byte such as 0xC3 would otherwise compare as negative
  // and pass for ASCII below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would lie past U+10FFFF, so
  // they get 0 like the continuation bytes 0x80 to 0xBF.
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  // A sequence cut off by the end of the text is refused here, which also keeps the reads of the
  // following bytes within bounds.
  if (length == 0 || at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  // Four lead bytes allow only part of the range for their second byte. For example ED A0 80 would
  // be the surrogate U+D800 and fails because 0xA0 is above 0x9F, while F4 8F BF BF is U+10FFFF
  // itself and passes.
  const unsigned char second = byte(at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
    return 0;
  return length;
}

bool IsUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = SequenceAt(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// A text of the tool's own, printable ASCII and UTF-8 (names in it shown visibly).
std::string Text(std::string_view text) { return JsonName(Plain(std::string(text))); }

std::string Number(std::int64_t n) { return std::to_string(n); }
std::string Bool(bool value) { return value ? "true" : "false"; }

// An object's fields in their order.
class Object {
 public:
  // The name goes in unescaped and `json` must already be JSON. The brace stays open in text_:
  // after pass 2 and node 0 it holds {"pass":2,"node":0 and Json() adds the end to a copy.
  Object& Field(std::string_view name, const std::string& json) {
    text_ += (text_.empty() ? "{\"" : ",\"") + std::string(name) + "\":" + json;
    return *this;
  }
  std::string Json() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

std::string Array(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : ",") + items[i];
  return text + "]";
}

// A negative node means that the finding belongs to no node, and null keeps scripts from taking it
// for a real number.
std::string Node(int node) { return node < 0 ? "null" : Number(node); }

std::string StopJson(const Stop& stop) {
  return Object()
      .Field("pass", Number(stop.pass))
      .Field("node", Number(stop.node))
      .Field("code", Number(stop.code))
      .Field("meaning", Text(tools::CodeMeaning(stop.code)))
      .Field("name", stop.name.empty() ? "null" : JsonName(stop.name))
      .Field("why", Text(stop.why))
      .Json();
}

// What the run leaves at a name it changes; empty for a name it only opens.
const char* How(const NameUse& use) {
  // A name that stood before and still stands counts as rewritten only if some step was recorded
  // for it. The empty string is the sign for PrintJson to leave the name out of "changes".
  if (use.stood && !use.stands) return "deleted";
  if (!use.stood) return use.stands ? "created" : "created and deleted";
  return use.steps.empty() ? "" : "rewritten";
}

// A fixed phrase for each status, for scripts to compare; the "summary" field carries the wording
// of check::Verdict for the whole rehearsal.
std::string Verdict(int status) {
  return Text(status == kWouldStop    ? "stops"
              : status == kLeavesGame ? "leaves the game as it is"
                                      : "goes through");
}

}  // namespace

std::string JsonName(std::string_view bytes) {
  if (!IsUtf8(bytes)) {
    std::vector<std::string> numbers;
    // One invalid byte turns the whole name into numbers: the bytes 41 FF become [65,255]. Without
    // the cast a signed char would give -1 for the last.
    for (char c : bytes) numbers.push_back(Number(static_cast<unsigned char>(c)));
    return Array(numbers);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      text += "\\u00";
      text += kDigits[byte >> 4];
      text += kDigits[byte & 0xF];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

void PrintJson(const Setting& setting, const Rehearsal& rehearsal, std::FILE* out) {
  const int status = CheckStatus(rehearsal);
  std::vector<std::string> stops, changes, warnings, leftovers, links, unfollowed, refused,
      inPlace;
  for (const Stop& stop : rehearsal.stops) stops.push_back(StopJson(stop));
  for (const auto& [path, use] : rehearsal.uses) {
    const char* how = How(use);
    if (*how == '\0') continue;
    std::vector<std::string> steps;
    for (const std::string& step : use.steps) steps.push_back(Text(step));
    changes.push_back(Object()
                          .Field("path", JsonName(path))
                          .Field("how", Text(how))
                          .Field("steps", Array(steps))
                          .Json());
  }
  for (const Warning& warning : rehearsal.warnings)
    warnings.push_back(Object()
                           .Field("node", Node(warning.node))
                           .Field("leaves_game", Bool(warning.leavesGame))
                           .Field("text", Text(warning.text))
                           .Json());
  for (const Leftover& left : rehearsal.leftovers)
    leftovers.push_back(Object()
                            .Field("name", JsonName(left.name))
                            .Field("pass", Number(left.pass))
                            .Field("node", Node(left.node))
                            .Field("verdict", Text(left.verdict))
                            .Field("because", Text(left.because))
                            .Field("then", Text(left.then))
                            .Json());
  for (const std::string& link : rehearsal.links) links.push_back(JsonName(link));
  for (const auto& [path, link] : rehearsal.unfollowed)
    unfollowed.push_back(Object()
                             .Field("path", JsonName(path))
                             .Field("target", JsonName(link.target))
                             .Field("owner", Number(link.owner))
                             .Field("target_owner", Number(link.targetOwner))
                             .Json());
  for (const auto& [path, entry] : rehearsal.refusedEntries) {
    std::vector<std::string> paths;
    for (const std::string& one : entry.paths) paths.push_back(JsonName(one));
    const bool twins = entry.why == host::RefusedEntry::Why::Twins;
    // For case twins the report is about the paths alone, so the three owner fields are null; the
    // fields stay present, so the object has the same shape in both cases.
    auto user = [twins](const std::string& name) { return twins ? "null" : Text(name); };
    refused.push_back(Object()
                          .Field("why", Text(twins ? "case twins" : "another user's"))
                          .Field("paths", Array(paths))
                          .Field("owner", user(entry.owner))
                          .Field("directory_owner", user(entry.directoryOwner))
                          .Field("tree_owner", user(entry.treeOwner))
                          .Json());
  }
  for (const std::string& list : rehearsal.listsInPlace) inPlace.push_back(JsonName(list));
  // A copy command is of use only while the upgrade is not in place yet; otherwise the whole field
  // is null.
  const std::string copy =
      setting.programPresent
          ? "null"
          : Object()
                .Field("shell", setting.copy.shell.empty() ? "null" : Text(setting.copy.shell))
                .Field("text", JsonName(setting.copy.text))
                .Json();
  const std::string json =
      Object()
          .Field("status", Number(status))
          .Field("verdict", Verdict(status))
          .Field("summary", Text(check::Verdict(rehearsal)))
          .Field("stop", stops.empty() ? "null" : stops.front())
          .Field("stops", Array(stops))
          .Field("cut_short", Bool(rehearsal.cutShort))
          .Field("inexact", Bool(rehearsal.inexact))
          .Field("launch_lines", Number(static_cast<std::int64_t>(rehearsal.launchLines)))
          .Field("player_files", Number(static_cast<std::int64_t>(rehearsal.players)))
          .Field("configuration_files", Number(static_cast<std::int64_t>(rehearsal.configurations)))
          .Field("changes", Array(changes))
          .Field("warnings", Array(warnings))
          .Field("leftovers", Array(leftovers))
          .Field("links", Array(links))
          .Field("unfollowed_links", Array(unfollowed))
          .Field("refused_entries", Array(refused))
          .Field("lists_written_in_place", Array(inPlace))
          .Field("game_directory", JsonName(setting.currentDir))
          .Field("program_file", JsonName(setting.programFile))
          .Field("program_present", Bool(setting.programPresent))
          .Field("copy", copy)
          .Field("program_directory", JsonName(rehearsal.programDir))
          .Field("program_directory_is_current", Bool(setting.programDirIsCurrent))
          .Json();
  // Control characters, NUL among them, were escaped by JsonName, so %s does not end early and the
  // object stays on one line.
  std::fprintf(out, "%s\n", json.c_str());
}

}  // namespace zelq::check
