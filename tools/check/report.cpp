/*
 * Turns a finished Rehearsal into text for an operator's terminal. The section printers feed one
 * Page in a fixed order; it wraps and shortens words as they come and holds the lines until
 * Page::Print, because the texts it had to shorten are listed near the end. A path set into a
 * sentence goes through Visible and then Whole, which keeps its blanks from breaking it until
 * Page::Write or Plain gives them back. GoesThrough and StopsIn word the outcome for the report
 * and for Verdict, and LeavesGame decides both that wording and the exit status.
 */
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

// A name is never broken at its blanks: they are held as this byte, which
// Visible never leaves in a text, until the line is written.
constexpr char kHeldBlank = '\x1F';
// Below this, the lines are laid out for this many columns all the same.
constexpr std::size_t kNarrowestPage = 40;

// The report's lines, none wider than the page: texts wrapped at blanks, a
// word too long for its line (a name, a command) shortened to its end and
// given whole in a list before the last paragraph, the verdict.
class Page {
 public:
  // A negative width is raised to 0 before the cast, since -1 as a size_t would make a page of
  // nearly endless lines.
  explicit Page(int columns)
      : columns_(std::max(static_cast<std::size_t>(std::max(columns, 0)), kNarrowestPage)) {}

  std::size_t columns() const { return columns_; }

  // `text` after `head` on the first line, each further line indented by `indent`.
  void Say(const std::string& head, const std::string& text, std::size_t indent) {
    std::string line = head;
    std::size_t start = head.size();  // where the line's words begin
    // With `<=` an empty text still takes one turn, with an empty word, so the head is written
    // even when nothing follows it.
    for (std::size_t at = 0; at <= text.size();) {
      std::size_t end = std::min(text.find(' ', at), text.size());
      std::string word = text.substr(at, end - at);
      at = end + 1;
      // Wraps only when the line already holds a word. A word too long for a line of its own would
      // otherwise leave an empty line behind; here it stays and Fitted shortens it.
      if (line.size() > start && line.size() + 1 + word.size() > columns_) {
        Write(line);
        line.assign(indent, ' ');
        start = indent;
      }
      if (line.size() > start) line += ' ';
      // A name's punctuation after it is no part of it.
      const std::size_t stop = word.find_last_not_of(",.:;");
      // A word of nothing but punctuation counts as the word itself, with nothing after it.
      const std::string after = stop == std::string::npos ? "" : word.substr(stop + 1);
      // The punctuation's width is set aside first, so that a shortened name still ends in its
      // comma or colon. The inner min keeps the subtraction from going below zero: on 80 columns
      // with 19 taken and one for a comma, 60 are left.
      const std::size_t room = columns_ - std::min(columns_, line.size() + after.size());
      line += Fitted(word.substr(0, word.size() - after.size()), room) + after;
    }
    Write(line);
  }

  // Ends a paragraph: Print finds the last one by the last empty line.
  void Blank() { lines_.emplace_back(); }

  // A line laid out by its caller.
  void Write(std::string line) {
    // Held blanks are given back before the trim, so those at the end of a line go too.
    std::replace(line.begin(), line.end(), kHeldBlank, ' ');
    // For a line of blanks alone the search gives npos, and npos + 1 is 0: the whole line is
    // erased and counts as empty in Print.
    line.erase(line.find_last_not_of(' ') + 1);
    lines_.push_back(std::move(line));
  }

  // The text in `room` columns: as it is where it fits, otherwise its end,
  // and the whole of it kept for the list.
  std::string Fitted(const std::string& text, std::size_t room) {
    if (text.size() <= room) return text;
    std::string whole = text;
    std::replace(whole.begin(), whole.end(), kHeldBlank, ' ');
    // A text shortened in several places is listed once, where it was first met.
    if (std::find(whole_.begin(), whole_.end(), whole) == whole_.end()) whole_.push_back(whole);
    // Room 10 gives the dots and the last 7 characters. Room below 4 is taken as 4, so at least
    // one character follows the dots; the result is then wider than the room asked for.
    return "..." + text.substr(text.size() - (std::max<std::size_t>(room, 4) - 3));
  }

  // Every line, the shortened texts in full before the last paragraph.
  void Print(std::FILE* out) const {
    // Steps back to just after the last empty line. The list is printed only if some line follows
    // that one, so the report must end in text and not in a Blank(). With no empty line at all,
    // the list comes first.
    std::size_t last = lines_.size();
    while (last > 0 && !lines_[last - 1].empty()) --last;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (i == last && !whole_.empty()) {
        std::fprintf(out, "Shortened in this report, in full:\n");
        for (const std::string& text : whole_) std::fprintf(out, "  %s\n", text.c_str());
        std::fprintf(out, "\n");
      }
      std::fprintf(out, "%s\n", lines_[i].c_str());
    }
  }

 private:
  std::size_t columns_;
  std::vector<std::string> lines_;
  std::vector<std::string> whole_;
};

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// An empty field shows as "-". The launch lines show "-" when the node has no list, which tells
// that case apart from a list with 0 of them.
Row NodeCells(int node, const NodeRow& row) {
  auto cell = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
  return {std::to_string(node), row.list.empty() ? "-" : Visible(row.list),
          row.list.empty() ? "-" : std::to_string(row.launchLines), cell(row.players),
          cell(row.configuration)};
}

// The table in the page's columns: the widest columns narrowed until it
// fits, their long cells shortened to their ends.
void PrintTable(const std::vector<Row>& rows, Page& page) {
  // Needs at least one row, and each row no longer than the first; PrintNodes puts the heads
  // there.
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  constexpr std::size_t kNarrowest = 12;
  // The widths and the two blanks between neighbouring columns.
  auto total = [&] {
    std::size_t sum = 2 * (widths.size() - 1);
    for (std::size_t w : widths) sum += w;
    return sum;
  };
  // Takes one column at a time off the widest, so the wide ones shrink towards each other and the
  // narrow ones keep their width. Widths 4, 30, 12, 20 and 13 with 8 for the gaps make 87; on a
  // page of 80 seven turns bring the 30 down to 23.
  while (total() > page.columns()) {
    // The search starts at the second column, so node numbers are never shortened.
    auto widest = std::max_element(widths.begin() + 1, widths.end());
    // Once no column but the first is wider than this, the table stays wider than the page;
    // without the break the loop would go on narrowing down to nothing.
    if (*widest <= kNarrowest) break;
    --*widest;
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string cell = page.Fitted(row[i], widths[i]);
      // Cannot go below zero: a column is either as wide as its longest cell or was narrowed to no
      // less than kNarrowest, where Fitted keeps to its room.
      const std::string pad(widths[i] - cell.size(), ' ');
      line += i == 0 ? pad + cell : cell + pad;  // node numbers to the right
      if (i + 1 < row.size()) line += "  ";
    }
    page.Write(line);
  }
}

// Pass 0 stands for a stop before the first pass and has no node to tell. The name is held whole,
// so the result must go through a Page or Plain before anyone sees it.
std::string StopText(const Stop& stop) {
  return (stop.pass == 0
              ? std::string("before its passes")
              : "pass " + std::to_string(stop.pass) + " at node " + std::to_string(stop.node)) +
         " with code " + std::to_string(stop.code) + ": " +
         (stop.name.empty() ? "" : Whole(Visible(stop.name)) + " ") + stop.why;
}

// "in" belongs only before a pass: "would stop in pass 2 at node 7 with code 5", but "would stop
// before its passes with code 5".
std::string StopsIn(const Stop& stop) {
  return std::string("zelq-upgrade would stop ") + (stop.pass == 0 ? "" : "in ") + StopText(stop) +
         ".";
}

// Leftovers count as a change even when all three counts are 0; Changes does not mention them.
bool ChangesData(const Rehearsal& rehearsal) {
  return rehearsal.launchLines + rehearsal.players + rehearsal.configurations != 0 ||
         !rehearsal.leftovers.empty();
}

std::string Changes(const Rehearsal& rehearsal) {
  return Count(rehearsal.launchLines, "launch line", "launch lines") + " rewritten, " +
         Count(rehearsal.players, "player file", "player files") + " and " +
         Count(rehearsal.configurations, "configuration file", "configuration files") +
         " converted";
}

// One such warning is enough. CheckStatus and GoesThrough both ask here, so the exit status and
// the sentence agree.
bool LeavesGame(const Rehearsal& rehearsal) {
  return std::any_of(rehearsal.warnings.begin(), rehearsal.warnings.end(),
                     [](const Warning& warning) { return warning.leavesGame; });
}

// Speaks of "the warnings above", so in the report it must come after PrintWarnings.
std::string GoesThrough(const Rehearsal& rehearsal) {
  std::string text = "zelq-upgrade would go through: ";
  if (!ChangesData(rehearsal)) {
    text += rehearsal.nodeDirectories
                ? "it would change no data (every node converted, every call line in place)."
                : "it would change no data.";
  } else {
    text += Changes(rehearsal) + ".";
  }
  if (LeavesGame(rehearsal))
    text += " But it would leave the game as it is where the warnings above say.";
  return text;
}

// The heads below are padded by hand to this width, and it is also the indent of their further
// lines; change them together.
constexpr std::size_t kHead = 19;  // the width of the setting's heads

void PrintSetting(const Setting& setting, const Rehearsal& rehearsal, Page& page) {
  const std::string programDir = Whole(Visible(rehearsal.programDir));
  page.Say("Game directory     ", Whole(Visible(setting.currentDir)), kHead);
  page.Say("Program file       ",
           Whole(Visible(setting.programFile)) + (setting.programPresent ? "" : " (not there yet)"),
           kHead);
  if (!setting.programPresent) {
    // A command to paste is never shortened nor broken: whole on a line of
    // its own, however wide; one with bytes that cannot be shown as they are
    // is no command to paste, and is told as a sentence.
    const std::string& command = setting.copy.text;
    // With no shell named the text is a sentence, so it may be wrapped like any other.
    if (setting.copy.shell.empty()) {
      page.Say("To put it there    ", Visible(command), kHead);
    } else if (Visible(command) != command) {
      page.Say("To put it there    ",
               "its names hold bytes shown as <XX>, so this is no command to paste: " +
                   Whole(Visible(command)),
               kHead);
    } else {
      // Write, unlike Say, neither wraps nor shortens, which the command relies on.
      page.Write("To put it there, in " + setting.copy.shell + ":");
      page.Write("  " + command);  // wider than the page where it must be
    }
  }
  page.Say("Program directory  ",
           programDir.empty()
               ? "none: the upgrade cannot learn its own path here, so it looks for the "
                 "configuration files in the current directory and for launch lines without a "
                 "directory"
               : programDir + (setting.programDirIsCurrent
                                   ? ", the current directory"
                                   : ", NOT the current directory: pass 3 converts the "
                                     "configuration files under it, not those of this tree"),
           kHead);
  // The directory is joined to the program name as it stands, so it must bring its own trailing
  // separator. Whole around the entire line keeps the command's own blanks from breaking it as
  // well.
  page.Say("Launch line        ", Whole(programDir + "Quorvex /N* /E <node>"), kHead);
  page.Say("To back up         ",
           Count(rehearsal.touched.size(), "existing file", "existing files") +
               " (--touched); it would create " +
               Count(rehearsal.created.size(), "name", "names") + " (--created)",
           kHead);
  page.Blank();
}

void PrintNodes(const Rehearsal& rehearsal, Page& page) {
  if (rehearsal.nodes.empty()) return;
  // The heads are a row like the others: they set the least widths and give PrintTable the first
  // row it needs.
  std::vector<Row> rows{{"Node", "Command list", "Launch lines", "Player file", "Configuration"}};
  for (const auto& [node, row] : rehearsal.nodes) rows.push_back(NodeCells(node, row));
  PrintTable(rows, page);
  page.Blank();
}

// A negative node marks a warning that belongs to no single node, and its text then gets no
// prefix.
void PrintWarnings(const Rehearsal& rehearsal, Page& page) {
  if (rehearsal.warnings.empty()) return;
  page.Write("Warnings:");
  for (const Warning& warning : rehearsal.warnings)
    page.Say("  ",
             (warning.node < 0 ? "" : "node " + std::to_string(warning.node) + ": ") + warning.text,
             4);
  page.Blank();
}

// Each block appears only when it has something to tell, and each ends in a Blank() so that the
// verdict after them stands as a paragraph of its own. The closing note on what a rehearsal cannot
// know is printed in any case.
void PrintFindings(const Rehearsal& rehearsal, Page& page) {
  if (!rehearsal.leftovers.empty()) {
    page.Say("", "Temporary files left by an earlier run, and what the upgrade does:", 0);
    for (const Leftover& left : rehearsal.leftovers)
      page.Say("  ",
               Whole(Visible(left.name)) + ": " + left.verdict + " (" + left.because + "); pass " +
                   std::to_string(left.pass) + " at node " + std::to_string(left.node) + ": " +
                   left.then,
               4);
    page.Blank();
  }
  if (!rehearsal.listsInPlace.empty()) {
    page.Say("",
             "Command lists in directories that take no new file for this user: the upgrade "
             "cuts each and writes it back in place, and a run stopped meanwhile leaves it cut, "
             "so such a list is unsafe to share with another game:",
             0);
    for (const std::string& list : rehearsal.listsInPlace) page.Say("  ", Whole(Visible(list)), 4);
    page.Blank();
  }
  if (!rehearsal.links.empty()) {
    page.Say("",
             "Symbolic links at names the upgrade uses; it takes each for no file, never reads or "
             "writes through it, and fails to create a file there:",
             0);
    for (const std::string& link : rehearsal.links) page.Say("  ", Whole(Visible(link)), 4);
    page.Blank();
  }
  if (!rehearsal.unfollowed.empty()) {
    page.Say("",
             "Symbolic links on the way of names the upgrade uses that it does not follow when "
             "run as this user: with more rights than a link's owner, it follows the link only "
             "where root owns it or its owner owns the directory it leads to. Every name through "
             "it is missing to the upgrade:",
             0);
    // Keyed by the name the upgrade uses; the value tells where the link leads and the two owners
    // whose difference matters.
    for (const auto& [path, link] : rehearsal.unfollowed)
      page.Say("  ",
               Whole(Visible(path)) + " -> " + Whole(Visible(link.target)) + ": the link is uid " +
                   std::to_string(link.owner) + "'s, the directory it leads to uid " +
                   std::to_string(link.targetOwner) + "'s",
               4);
    page.Blank();
  }
  if (!rehearsal.refusedEntries.empty()) {
    page.Say("", "Entries at names the upgrade uses that it will not take:", 0);
    for (const auto& [path, refused] : rehearsal.refusedEntries) {
      // Each path is held whole by itself while the ", " between them stays a plain blank, so a
      // long list may wrap between paths but not within one.
      std::string paths;
      for (const std::string& entry : refused.paths)
        paths += (paths.empty() ? "" : ", ") + Whole(Visible(entry));
      page.Say("  ",
               refused.why == host::RefusedEntry::Why::Twins
                   ? paths + ": case twins, of which it cannot tell which is meant; it stops "
                             "with 5 before it changes either. Rename or move one of them"
                   : paths + ": " + refused.owner + "'s, in a directory that others may write (" +
                         refused.directoryOwner + "'s); run with more rights than the tree's "
                         "owner (" + refused.treeOwner + "), the upgrade takes no file there of "
                         "anyone but the directory's owner, the tree's owner or root: absent "
                         "where it reads the name, a stop with 5 where it changes it",
               4);
    }
    page.Blank();
  }
  if (rehearsal.inexact) {
    page.Say("",
             "The run read back data of a file it made whose bytes the rehearsal did not keep: "
             "from there on, what it says may differ from what the upgrade does.",
             0);
    page.Blank();
  }
  page.Say("",
           "Rehearsed on the tree as it stands, as the user who runs this check; what no "
           "rehearsal can know: a disk that fills, a device that fails, another program that "
           "changes the tree meanwhile.",
           0);
  page.Blank();
}

// The last paragraph: the verdict first, then the stops that follow the
// first, and what the run would change once they are mended.
void PrintVerdict(const Rehearsal& rehearsal, Page& page) {
  // No Blank() may be written in here: Print puts the list of shortened texts before the last
  // paragraph, and an empty line would split the verdict.
  if (rehearsal.stops.empty()) {
    page.Say("", GoesThrough(rehearsal), 2);
    return;
  }
  page.Say("", StopsIn(rehearsal.stops.front()), 2);
  if (rehearsal.stops.size() > 1) {
    page.Say("",
             "Once that is mended, these would stop it, each once those before it are mended (the "
             "rehearsal went on as if each had succeeded):",
             0);
    // Starts at 1, since the first stop is already told in the sentence above.
    for (std::size_t i = 1; i < rehearsal.stops.size(); ++i)
      page.Say("  ", StopText(rehearsal.stops[i]), 4);
  }
  // When the rehearsal was cut short its counts reach only as far as the last stop, so the text
  // must not promise them for the whole run.
  if (rehearsal.cutShort) {
    page.Say("",
             "The rehearsal cannot go past the last stop: mend it and check again. Up to it, "
             "the run would change: " +
                 Changes(rehearsal) + ".",
             0);
  } else {
    page.Say("", "Mended, the run would change: " + Changes(rehearsal) + ".", 0);
  }
}

}  // namespace

// A stop outranks a warning: a run with both gives kWouldStop.
int CheckStatus(const Rehearsal& rehearsal) {
  if (!rehearsal.stops.empty()) return kWouldStop;
  return LeavesGame(rehearsal) ? kLeavesGame : kGoesThrough;
}

// Plain is needed because this text reaches no Page, and StopText may have held the blanks of a
// name.
std::string Verdict(const Rehearsal& rehearsal) {
  return Plain(rehearsal.stops.empty() ? GoesThrough(rehearsal) : StopsIn(rehearsal.stops.front()));
}

// Call it after Visible, not before: Visible would show the held byte as <1F>.
std::string Whole(std::string text) {
  std::replace(text.begin(), text.end(), ' ', kHeldBlank);
  return text;
}

std::string Plain(std::string text) {
  std::replace(text.begin(), text.end(), kHeldBlank, ' ');
  return text;
}

// An empty line between paragraphs is kept as an empty line, while a single newline at the very
// end adds none: "a\nb\n" gives two paragraphs.
void PrintWrapped(const std::string& paragraphs, int columns, std::FILE* out) {
  Page page(columns);
  for (std::size_t at = 0; at < paragraphs.size();) {
    const std::size_t end = std::min(paragraphs.find('\n', at), paragraphs.size());
    page.Say("", paragraphs.substr(at, end - at), 0);
    at = end + 1;
  }
  page.Print(out);
}

// The order matters: the verdict refers back to the warnings and must be the last paragraph.
// Printing waits until all is laid out, because any section may still add a shortened text to the
// list.
void PrintReport(const Setting& setting, const Rehearsal& rehearsal, std::FILE* out) {
  Page page(setting.columns);
  PrintSetting(setting, rehearsal, page);
  PrintNodes(rehearsal, page);
  PrintWarnings(rehearsal, page);
  PrintFindings(rehearsal, page);
  PrintVerdict(rehearsal, page);
  page.Print(out);
}

void PrintList(const std::set<std::string>& paths, bool nulls, std::FILE* out) {
  for (const std::string& path : paths) {
    if (nulls) {
      // The one byte more is the NUL that std::string keeps after its characters.
      std::fwrite(path.data(), 1, path.size() + 1, out);
    } else {
      // A newline within a name comes out as <0A>, so one line is still one path.
      std::fprintf(out, "%s\n", Visible(path).c_str());
    }
  }
}

}  // namespace zelq::check
