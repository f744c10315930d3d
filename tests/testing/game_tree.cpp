/*
 * Prepares game directories for tests and predicts their contents after an upgrade. A tree is made
 * by an outside program, read into a map from path to bytes, and compared with another such map.
 * Upgraded builds the expected map from the one read before the run, using the record conversions
 * and the command-line texts built here. Paths in the maps use forward slashes, while those inside
 * the command list are upper-cased DOS paths.
 */
#include "testing/game_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "testing/process.hpp"
#include "testing/expected_records.hpp"
#include "testing/temp_dir.hpp"

namespace zelq::testing {

namespace fs = std::filesystem;

// The program's path goes first and the tree last, around the caller's options. The tree is also
// the working directory, so it must exist beforehand.
bool MakeSampleTree(const fs::path& tree, std::vector<std::string> options) {
  options.insert(options.begin(), ZELQ_SAMPLE_TREE);
  options.push_back(tree.string());
  return RunProgram(options, tree).status == 0;
}

Files FilesBelow(const fs::path& tree) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    // generic_string keeps forward slashes on every host, so keys such as "Host/3rdparty.dat"
    // match. Empty directories leave no entry.
    if (entry.is_regular_file() && entry.path().filename() != "zelq-upgrade")
      files[fs::relative(entry.path(), tree).generic_string()] = ReadBytes(entry.path());
  }
  return files;
}

void ExpectFiles(const Files& actual, const Files& expected) {
  std::set<std::string> actualNames, expectedNames;
  for (const auto& [name, bytes] : actual) actualNames.insert(name);
  for (const auto& [name, bytes] : expected) expectedNames.insert(name);
  // A mismatch returns from this function at once, which keeps the at() calls below from throwing;
  // the calling test goes on.
  ASSERT_EQ(actualNames, expectedNames);
  for (const auto& [name, bytes] : expected) {
    // Compared as a bool so that a failure prints the sizes and not the binary contents.
    EXPECT_TRUE(actual.at(name) == bytes)
        << name << ": " << actual.at(name).size() << " bytes, not the " << bytes.size()
        << " expected";
  }
}

// A path without a drive is below the POSIX root, which is Z: there.
std::string DosPath(const fs::path& path) {
  // canonical resolves symbolic links and throws if the path does not exist. On POSIX /tmp/game
  // becomes Z:\tmp\game.
  const fs::path full = fs::canonical(path);
  std::string text = (full.has_root_name() ? "" : "Z:") + full.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::string ProgramDirText(const fs::path& directory) {
  std::string text = DosPath(directory) + "\\";
  // Only a to z change; other bytes, such as those of accented letters, stay as they are.
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string ExpectedLaunchLine(const fs::path& programDir, int node) {
  return ProgramDirText(programDir) + "Quorvex /N* /E " + std::to_string(node);
}

std::string ExpectedCallLine(const fs::path& programDir, int node) {
  return "Call " + ProgramDirText(programDir) + "Go-ZELQ.BAT * " + std::to_string(node);
}

Files Upgraded(const fs::path& tree, const Files& before, const std::vector<int>& nodes,
               int stoppedAt) {
  Files after;
  std::string list = before.at("Host/3rdparty.dat");
  for (int n : nodes) {
    const std::string dir = "Quor" + std::to_string(n) + "/";
    const std::string players = before.at(dir + "Players.Qvx");
    const std::string config = before.at(dir + "Quorvex.Cfg");
    after[dir + "Player.Qvx"] = ExpectedPlayers(players);
    after[dir + "Quorvex.Cfg"] = n < stoppedAt ? ExpectedConfigs(config) : config;
    if (n == stoppedAt) after[dir + "NewCfg.Qvx"] = ExpectedConfigs(config);
    // Every launch line of the sample list follows a line end.
    const std::string launch = "\r\n" + ExpectedLaunchLine(tree, n) + "\r\n";
    // The line ends on both sides make the match a whole line: without the last one, node 1 would
    // also match the line of node 12. A missing line makes replace throw.
    list.replace(list.find(launch), launch.size(), "\r\n" + ExpectedCallLine(tree, n) + "\r\n");
  }
  after["Host/3rdparty.dat"] = list;
  return after;
}

}  // namespace zelq::testing
