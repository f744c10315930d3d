// Every program's command lines as a user types them, with the exit status
// and the first line that each of the two output streams shows: one table
// per program, run on the Linux build and on the Windows build under Wine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zelq::testing {

struct CommandLine {
  std::vector<std::string> arguments;
  int status;
  std::string output;  // its first line that is not blank; <dir> is the directory run in
  std::string errors;  // the same of standard error
};

struct OptionTable {
  std::string program;  // zelq-upgrade, zelq-check, zelq-records or make-sample-tree
  std::vector<CommandLine> lines;
  void (*prepare)(const std::filesystem::path& dir);  // fills each line's directory
  std::string input;            // on standard input
  bool leavesDirAlone = false;  // every file in the directory as it was
};

const std::vector<OptionTable>& OptionTables();

// Each line of `table` in a directory of its own, the program started as
// `launcher` and `program`; with `pathsShown` false, the lines whose
// output names the directory are left out.
void RunOptionTable(const OptionTable& table, const std::vector<std::string>& launcher,
                    const std::string& program, bool pathsShown = true);

}  // namespace zelq::testing
