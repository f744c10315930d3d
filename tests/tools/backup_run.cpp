/*
 * Takes the back-up and restore commands out of the README and runs them in bash on a test's tree,
 * with the README's paths replaced. ExpectBackedUp takes a snapshot, backs up, upgrades and goes
 * back, in that order. The lists that the back-up wrote are held against the difference between
 * the snapshots, and the results add up in the caller's tally.
 */
#include "tools/backup_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "tools/tool_runs.hpp"

namespace zelq::testing {
namespace {

namespace fs = std::filesystem;

// The README's one indented command line that holds `marker`.
std::string ReadmeCommand(const std::string& marker) {
  // Both checks let the test go on: with two matches the last is returned, with none an empty
  // string.
  std::ifstream readme(ZELQ_README);
  std::string found;
  for (std::string line; std::getline(readme, line);) {
    if (!line.starts_with("    ") || line.find(marker) == std::string::npos) continue;
    EXPECT_TRUE(found.empty()) << "two README commands hold " << marker;
    found = line.substr(line.find_first_not_of(' '));
  }
  EXPECT_FALSE(found.empty()) << "no README command holds " << marker;
  return found;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text. A path put in for "zelq-check" may itself hold
  // that name, and would otherwise be replaced without end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Single quotes keep the shell from expanding anything inside; the text must hold none of its own.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Both README commands name the same back-up directory, so it is replaced here for both. They run
// in its parent, since the directory itself need not exist yet.
Ended RunCommand(std::string command, const fs::path& backup) {
  Replace(command, "/root/zelq-1.0/srv/bbs/game", Quoted(backup.string()));
  return RunProgram({"/bin/bash", "-c", command}, backup.parent_path());
}

// The back-up step for the game in `game` into the fresh directory `backup`,
// zelq-check run with `checkArguments` besides the README's own.
Ended BackUp(const fs::path& game, const fs::path& backup,
             const std::vector<std::string>& checkArguments) {
  std::string command = ReadmeCommand("tar -c");
  std::string check = Quoted(ZELQ_CHECK_BINARY);
  for (const auto& argument : checkArguments) check += " " + Quoted(argument);
  Replace(command, "cd /srv/bbs/game", "cd " + Quoted(game.string()));
  Replace(command, "zelq-check", check);
  return RunCommand(command, backup);
}

Ended GoBack(const fs::path& backup) { return RunCommand(ReadmeCommand("tar -x"), backup); }

// The paths end in a zero byte, so one with a newline stays whole. A path listed twice counts
// once.
std::set<std::string> PathsIn(const fs::path& list) {
  std::set<std::string> paths;
  std::istringstream bytes(ReadBytes(list));
  for (std::string path; std::getline(bytes, path, '\0');) paths.insert(path);
  return paths;
}

using Entries = std::map<std::string, std::string>;

void ExpectListed(const fs::path& root, const Entries& before, const Entries& after,
                  const fs::path& backup, BackupTally& tally) {
  const std::set<std::string> touched = PathsIn(backup / "touched");
  const std::set<std::string> created = PathsIn(backup / "created");
  std::set<std::string> names;
  for (const auto& [name, what] : before) names.insert(name);
  for (const auto& [name, what] : after) names.insert(name);
  for (const std::string& name : names) {
    auto was = before.find(name), is = after.find(name);
    // Present on both sides and equal means untouched. A name missing before was created; one
    // missing afterwards counts as changed and must stand in `touched`.
    if (was != before.end() && is != after.end() && was->second == is->second) continue;
    // The lists are searched for absolute paths with the root's links resolved. The name is added
    // unresolved, since a deleted entry could not be looked up.
    const std::string path = (fs::canonical(root) / name).string();
    const bool made = was == before.end();
    (made ? tally.created : tally.changed)++;
    const bool listed = made ? created.contains(path) : touched.contains(path);
    if (!listed) tally.unlisted++;
    EXPECT_TRUE(listed) << path << (made ? " created" : " changed") << " but not listed";
  }
}

}  // namespace

BackupTally::~BackupTally() {
  std::printf("back-up lists: %d trees, %d files changed or deleted and %d created by the "
              "upgrade, %d of them in neither list; %d trees back byte for byte\n",
              trees, changed, created, unlisted, restored);
}

void ExpectBackedUp(const fs::path& root, const fs::path& game,
                    const std::vector<std::string>& checkArguments, const std::string& report,
                    const std::function<void()>& upgrade, BackupTally& tally) {
  const Entries before = Snapshot(root);
  // The back-up lies in a directory of its own, which goes when this function returns.
  TempDir keep;
  const fs::path backup = keep / "zelq-1.0";
  Ended backedUp = BackUp(game, backup, checkArguments);
  EXPECT_EQ(backedUp.status, 0) << backedUp.output;
  EXPECT_EQ(Snapshot(root), before) << "the back-up changed the tree";
  // The text stops before any plural ending, so it matches "1 existing file" and "2 existing
  // files" alike.
  EXPECT_NE(report.find("To back up         " +
                        std::to_string(PathsIn(backup / "touched").size()) + " existing file"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("; it would create " +
                        std::to_string(PathsIn(backup / "created").size()) + " name"),
            std::string::npos)
      << report;

  upgrade();
  tally.trees++;
  ExpectListed(root, before, Snapshot(root), backup, tally);
  Ended back = GoBack(backup);
  EXPECT_EQ(back.status, 0) << back.output;
  // Compared outside the macro, so that the result can be counted and a failure does not print
  // both trees.
  const bool restored = Snapshot(root) == before;
  EXPECT_TRUE(restored) << "the way back did not give back the tree";
  tally.restored += restored;
}

}  // namespace zelq::testing
