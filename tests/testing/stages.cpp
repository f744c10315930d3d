#include "testing/stages.hpp"

#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace zelq::testing {
namespace {

using File = std::optional<std::string>;  // nullopt: not there

// The replacement of a list, beside it.
constexpr char kReplacement[] = "NewList.Qvx";

std::string Folded(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// The entries of `dir` ("" for the game directory itself) by their names as
// the program spells them, found without regard to case as the program finds
// them; a subdirectory holds no bytes. An entry that is none of `known`, or
// two spellings of one, is a problem.
std::map<std::string, std::string> Entries(const Files& game, const std::string& dir,
                                           const std::set<std::string>& known,
                                           std::vector<std::string>& problems) {
  std::map<std::string, std::string> byFolded;
  for (const std::string& name : known) byFolded[Folded(name)] = name;
  std::map<std::string, std::string> files;
  std::set<std::string> seen;
  const std::string prefix = dir.empty() ? "" : dir + "/";
  for (auto at = game.lower_bound(prefix); at != game.end() && at->first.starts_with(prefix);
       ++at) {
    std::string_view rest = std::string_view(at->first).substr(prefix.size());
    const bool isFile = rest.find('/') == std::string_view::npos;
    const std::string name(rest.substr(0, rest.find('/')));
    if (!seen.insert(name).second) continue;
    auto spelled = byFolded.find(Folded(name));
    if (spelled == byFolded.end()) {
      problems.push_back("unexpected " + prefix + name);
    } else if (!files.emplace(spelled->second, isFile ? at->second : "").second) {
      problems.push_back("two spellings of " + spelled->second + " in " +
                         (dir.empty() ? "the game" : dir));
    }
  }
  return files;
}

File In(const std::map<std::string, std::string>& files, const std::string& name) {
  auto found = files.find(name);
  return found == files.end() ? File() : File(found->second);
}

bool Is(const File& file, const std::string& bytes) { return file && *file == bytes; }
// The start of `bytes`; with the writes kept in any order, bytes never
// written read as zero in it.
bool Begins(const File& file, const std::string& bytes, Writes writes) {
  if (!file || file->size() > bytes.size()) return false;
  if (writes == Writes::InOrder) return bytes.starts_with(*file);
  for (std::size_t i = 0; i < file->size(); ++i) {
    if ((*file)[i] != bytes[i] && (*file)[i] != '\0') return false;
  }
  return true;
}

std::string Shown(const File& file, const std::map<std::string, std::string>& names) {
  if (!file) return "gone";
  for (const auto& [name, bytes] : names) {
    if (*file == bytes) return name;
    if (bytes.starts_with(*file)) return std::to_string(file->size()) + " bytes of " + name;
  }
  return std::to_string(file->size()) + " other bytes";
}

void JudgeConfig(int n, const SampleNode& node, const std::map<std::string, std::string>& files,
                 Writes writes, Verdict& verdict) {
  const File old = In(files, "Quorvex.Cfg"), temp = In(files, "NewCfg.Qvx");
  const std::string& o = node.oldConfig;
  const std::string& c = node.newConfig;
  if (!Is(old, o) && !Is(old, c) && !Is(temp, c)) verdict.lost = true;
  bool staged = (Is(old, o) && (!temp || Begins(temp, c, writes)))  // read into the temporary file
                || ((!old || Begins(old, c, writes)) && Is(temp, c))  // old deleted, copied back
                || (Is(old, c) && !temp);                             // done
  if (!staged) {
    std::map<std::string, std::string> names = {{"1.0", o}, {"1.5", c}};
    verdict.problems.push_back("node " + std::to_string(n) + " configuration: Quorvex.Cfg " +
                               Shown(old, names) + ", NewCfg.Qvx " + Shown(temp, names));
  }
}

void JudgePlayers(int n, const SampleNode& node, const std::map<std::string, std::string>& files,
                  Writes writes, Verdict& verdict) {
  const File old = In(files, "Players.Qvx"), temp = In(files, "NewPlay.Qvx"),
             final = In(files, "Player.Qvx");
  const std::string& o = node.oldPlayers;
  const std::string& c = node.newPlayers;
  if (!Is(old, o) && !Is(temp, c) && !Is(final, c)) verdict.lost = true;
  bool staged =
      (Is(old, o) && !final && (!temp || Begins(temp, c, writes)))  // read into the temporary file
      || (!old && Is(temp, c) && (!final || Begins(final, c, writes)))  // copied to Player.Qvx
      || (!old && !temp && Is(final, c));                               // done
  if (staged) return;
  std::map<std::string, std::string> names = {{"1.0", o}, {"1.5", c}};
  verdict.problems.push_back("node " + std::to_string(n) + " players: Players.Qvx " +
                             Shown(old, names) + ", NewPlay.Qvx " + Shown(temp, names) +
                             ", Player.Qvx " + Shown(final, names));
}

// Whether `text` is a version of the list (`whole`), or the start of one: the
// old list's lines in their order, each as it was or, for the launch line of
// one of the list's nodes, as that node's call line.
bool IsVersion(std::string_view text, const SampleList& list, bool whole) {
  std::string_view old = list.old;
  while (!old.empty()) {
    std::size_t end = old.find("\r\n");
    end = end == std::string_view::npos ? old.size() : end + 2;
    const std::string line(old.substr(0, end));
    old.remove_prefix(end);
    std::string other = line;
    for (int n : list.nodes) {
      if (line == SampleLaunchLine(n) + "\r\n") other = SampleCallLine(n) + "\r\n";
    }
    if (text.starts_with(line)) {
      text.remove_prefix(line.size());
    } else if (text.starts_with(other)) {
      text.remove_prefix(other.size());
    } else {
      return !whole && (line.starts_with(text) || other.starts_with(text));
    }
  }
  return text.empty();
}

bool Whole(const File& file, const SampleList& list) {
  return file && IsVersion(*file, list, true);
}
bool Begun(const File& file, const SampleList& list) {
  return file && IsVersion(*file, list, false);
}

// One list at a time is being rewritten through NewParty.qvx: read into it
// while the list stands, or copied back from it whole. A rewrite may find no
// launch line and leave the version as it was.
// With the writes kept in any order, what is being written is the start of
// the version being written, with holes: a copy-back, of the whole
// NewParty.qvx; a rewrite, of the list with one of its launch lines replaced.
bool Rewriting(const File& list, const File& temp, const SampleList& sample, Writes writes) {
  if (writes == Writes::InOrder)
    return (Whole(list, sample) && Begun(temp, sample)) ||
           (Begun(list, sample) && Whole(temp, sample));
  if (Whole(temp, sample) && Begins(list, *temp, writes)) return true;
  if (!Whole(list, sample)) return false;
  if (Begins(temp, *list, writes)) return true;
  for (int n : sample.nodes) {
    std::string version = *list;
    const std::string launch = "\r\n" + SampleLaunchLine(n) + "\r\n";
    std::size_t at = version.find(launch);
    if (at == std::string::npos) continue;
    version.replace(at, launch.size(), "\r\n" + SampleCallLine(n) + "\r\n");
    if (Begins(temp, version, writes)) return true;
  }
  return false;
}

// A list is replaced whole, never cut: one that is not whole is the one an
// earlier version left cut, as the game began. Beside it may stand its
// replacement, which a run stopped before it took the list's place (nobody's
// only copy): a first part of a version, of NewParty.qvx's with holes where
// the writes were kept in any order.
void JudgeList(const SampleList& list, const File& file, const File& replacement, const File& temp,
               const Sample& sample, Writes writes, Verdict& verdict) {
  const auto cut = sample.cutAtStart.find(list.dir);
  if (!Whole(file, list) && !(file && cut != sample.cutAtStart.end() && *file == cut->second))
    verdict.problems.push_back("command list " + list.dir + ": cut, not replaced whole");
  if (replacement && !Begun(replacement, list) && !(temp && Begins(replacement, *temp, writes)))
    verdict.problems.push_back("command list " + list.dir + ": " + kReplacement + " holds " +
                               std::to_string(replacement->size()) + " other bytes");
}

void JudgeLists(const Files& game, const Sample& sample, const File& temp, Writes writes,
                Verdict& verdict) {
  std::vector<File> lists;
  for (const SampleList& list : sample.lists) {
    auto files = Entries(game, list.dir, {"3rdparty.dat", kReplacement}, verdict.problems);
    lists.push_back(In(files, "3rdparty.dat"));
    if (!Whole(lists.back(), list) && !Whole(temp, list)) verdict.lost = true;
    JudgeList(list, lists.back(), In(files, kReplacement), temp, sample, writes, verdict);
  }
  std::size_t whole = 0, rewriting = lists.size();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (Whole(lists[i], sample.lists[i])) {
      ++whole;
    } else if (rewriting == lists.size()) {
      rewriting = i;
    }
  }
  bool staged;
  if (!temp) {
    staged = whole == lists.size();
  } else if (whole == lists.size()) {
    staged = false;  // NewParty.qvx must then belong to one of them
    for (std::size_t i = 0; i < lists.size(); ++i)
      staged |= Rewriting(lists[i], temp, sample.lists[i], writes);
  } else {
    staged = whole + 1 == lists.size() &&
             Rewriting(lists[rewriting], temp, sample.lists[rewriting], writes);
  }
  if (!staged) {
    std::string state = "command lists:";
    for (std::size_t i = 0; i < lists.size(); ++i)
      state +=
          " " + sample.lists[i].dir + " " + (Whole(lists[i], sample.lists[i]) ? "whole" : "cut");
    verdict.problems.push_back(state + ", NewParty.qvx " +
                               (temp ? std::to_string(temp->size()) + " bytes" : "gone"));
  }
}

}  // namespace

Verdict Judge(const Files& game, const Sample& sample, Writes writes) {
  Verdict verdict;
  std::set<std::string> top = {"NewParty.qvx"};
  for (const auto& [n, node] : sample.nodes) top.insert("Quor" + std::to_string(n));
  for (const SampleList& list : sample.lists) top.insert(list.dir);
  auto topFiles = Entries(game, "", top, verdict.problems);
  for (const auto& [n, node] : sample.nodes) {
    auto files = Entries(game, "Quor" + std::to_string(n),
                         {"Quorvex.Cfg", "NewCfg.Qvx", "Players.Qvx", "NewPlay.Qvx", "Player.Qvx"},
                         verdict.problems);
    JudgeConfig(n, node, files, writes, verdict);
    JudgePlayers(n, node, files, writes, verdict);
  }
  JudgeLists(game, sample, In(topFiles, "NewParty.qvx"), writes, verdict);
  return verdict;
}

}  // namespace zelq::testing
