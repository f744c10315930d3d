// zelq-check: tells, before the one-shot upgrade runs, whether it would go
// through and where it would stop, by running the upgrade's own code on a
// host that changes nothing on disk.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "check/explain.hpp"
#include "check/rehearse.hpp"
#include "check/report.hpp"
#include "common/options.hpp"
#include "common/visible.hpp"
#include "support/host/process.hpp"
#include "support/host/rehearsal/rehearsal.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUsage = R"(usage: zelq-check [--program=FILE] [--touched | --created] [--null]
       zelq-check --explain=MESSAGE

Run in the game directory, the one that holds the Quor<n> directories. Tells
what zelq-upgrade would do there and where it would stop; changes nothing.

  --program FILE  the zelq-upgrade that will run, when it is not
                  ./zelq-upgrade in the current directory (FILE may also be
                  the directory that holds it)
  --touched       instead of the report, every existing file that a run
                  would read, rewrite or delete: one absolute path a line
  --created       instead of the report, every name that a run would create
  --null          the list's paths as they are, each ended by a NUL byte,
                  for tar --null and xargs -0
  --explain MESSAGE
                  the step that a failure message of zelq-upgrade names
                  ("Runtime error 005 at 7297:003F." or its location alone)
  -h, --help      this text
  --version       the version

Exit status: 0 the upgrade would go through, or a list was written; 1 it
would stop; 2 usage error.
)";

constexpr std::string_view kTool = "zelq-check";

// The options marked true carry a value, which main reads from option.value; the others are known
// by their name alone.
constexpr zelq::tools::OptionSpec kOptions[] = {
    {"program", true}, {"touched"}, {"created"}, {"null"}, {"explain", true}};

int UsageError(const std::string& message) { return zelq::tools::UsageError(kTool, message); }

// The path the upgrade would learn of itself: absolute, links resolved.
bool ProgramFile(const fs::path& given, fs::path& program) {
  std::error_code error;
  // Made absolute first, because a bare file name has an empty parent path, which canonical could
  // not resolve.
  fs::path file = fs::absolute(given, error);
  if (error) return false;
  if (fs::is_directory(file, error)) file /= zelq::host::ProgramFileName("zelq-upgrade");
  // The directory must exist but the program need not: a missing file in a present directory still
  // gives a path, a missing directory returns false.
  fs::path directory = fs::canonical(file.parent_path(), error);
  if (error || !fs::is_directory(directory, error)) return false;
  // Resolves the last name too where it is a link, and keeps it as spelt where nothing stands
  // there yet.
  program = fs::weakly_canonical(directory / file.filename(), error);
  return !error;
}

// As a POSIX shell and PowerShell both read it: quoted unless every
// character is safe bare.
std::string Quoted(const std::string& text) {
  constexpr std::string_view kBare =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:@%+=,-";
  // An empty text holds no unfit character either, so it is tested apart: left bare, it would
  // vanish from the command instead of being an argument.
  if (!text.empty() && text.find_first_not_of(kBare) == std::string::npos) return text;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, a quote escaped
  // and the quoting opened again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Copies the upgrade installed or built beside this tool to `program`.
std::string CopyCommand(const fs::path& program) {
  const std::string name = zelq::host::ProgramFileName("zelq-upgrade");
  const fs::path tools = zelq::host::RunningProgramFile().parent_path();
  // The installed place is tried before the built one, and the first that holds a regular file
  // wins.
  for (const char* relative : {ZELQ_UPGRADE_INSTALLED, ZELQ_UPGRADE_BUILT}) {
    std::error_code error;
    // The joined path is tidied as text alone: /a/bin/../lib becomes /a/lib without a look at the
    // disk.
    const fs::path source = (tools / relative / name).lexically_normal();
    if (!tools.empty() && fs::is_regular_file(source, error))
      return "cp " + Quoted(source.string()) + " " + Quoted(program.string());
  }
  // With no source found, the operator gets the instruction in words, with the program's bare
  // name.
  return "copy " + name + " to " + Quoted(program.string());
}

}  // namespace

int main(int argc, char** argv) {
  zelq::tools::CommandLine line = zelq::tools::ParseCommandLine(argc, argv, kTool, kOptions, kUsage);
  if (line.exitStatus) return *line.exitStatus;
  if (!line.operands.empty())
    return UsageError("unexpected argument " + zelq::tools::Visible(line.operands.front()));
  fs::path given = zelq::host::ProgramFileName("zelq-upgrade");
  std::string_view list;
  bool nulls = false;
  for (const zelq::tools::Option& option : line.options) {
    if (option.name == "program") {
      given = option.value;
    } else if (option.name == "null") {
      nulls = true;
    } else if (option.name == "explain") {
      // Answered as soon as it is met: options after it are not looked at here, and nothing is
      // rehearsed.
      std::string text;
      if (!zelq::check::Explain(option.value, text)) {
        std::printf("No step of this build has the location in %s.\n",
                    zelq::tools::Visible(option.value).c_str());
        return 1;
      }
      const int columns = zelq::host::rehearsal::OutputColumns();
      zelq::check::PrintWrapped(text, columns > 0 ? columns : 80, stdout);
      return 0;
    } else if (!list.empty() && list != option.name) {
      // The same list named twice is accepted; --touched together with --created is not.
      return UsageError("one list at a time: --touched or --created");
    } else {
      list = option.name;
    }
  }
  if (nulls && list.empty()) return UsageError("--null goes with --touched or --created");

  fs::path program;
  if (!ProgramFile(given, program)) return UsageError("no directory to hold " + zelq::tools::Visible(given.string()));
  // Must come before Rehearse, so that the upgrade's code, run inside this tool, works with the
  // upgrade's path and not with this tool's own.
  zelq::host::AssumeProgramPath(program.string());

  std::error_code error;
  zelq::check::Setting setting;
  setting.currentDir = fs::current_path().string();
  setting.programFile = program.string();
  setting.programPresent = fs::is_regular_file(program, error);
  if (!setting.programPresent) setting.copyCommand = CopyCommand(program);
  // If the comparison fails, equivalent gives false, and the report then says that the program
  // directory is not the current one.
  setting.programDirIsCurrent = fs::equivalent(program.parent_path(), fs::current_path(), error);

  const int columns = zelq::host::rehearsal::OutputColumns();
  // A width of 0 or less tells nothing about the page, so 80 columns are taken.
  setting.columns = columns > 0 ? columns : 80;

  const zelq::check::Rehearsal rehearsal = zelq::check::Rehearse();
  if (!list.empty()) {
    // A list ends with status 0 even where the rehearsal met stops; those show in the status of
    // the report alone.
    zelq::check::PrintList(list == "touched" ? rehearsal.touched : rehearsal.created, nulls,
                           stdout);
    return 0;
  }
  zelq::check::PrintReport(setting, rehearsal, stdout);
  return rehearsal.stops.empty() ? 0 : 1;
}
