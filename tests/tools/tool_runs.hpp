// Runs of the operators' tools and of the upgrade on game trees in temporary
// directories, and what their outputs say.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/process.hpp"

namespace zelq::testing {

// zelq-check run in `cwd`, with its arguments.
Ended RunCheck(const std::filesystem::path& cwd, std::vector<std::string> arguments = {});
// zelq-records with its arguments, in `cwd`.
Ended RunRecords(const std::filesystem::path& cwd, std::vector<std::string> arguments);
// A program with its arguments in `cwd`, its standard error in its output.
Ended RunWithErrors(const std::vector<std::string>& argv, const std::filesystem::path& cwd);
struct Answer {
  Status status = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};
// A program with its arguments in `cwd`, `input` on its standard input, its
// two output streams apart.
Answer RunApart(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                std::string_view input = "");
// zelq-upgrade copied into `programDir` and run in `cwd` without a terminal,
// answering Y.
Ended RunUpgradeFrom(const std::filesystem::path& programDir, const std::filesystem::path& cwd);

struct StopPlace {
  int pass = 0;
  int node = 0;
  int code = 0;
  bool operator==(const StopPlace&) const = default;
};
void PrintTo(const StopPlace& place, std::ostream* out);

// Runs of blanks and line ends as one blank: a report as one long line.
std::string Unwrapped(std::string_view text);
// Whether the check's report says `text`, wherever its lines were wrapped.
bool Says(const std::string& report, std::string_view text);
// A text the report shows shortened to its end ("...end"), from the list of
// such texts given whole; any other as it is.
std::string Unshortened(const std::string& report, const std::string& shown);
// From the check's last paragraph, the verdict; nullopt when it says the
// upgrade goes through.
std::optional<StopPlace> CheckedStop(const std::string& output);
// From the upgrade's output: the frames drawn up to the failure message give
// the pass and the node (one frame per node and pass, drawn before the node's
// work), and the message gives the code. nullopt without a failure message.
std::optional<StopPlace> UpgradeStop(const std::string& output);

// Every entry below `dir` by relative path: its kind, permissions and bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir);

// The first record's hostDir of a configuration file set to `text`.
void SetHostDir(const std::filesystem::path& config, std::string_view text);

}  // namespace zelq::testing
