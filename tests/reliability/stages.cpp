/*
 * Decides from the files left in a game tree whether data was lost and whether the tree is at a
 * stage the upgrade can pass through. Judge maps directory entries to the program's spellings
 * through Entries, then hands the contents to JudgeConfig, JudgePlayers and JudgeLists, which add
 * to one Verdict. Loss means that no whole copy remains under any accepted name; a problem is a
 * combination of files that fits no stage. Missing and empty files are kept apart throughout,
 * because an empty file can be a copy just begun.
 */
#include "reliability/stages.hpp"

#include <map>
#include <optional>
#include <set>

#include "reliability/sample_game.hpp"
#include "testing/temp_dir.hpp"

namespace zelq::testing {

namespace fs = std::filesystem;

namespace {

using File = std::optional<std::string>;  // nullopt: not there

// Folds ASCII letters only and ignores the locale; other bytes stay as they are.
std::string Folded(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

std::string Content(const fs::directory_entry& entry) {
  // Directories and the program itself count by name only, so they yield an empty string and the
  // binary is never read.
  if (!entry.is_regular_file() || entry.path().filename() == "zelq-upgrade") return {};
  return ReadBytes(entry.path());
}

// The files of `dir` by their names as the program spells them, found
// without regard to case as the program finds them; an entry that is none
// of `known`, or two spellings of one, is a problem.
std::map<std::string, std::string> Entries(const fs::path& dir, const std::set<std::string>& known,
                                           std::vector<std::string>& problems) {
  std::map<std::string, std::string> byFolded;
  for (const std::string& name : known) byFolded[Folded(name)] = name;
  std::map<std::string, std::string> files;
  // The iterator throws if the directory is missing, so a lost node or list directory ends in an
  // exception, not in a verdict.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    auto spelled = byFolded.find(Folded(name));
    if (spelled == byFolded.end()) {
      // Reported but kept out of the result, so an unknown file cannot pass for a stage's data.
      problems.push_back("unexpected " + entry.path().string());
    } else if (!files.emplace(spelled->second, Content(entry)).second) {
      // emplace keeps the entry met first, and the iteration order is unspecified, so either
      // spelling's content may be the one judged.
      problems.push_back("two spellings of " + spelled->second + " in " + dir.string());
    }
  }
  return files;
}

File In(const std::map<std::string, std::string>& files, const std::string& name) {
  auto found = files.find(name);
  return found == files.end() ? File() : File(found->second);
}

bool Is(const File& file, const std::string& bytes) { return file && *file == bytes; }
// An empty file and a complete one both count as a beginning; a missing one does not, so callers
// test for absence themselves.
bool Begins(const File& file, const std::string& bytes) { return file && bytes.starts_with(*file); }

// Names are tried in map order, so "1.0" comes before "1.5" and an empty file reads "0 bytes of
// 1.0".
std::string Shown(const File& file, const std::map<std::string, std::string>& names) {
  if (!file) return "gone";
  for (const auto& [name, bytes] : names) {
    if (*file == bytes) return name;
    if (bytes.starts_with(*file)) return std::to_string(file->size()) + " bytes of " + name;
  }
  return std::to_string(file->size()) + " other bytes";
}

void JudgeConfig(int n, const SampleNode& node, const std::map<std::string, std::string>& files,
                 Verdict& verdict) {
  // The converted configuration goes back under the old name, so this one file may hold either
  // layout.
  const File old = In(files, "Quorvex.Cfg"), temp = In(files, "NewCfg.Qvx");
  const std::string& o = node.oldConfig;
  const std::string& c = node.newConfig;
  if (!Is(old, o) && !Is(old, c) && !Is(temp, c)) verdict.lost = true;
  // With Quorvex.Cfg holding half the new bytes, the state is staged only while NewCfg.Qvx is
  // whole. With Quorvex.Cfg already complete, a partial NewCfg.Qvx fits no stage.
  bool staged = (Is(old, o) && (!temp || Begins(temp, c)))    // read into the temporary file
                || ((!old || Begins(old, c)) && Is(temp, c))  // old deleted, copied back
                || (Is(old, c) && !temp);                     // done
  if (!staged) {
    std::map<std::string, std::string> names = {{"1.0", o}, {"1.5", c}};
    verdict.problems.push_back("node " + std::to_string(n) + " configuration: Quorvex.Cfg " +
                               Shown(old, names) + ", NewCfg.Qvx " + Shown(temp, names));
  }
}

void JudgePlayers(int n, const SampleNode& node, const std::map<std::string, std::string>& files,
                  Verdict& verdict) {
  const File old = In(files, "Players.Qvx"), temp = In(files, "NewPlay.Qvx"),
             final = In(files, "Player.Qvx");
  const std::string& o = node.oldPlayers;
  const std::string& c = node.newPlayers;
  if (!Is(old, o) && !Is(temp, c) && !Is(final, c)) verdict.lost = true;
  // Player.Qvx may appear only once Players.Qvx is gone, so the old file beside any Player.Qvx is
  // a problem even though nothing is lost.
  bool staged =
      (Is(old, o) && !final && (!temp || Begins(temp, c)))      // read into the temporary file
      || (!old && Is(temp, c) && (!final || Begins(final, c)))  // copied to Player.Qvx
      || (!old && !temp && Is(final, c));                       // done
  if (staged) return;
  std::map<std::string, std::string> names = {{"1.0", o}, {"1.5", c}};
  verdict.problems.push_back("node " + std::to_string(n) + " players: Players.Qvx " +
                             Shown(old, names) + ", NewPlay.Qvx " + Shown(temp, names) +
                             ", Player.Qvx " + Shown(final, names));
}

// Each version of a list: its launch lines of any set of its nodes replaced.
std::vector<std::string> Versions(const SampleList& list) {
  std::vector<std::string> versions;
  // Each bit of the mask stands for one node: nodes {0, 1} give the sets {}, {0}, {1} and {0, 1}.
  // The shift needs fewer nodes than unsigned has bits.
  for (unsigned mask = 0; mask < (1u << list.nodes.size()); ++mask) {
    std::set<int> rewritten;
    for (std::size_t i = 0; i < list.nodes.size(); ++i) {
      if (mask & (1u << i)) rewritten.insert(list.nodes[i]);
    }
    versions.push_back(ListVersion(list, rewritten));
  }
  return versions;
}

bool Whole(const File& file, const std::vector<std::string>& versions) {
  for (const std::string& version : versions) {
    if (Is(file, version)) return true;
  }
  return false;
}

// One list at a time is being rewritten through NewParty.qvx: read into it
// while the list stands, or copied back from it whole. A rewrite may find no
// launch line and leave the version as it was.
bool Rewriting(const File& list, const File& temp, const std::vector<std::string>& versions) {
  for (const std::string& from : versions) {
    for (const std::string& to : versions) {
      // Two nodes make 4 versions and so 16 pairs. Pairs with from equal to to are included, which
      // covers a rewrite that changes nothing; the order in which nodes were rewritten is not
      // checked.
      if ((Is(list, from) && Begins(temp, to)) || (Begins(list, to) && Is(temp, to))) return true;
    }
  }
  return false;
}

void JudgeLists(const fs::path& game, const File& temp, Verdict& verdict) {
  std::vector<File> lists;
  std::vector<std::vector<std::string>> versions;
  for (const SampleList& list : TheSample().lists) {
    auto files = Entries(game / list.dir, {"3rdparty.dat"}, verdict.problems);
    lists.push_back(In(files, "3rdparty.dat"));
    versions.push_back(Versions(list));
    if (!Whole(lists.back(), versions.back()) && !Whole(temp, versions.back())) verdict.lost = true;
  }
  // lists.size() means that no cut list has been found yet; after that the first one found is
  // kept.
  std::size_t whole = 0, rewriting = lists.size();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (Whole(lists[i], versions[i])) {
      ++whole;
    } else if (rewriting == lists.size()) {
      rewriting = i;
    }
  }
  bool staged;
  if (!temp) {
    // Without the temporary file nothing can restore a cut list, so every list has to be whole.
    staged = whole == lists.size();
  } else if (whole == lists.size()) {
    staged = false;  // NewParty.qvx must then belong to one of them
    // One match is enough. An empty NewParty.qvx begins any version and so passes beside whole
    // lists.
    for (std::size_t i = 0; i < lists.size(); ++i) staged |= Rewriting(lists[i], temp, versions[i]);
  } else {
    // The count is tested first: it proves that exactly one list is cut, which makes rewriting a
    // valid index. With two lists, both cut gives 0 + 1 != 2 and the lookup is skipped.
    staged = whole + 1 == lists.size() && Rewriting(lists[rewriting], temp, versions[rewriting]);
  }
  if (!staged) {
    std::string state = "command lists:";
    for (std::size_t i = 0; i < lists.size(); ++i)
      state +=
          " " + TheSample().lists[i].dir + " " + (Whole(lists[i], versions[i]) ? "whole" : "cut");
    verdict.problems.push_back(state + ", NewParty.qvx " +
                               (temp ? std::to_string(temp->size()) + " bytes" : "gone"));
  }
}

}  // namespace

Verdict Judge(const fs::path& game) {
  Verdict verdict;
  std::set<std::string> top = {"zelq-upgrade", "NewParty.qvx"};
  for (const auto& [n, node] : TheSample().nodes) top.insert("Quor" + std::to_string(n));
  for (const SampleList& list : TheSample().lists) top.insert(list.dir);
  // Of these entries only NewParty.qvx is used for its content; the others are listed so that they
  // do not count as unexpected.
  auto topFiles = Entries(game, top, verdict.problems);
  for (const auto& [n, node] : TheSample().nodes) {
    auto files = Entries(game / ("Quor" + std::to_string(n)),
                         {"Quorvex.Cfg", "NewCfg.Qvx", "Players.Qvx", "NewPlay.Qvx", "Player.Qvx"},
                         verdict.problems);
    JudgeConfig(n, node, files, verdict);
    JudgePlayers(n, node, files, verdict);
  }
  // All lists share one NewParty.qvx in the game directory, so they are judged together and not
  // node by node.
  JudgeLists(game, In(topFiles, "NewParty.qvx"), verdict);
  return verdict;
}

}  // namespace zelq::testing
