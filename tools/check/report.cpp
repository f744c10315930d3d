#include "check/report.hpp"

#include <algorithm>
#include <vector>

#include "common/failure_codes.hpp"
#include "common/visible.hpp"

namespace zelq::check {
namespace {

using Row = std::vector<std::string>;
using tools::CodeMeaning;
using tools::Visible;

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A list rewritten without a launch line of the node changes nothing for it:
// the node would start 1.0 after the upgrade.
std::string Warning(const NodeRow& row) {
  if (row.list.empty() || row.launchLines != 0 || row.callLine) return "";
  if (row.bareLineFeeds) return "no launch line: the list's lines end in LF alone, read as one";
  return "no launch line for this node in the list";
}

Row NodeCells(int node, const NodeRow& row) {
  auto cell = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
  return {std::to_string(node), row.list.empty() ? "-" : Visible(row.list),
          row.list.empty() ? "-" : std::to_string(row.launchLines), cell(row.players),
          cell(row.configuration)};
}

// The table in `columns`: the widest columns narrowed until it fits, their
// long cells shortened to their ends, and each shortened one given whole.
void PrintTable(std::vector<Row> rows, int columns, std::FILE* out) {
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  constexpr std::size_t kNarrowest = 12;
  auto total = [&] {
    std::size_t sum = 2 * (widths.size() - 1);
    for (std::size_t w : widths) sum += w;
    return sum;
  };
  while (total() > static_cast<std::size_t>(columns)) {
    auto widest = std::max_element(widths.begin() + 1, widths.end());
    if (*widest <= kNarrowest) break;
    --*widest;
  }
  std::vector<std::string> whole;
  for (auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::string cell = row[i];
      if (cell.size() > widths[i]) {
        whole.push_back(cell);
        cell = "..." + cell.substr(cell.size() - (widths[i] - 3));
      }
      std::string pad(widths[i] - cell.size(), ' ');
      line += i == 0 ? pad + cell : cell + pad;  // node numbers to the right
      if (i + 1 < row.size()) line += "  ";
    }
    line.erase(line.find_last_not_of(' ') + 1);
    std::fprintf(out, "%s\n", line.c_str());
  }
  if (whole.empty()) return;
  std::fprintf(out, "\nShortened above, in full:\n");
  for (const std::string& cell : whole) std::fprintf(out, "  %s\n", cell.c_str());
}

std::string StopText(const Stop& stop) {
  return "pass " + std::to_string(stop.pass) + " at node " + std::to_string(stop.node) +
         " with code " + std::to_string(stop.code) + ": " + stop.why;
}

bool ChangesData(const Rehearsal& rehearsal) {
  return rehearsal.launchLines + rehearsal.players + rehearsal.configurations != 0 ||
         !rehearsal.leftovers.empty();
}

std::string GoesThrough(const Rehearsal& rehearsal) {
  if (!rehearsal.nodeDirectories)
    return "zelq-upgrade would go through: no Quor<n> directory here: is this the game "
           "directory?";
  if (!ChangesData(rehearsal))
    return "zelq-upgrade would go through: it would change no data (every node converted, "
           "every call line in place).";
  return "zelq-upgrade would go through: " +
         Count(rehearsal.launchLines, "launch line", "launch lines") + " rewritten, " +
         Count(rehearsal.players, "player file", "player files") + " and " +
         Count(rehearsal.configurations, "configuration file", "configuration files") +
         " converted.";
}

}  // namespace

void PrintReport(const Setting& setting, const Rehearsal& rehearsal, std::FILE* out) {
  const std::string programDir = Visible(rehearsal.programDir);
  std::fprintf(out, "Game directory     %s\n", Visible(setting.currentDir).c_str());
  std::fprintf(out, "Program file       %s%s\n", Visible(setting.programFile).c_str(),
               setting.programPresent ? "" : " (not there yet)");
  if (!setting.programPresent)
    std::fprintf(out, "To put it there    %s\n", Visible(setting.copyCommand).c_str());
  if (setting.programDirIsCurrent) {
    std::fprintf(out, "Program directory  %s, the current directory\n", programDir.c_str());
  } else {
    std::fprintf(out,
                 "Program directory  %s, NOT the current directory: pass 3 converts the\n"
                 "                   configuration files under it, not those of this tree\n",
                 programDir.c_str());
  }
  std::fprintf(out, "Launch line        %sQuorvex /N* /E <node>\n", programDir.c_str());
  std::fprintf(out, "To back up         %s (--touched); it would create %s (--created)\n\n",
               Count(rehearsal.touched.size(), "existing file", "existing files").c_str(),
               Count(rehearsal.created.size(), "name", "names").c_str());

  if (!rehearsal.nodes.empty()) {
    std::vector<Row> rows{
        {"Node", "Command list", "Launch lines", "Player file", "Configuration"}};
    for (const auto& [node, row] : rehearsal.nodes) rows.push_back(NodeCells(node, row));
    PrintTable(rows, setting.columns, out);
    std::fprintf(out, "\n");
    bool warned = false;
    for (const auto& [node, row] : rehearsal.nodes) {
      const std::string warning = Warning(row);
      if (warning.empty()) continue;
      if (!warned) std::fprintf(out, "Warnings:\n");
      warned = true;
      std::fprintf(out, "  node %d: %s\n", node, warning.c_str());
    }
    if (warned) std::fprintf(out, "\n");
  }

  if (!rehearsal.leftovers.empty()) {
    std::fprintf(out, "Temporary files left by an earlier run, and what the upgrade does:\n");
    for (const Leftover& left : rehearsal.leftovers) {
      std::fprintf(out, "  %s: %s (%s); pass %d at node %d: %s\n", Visible(left.name).c_str(),
                   left.verdict.c_str(), left.because.c_str(), left.pass, left.node,
                   left.then.c_str());
    }
    std::fprintf(out, "\n");
  }

  if (!rehearsal.links.empty()) {
    std::fprintf(out,
                 "Symbolic links at names the upgrade uses; it takes each for no file, never\n"
                 "reads or writes through it, and fails to create a file there:\n");
    for (const std::string& link : rehearsal.links)
      std::fprintf(out, "  %s\n", Visible(link).c_str());
    std::fprintf(out, "\n");
  }

  if (!rehearsal.unfollowed.empty()) {
    std::fprintf(out,
                 "Symbolic links on the way of names the upgrade uses that it does not follow\n"
                 "when run as this user: with more rights than a link's owner, it follows the\n"
                 "link only where root owns it or its owner owns the directory it leads to.\n"
                 "Every name through it is missing to the upgrade:\n");
    for (const auto& [path, link] : rehearsal.unfollowed)
      std::fprintf(out, "  %s -> %s: the link is uid %u's, the directory it leads to uid %u's\n",
                   Visible(path).c_str(), Visible(link.target).c_str(), link.owner,
                   link.targetOwner);
    std::fprintf(out, "\n");
  }

  if (rehearsal.inexact)
    std::fprintf(out,
                 "The run read back data of a file it made whose bytes the rehearsal did not\n"
                 "keep: from there on, what it says may differ from what the upgrade does.\n\n");
  std::fprintf(out,
               "Rehearsed on the tree as it stands, as the user who runs this check; what no\n"
               "rehearsal can know: a disk that fills, a device that fails, another program\n"
               "that changes the tree meanwhile.\n\n");

  if (rehearsal.stops.empty()) {
    std::fprintf(out, "%s\n", GoesThrough(rehearsal).c_str());
    return;
  }
  if (rehearsal.stops.size() > 1) {
    std::fprintf(out,
                 "Besides the first stop, told last, these would stop it too, each once those\n"
                 "before it are mended (the rehearsal went on as if each had succeeded):\n");
    for (std::size_t i = 1; i < rehearsal.stops.size(); ++i)
      std::fprintf(out, "  %s\n", StopText(rehearsal.stops[i]).c_str());
    std::fprintf(out, "\n");
  }
  if (rehearsal.cutShort)
    std::fprintf(out, "The rehearsal cannot go past the last stop: mend it and check again.\n\n");
  std::fprintf(out, "zelq-upgrade would stop in %s.\n", StopText(rehearsal.stops.front()).c_str());
}

void PrintList(const std::set<std::string>& paths, bool nulls, std::FILE* out) {
  for (const std::string& path : paths) {
    if (nulls) {
      std::fwrite(path.data(), 1, path.size() + 1, out);
    } else {
      std::fprintf(out, "%s\n", Visible(path).c_str());
    }
  }
}

}  // namespace zelq::check
