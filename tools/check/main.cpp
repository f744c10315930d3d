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
#include "common/visible.hpp"
#include "support/host/process.hpp"
#include "support/host/rehearsal/rehearsal.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUsage = R"(usage: zelq-check [--program FILE] [--touched | --created] [--null]
       zelq-check --explain MESSAGE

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
  --help          this text

Exit status: 0 the upgrade would go through, or a list or an explanation was
written; 1 it would stop, or the message names no step of this build; 2
usage error.
)";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "zelq-check: %s\n", message.c_str());
  return 2;
}

// The path the upgrade would learn of itself: absolute, links resolved.
bool ProgramFile(const fs::path& given, fs::path& program) {
  std::error_code error;
  fs::path file = fs::absolute(given, error);
  if (error) return false;
  if (fs::is_directory(file, error)) file /= zelq::host::ProgramFileName("zelq-upgrade");
  fs::path directory = fs::canonical(file.parent_path(), error);
  if (error || !fs::is_directory(directory, error)) return false;
  program = fs::weakly_canonical(directory / file.filename(), error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path given = zelq::host::ProgramFileName("zelq-upgrade");
  std::string_view list;
  bool nulls = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (option == "--help") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    }
    if (option == "--program") {
      if (i + 1 == argc) return UsageError("--program needs a FILE");
      given = argv[++i];
      continue;
    }
    if (option == "--touched" || option == "--created") {
      if (!list.empty()) return UsageError("one list at a time: --touched or --created");
      list = option;
      continue;
    }
    if (option == "--null") {
      nulls = true;
      continue;
    }
    if (option == "--explain") {
      if (i + 1 == argc) return UsageError("--explain needs a MESSAGE");
      std::string text;
      if (!zelq::check::Explain(argv[++i], text)) {
        std::printf("No step of this build has the location in %s.\n",
                    zelq::tools::Visible(argv[i]).c_str());
        return 1;
      }
      std::fputs(text.c_str(), stdout);
      return 0;
    }
    return UsageError("unknown argument " + zelq::tools::Visible(option) + " (try --help)");
  }
  if (nulls && list.empty()) return UsageError("--null goes with --touched or --created");

  fs::path program;
  if (!ProgramFile(given, program)) return UsageError("no directory to hold " + zelq::tools::Visible(given.string()));
  zelq::host::AssumeProgramPath(program.string());

  std::error_code error;
  zelq::check::Setting setting;
  setting.currentDir = fs::current_path().string();
  setting.programFile = program.string();
  setting.programPresent = fs::is_regular_file(program, error);
  setting.programDirIsCurrent = fs::equivalent(program.parent_path(), fs::current_path(), error);

  const int columns = zelq::host::rehearsal::OutputColumns();
  setting.columns = columns > 0 ? columns : 80;

  const zelq::check::Rehearsal rehearsal = zelq::check::Rehearse();
  if (!list.empty()) {
    zelq::check::PrintList(list == "--touched" ? rehearsal.touched : rehearsal.created, nulls,
                           stdout);
    return 0;
  }
  zelq::check::PrintReport(setting, rehearsal, stdout);
  return rehearsal.stops.empty() ? 0 : 1;
}
