// zelq-check: tells, before the one-shot upgrade runs, whether it would go
// through and where it would stop, by running the upgrade's own code on a
// host that changes nothing on disk.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "check/explain.hpp"
#include "check/json.hpp"
#include "check/rehearsal_host.hpp"
#include "check/rehearse.hpp"
#include "check/report.hpp"
#include "common/options.hpp"
#include "common/visible.hpp"
#include "support/host/host.hpp"
#include "support/host/process.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUsage =
    R"(usage: zelq-check [--program=FILE] [--json | --touched | --created] [--null]
       zelq-check --explain=MESSAGE

Run in the game directory, the one that holds the Quor<n> directories. Tells
what zelq-upgrade would do there and where it would stop; changes nothing.

  --program FILE  the zelq-upgrade that will run, when it is not
                  ./zelq-upgrade in the current directory (FILE may also be
                  the directory that holds it)
  --json          the report as one JSON object, for scripts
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
would stop; 3 it would go through but leave the game, or a node of it, as
it is (a warning says where); 2 usage error.
)";

constexpr std::string_view kTool = "zelq-check";

// The entries marked true are the two whose value main reads. An option added here also needs its
// own branch in main's loop, because any name not caught there is taken for an output form.
constexpr zelq::tools::OptionSpec kOptions[] = {{"program", true}, {"json"}, {"touched"},
                                                {"created"},       {"null"}, {"explain", true}};

int UsageError(const std::string& message) { return zelq::tools::UsageError(kTool, message); }

// The path the upgrade would learn of itself from the system: absolute,
// links resolved. A directory above the current one that this user may not
// search keeps the path from being resolved here, not from the system: then
// the directory is taken as the current directory's path spells it.
bool ProgramFile(const fs::path& given, fs::path& program, fs::path& reachable) {
  std::error_code error;
  reachable = given;
  // Given a directory, the upgrade's file name is added, so --program=DIR and
  // --program=DIR/zelq-upgrade come to the same where the system adds no suffix.
  if (fs::is_directory(given, error)) reachable /= zelq::host::ProgramFileName("zelq-upgrade");
  // A bare file name has an empty parent path, which would fail the directory test; it stands for
  // the current directory.
  const fs::path parent = reachable.has_parent_path() ? reachable.parent_path() : fs::path(".");
  if (!fs::is_directory(parent, error)) return false;
  fs::path directory = fs::canonical(parent, error);
  // The call to absolute sets `error` anew, so the test after it is about this fallback and no
  // longer about canonical.
  if (error) directory = fs::absolute(parent, error).lexically_normal();
  if (error) return false;
  // The file itself may not exist yet, as the report can tell how to copy it there.
  // weakly_canonical accepts that, and still follows a link where the file name is one.
  program = fs::weakly_canonical(directory / reachable.filename(), error);
  if (error) program = directory / reachable.filename();
  return true;
}

// Copies the upgrade installed or built beside this tool to `program`.
void CopyStep(const fs::path& program, zelq::check::Setting& setting) {
  const std::string name = zelq::host::ProgramFileName("zelq-upgrade");
  const fs::path tools = zelq::host::RunningProgramFile().parent_path();
  // Both places are relative to the directory of this tool, and the installed one is tried first,
  // so it wins where both hold the upgrade.
  for (const char* relative : {ZELQ_UPGRADE_INSTALLED, ZELQ_UPGRADE_BUILT}) {
    std::error_code error;
    const fs::path source = (tools / relative / name).lexically_normal();
    if (!tools.empty() && fs::is_regular_file(source, error)) {
      setting.copy = zelq::host::CopyCommand(source.string(), program.string());
      return;
    }
  }
  // No source was found, so the text is an instruction in words and not a command. No shell is set
  // with it, and the JSON gives an empty shell as null.
  setting.copy.text = "copy " + name + " from its package or build to " + program.string();
}

}  // namespace

int main(int argc, char** argv) {
  zelq::tools::CommandLine line = zelq::tools::ParseCommandLine(argc, argv, kTool, kOptions, kUsage);
  if (line.exitStatus) return *line.exitStatus;
  // The upgrade's own run, on a host in front of the system's that changes nothing.
  zelq::check::RehearsalHost rehearsalHost(zelq::host::SystemHost());
  zelq::host::Use(rehearsalHost);
  if (!line.operands.empty())
    return UsageError("unexpected argument " + zelq::tools::Visible(line.operands.front()));
  fs::path given = zelq::host::ProgramFileName("zelq-upgrade");
  std::string_view form;  // json, touched or created; empty: the report
  // Points into line.options, which lives until main returns. Null means that the option was not
  // given, which an empty message could not tell apart.
  const std::string* explain = nullptr;
  bool nulls = false;
  for (const zelq::tools::Option& option : line.options) {
    if (option.name == "program") {
      given = option.value;
    } else if (option.name == "null") {
      nulls = true;
    } else if (option.name == "explain") {
      // The same form given twice is let through; two different ones, such as --json --touched,
      // are refused.
      explain = &option.value;
    } else if (!form.empty() && form != option.name) {
      return UsageError("one of --json, --touched and --created at a time");
    } else {
      form = option.name;
    }
  }
  // Answered before the program path is looked up or a rehearsal starts, so it works in any
  // directory.
  if (explain != nullptr) {
    // It reads a message, not a tree: nothing else applies.
    for (const zelq::tools::Option& option : line.options)
      if (option.name != "explain")
        return UsageError("--explain takes no other option (--" + std::string(option.name) + ")");
    std::string text;
    if (!zelq::check::Explain(*explain, text)) {
      std::printf("No step of this build has a location in %s.\n",
                  zelq::tools::Visible(*explain).c_str());
      return 1;
    }
    // The width is asked of the system's host, since the rehearsal host stands for a console that
    // shows nothing. Zero or less gives 80 columns.
    const int columns = zelq::host::SystemHost().OutputColumns();
    zelq::check::PrintWrapped(text, columns > 0 ? columns : 80, stdout);
    return 0;
  }
  const bool list = form == "touched" || form == "created";
  // Tested only after the loop, so that --null may come before or after the list option it goes
  // with.
  if (nulls && !list) return UsageError("--null goes with --touched or --created");

  fs::path program, reachable;
  if (!ProgramFile(given, program, reachable))
    return UsageError("no directory to hold " + zelq::tools::Visible(given.string()));
  // This has to come before Rehearse, because the upgrade composes names with its program
  // directory, which must be that of the upgrade and not of this tool.
  zelq::host::AssumeProgramPath(program.string());

  std::error_code error;
  zelq::check::Setting setting;
  setting.currentDir = fs::current_path().string();
  setting.programFile = program.string();
  // Looked up by the path as given, which may be open to this user where the resolved one is not.
  // A missing program is no error: the setting then carries the copy step.
  setting.programPresent = fs::is_regular_file(reachable, error);
  if (!setting.programPresent) CopyStep(program, setting);
  const fs::path parent = reachable.has_parent_path() ? reachable.parent_path() : fs::path(".");
  // Compares the directories themselves and not their spelling, so a link to the current directory
  // counts as it. A failed comparison gives false.
  setting.programDirIsCurrent = fs::equivalent(parent, ".", error);

  const int columns = zelq::host::SystemHost().OutputColumns();
  setting.columns = columns > 0 ? columns : 80;

  const zelq::check::Rehearsal rehearsal = zelq::check::Rehearse(rehearsalHost);
  if (list) {
    zelq::check::PrintList(form == "touched" ? rehearsal.touched : rehearsal.created, nulls,
                           stdout);
    // A written list is a success even where the rehearsal found a stop; scripts that need the
    // verdict must use the report or --json.
    return 0;
  }
  if (form == "json") {
    zelq::check::PrintJson(setting, rehearsal, stdout);
  } else {
    zelq::check::PrintReport(setting, rehearsal, stdout);
  }
  // PrintJson takes its "status" field from the same function, so the exit status and the JSON
  // agree.
  return zelq::check::CheckStatus(rehearsal);
}
