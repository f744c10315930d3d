#include "tools/backup_run.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/temp_dir.hpp"

namespace zelq::testing {
namespace {

namespace fs = std::filesystem;

// The README's one indented command line that holds `marker`.
std::string ReadmeCommand(const std::string& marker) {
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
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

Ended RunCommand(std::string command, const fs::path& backup) {
  Replace(command, "/root/zelq-1.0", Quoted(backup.string()));
  return RunProgram({"/bin/bash", "-c", command}, backup.parent_path());
}

}  // namespace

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

std::set<std::string> PathsIn(const fs::path& list) {
  std::set<std::string> paths;
  std::istringstream bytes(ReadBytes(list));
  for (std::string path; std::getline(bytes, path, '\0');) paths.insert(path);
  return paths;
}

}  // namespace zelq::testing
