#include "check/report.hpp"

#include <algorithm>
#include <vector>

#include "common/failure_codes.hpp"
#include "common/visible.hpp"
#include "convert/records.hpp"

namespace zelq::check {
namespace {

using Row = std::vector<std::string>;
using tools::CodeMeaning;
using tools::Visible;

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string RecordCell(const RecordFileFacts& facts, bool looksForNewConfig) {
  if (!facts.present && facts.openCode == 2) return "-";
  if (facts.openCode == 5 && facts.readOnly) return "read-only";
  if (facts.openCode != 0) return CodeMeaning(facts.openCode);
  std::string cell = Count(facts.records, "record", "records");
  if (facts.tail != 0) {
    cell += " + " + Count(facts.tail, "byte", "bytes");
    if (looksForNewConfig && facts.size % sizeof(NewConfigRecord) == 0) cell += " (1.5 size)";
  }
  if (facts.readCode != 0 && facts.readCode != 100) cell += ", " + CodeMeaning(facts.readCode);
  return cell;
}

std::string ListCell(const NodeForecast& node) {
  if (node.first.code != 0) return "?";
  const std::string name = Visible(node.listName);
  if (node.list.openCode != 0) return name + ": " + CodeMeaning(node.list.openCode);
  if (node.list.recreateCode == 5) return name + " (read-only)";
  return name;
}

std::string LeftoverCell(const char* name, bool left, int code) {
  // A name that cannot be created for want of its directory is no leftover.
  if (!left && code != 5) return "";
  return std::string(name) + (code == 0 ? "" : ": " + CodeMeaning(code));
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    text += (text.empty() ? "" : ", ") + part;
  }
  return text.empty() ? "-" : text;
}

// A list that pass 1 rewrites without a launch line of the node changes
// nothing for it: the node would start 1.0 after the upgrade.
std::string Warning(const NodeForecast& node) {
  const ListFacts& list = node.list;
  if (!node.configTrigger || node.first.code != 0 || list.openCode != 0 || list.readCode != 0 ||
      list.launchLines != 0)
    return "-";
  if (list.bareLineFeeds) return "no launch line: the list's lines end in LF alone, read as one";
  return "no launch line for this node in the list";
}

std::string LookUpCell(int code) { return "cannot look: " + CodeMeaning(code); }

Row NodeRow(const NodeForecast& node, bool programDirIsCurrent) {
  Row row{std::to_string(node.node)};
  if (node.configLookUp != 0) {
    row.insert(row.end(), {LookUpCell(node.configLookUp), "-", "-"});
  } else if (node.configTrigger) {
    row.push_back(RecordCell(node.config, true));
    row.push_back(ListCell(node));
    row.push_back(node.first.code == 0 && node.list.openCode == 0
                      ? std::to_string(node.list.launchLines)
                      : "-");
  } else {
    row.insert(row.end(), {"-", "-", "-"});
  }
  row.push_back(node.playersLookUp != 0 ? LookUpCell(node.playersLookUp)
                : node.playersTrigger     ? RecordCell(node.players, false)
                                          : "-");
  row.push_back(RecordCell(node.player, false));
  if (!programDirIsCurrent)
    row.push_back(node.visitedBy3 ? RecordCell(node.programConfig, true) : "-");
  row.push_back(Joined(
      {node.visitedBy2 ? LeftoverCell("NewPlay.Qvx", node.newPlayLeft, node.newPlayCode) : "",
       node.visitedBy3 ? LeftoverCell("NewCfg.Qvx", node.newCfgLeft, node.newCfgCode) : ""}));
  row.push_back(Warning(node));
  return row;
}

void PrintTable(const std::vector<Row>& rows, std::FILE* out) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::string cell = row[i];
      // Node numbers to the right, the rest to the left.
      std::string pad(widths[i] - cell.size(), ' ');
      line += i == 0 ? pad + cell : cell + pad;
      if (i + 1 < row.size()) line += "  ";
    }
    line.erase(line.find_last_not_of(' ') + 1);
    std::fprintf(out, "%s\n", line.c_str());
  }
}

std::string Verdict(const Leftover& left) {
  if (left.node < 0) return "not met";
  switch (left.start) {
    case Start::FromLeftover:
      return "complete copy to resume";
    case Start::FromOld:
      return "partial";
    case Start::Undecidable:
      break;
  }
  return "undecidable";
}

std::string StopText(const Stop& stop) {
  return "pass " + std::to_string(stop.pass) + " at node " + std::to_string(stop.node) +
         " with code " + std::to_string(stop.code) + ": " + stop.why;
}

std::string GoesThrough(const Forecast& forecast) {
  std::uint64_t launchLines = 0, players = 0, configs = 0;
  for (const auto& node : forecast.nodes) {
    if (node.configTrigger) launchLines += node.list.launchLines;
    if (node.visitedBy3) ++configs;
    if (node.visitedBy2) ++players;
  }
  return "zelq-upgrade would go through: it would rewrite " +
         Count(launchLines, "launch line", "launch lines") + " and convert " +
         Count(players, "player file", "player files") + " and " +
         Count(configs, "configuration file", "configuration files") + ".";
}

}  // namespace

void PrintReport(const Setting& setting, const Forecast& forecast, const HostFiles& files,
                 std::FILE* out) {
  const std::string programDir = Visible(forecast.programDir);
  std::fprintf(out, "Game directory     %s\n", Visible(setting.currentDir).c_str());
  std::fprintf(out, "Program file       %s%s\n", Visible(setting.programFile).c_str(),
               setting.programPresent ? "" : " (not there yet)");
  if (!setting.programPresent)
    std::fprintf(out, "To put it there    %s\n", Visible(setting.copyCommand).c_str());
  if (setting.programDirIsCurrent) {
    std::fprintf(out, "Program directory  %s, the current directory\n",
                 programDir.c_str());
  } else {
    std::fprintf(out,
                 "Program directory  %s, NOT the current directory: pass 3 converts the\n"
                 "                   configuration files under it, not those of this tree\n",
                 programDir.c_str());
  }
  std::fprintf(out, "Launch line        %sQuorvex /N* /E <node>\n", programDir.c_str());
  std::fprintf(out, "To back up         %s (--touched); it would create %s (--created)\n",
               Count(files.touched.size(), "existing file", "existing files").c_str(),
               Count(files.created.size(), "name", "names").c_str());
  std::fprintf(out, "NewParty.qvx       %s\n\n",
               forecast.newPartyCode != 0
                   ? ("in the way: " + CodeMeaning(forecast.newPartyCode)).c_str()
               : forecast.newPartyLeft ? "left from an earlier run: see below"
                                       : "none");

  if (forecast.nodes.empty()) {
    std::fprintf(out,
                 "No node directory Quor0 to Quor255 here holds Quorvex.cfg or Players.Qvx.\n\n");
  } else {
    std::vector<Row> rows{
        {"Node", "Quorvex.cfg", "Command list", "Launch lines", "Players.Qvx", "Player.Qvx"}};
    if (!setting.programDirIsCurrent) rows[0].push_back("Quorvex.Cfg under the program directory");
    rows[0].insert(rows[0].end(), {"Leftovers", "Warnings"});
    for (const auto& node : forecast.nodes)
      rows.push_back(NodeRow(node, setting.programDirIsCurrent));
    PrintTable(rows, out);
    std::fprintf(out, "\n");
  }

  if (!forecast.leftovers.empty()) {
    std::fprintf(out, "Temporary files left by an earlier run, and what the upgrade does:\n");
    for (const Leftover& left : forecast.leftovers) {
      std::string where = left.node < 0 ? "no pass meets it"
                                        : "pass " + std::to_string(left.pass) + " at node " +
                                              std::to_string(left.node);
      std::fprintf(out, "  %s: %s (%s); %s: %s\n", Visible(left.name).c_str(),
                   Verdict(left).c_str(), left.because.c_str(), where.c_str(),
                   left.then.c_str());
    }
    std::fprintf(out, "\n");
  }

  if (!files.links.empty()) {
    std::fprintf(out,
                 "Symbolic links at names the upgrade uses; it takes each for no file, never\n"
                 "reads or writes through it, and fails to create a file there:\n");
    for (const std::string& link : files.links) std::fprintf(out, "  %s\n", Visible(link).c_str());
    std::fprintf(out, "\n");
  }

  if (forecast.stops.empty()) {
    std::fprintf(out, "%s\n", GoesThrough(forecast).c_str());
    return;
  }
  if (forecast.stops.size() > 1) {
    std::fprintf(out,
                 "Besides the first stop, told last, these would stop it too, in this order:\n");
    for (std::size_t i = 1; i < forecast.stops.size(); ++i)
      std::fprintf(out, "  %s\n", StopText(forecast.stops[i]).c_str());
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "zelq-upgrade would stop in %s.\n", StopText(forecast.stops.front()).c_str());
}

}  // namespace zelq::check
