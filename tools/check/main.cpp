// zelq-check: tells, before the one-shot upgrade runs, whether it would go
// through and where it would stop. It changes nothing on disk.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "check/host_files.hpp"
#include "check/forecast.hpp"
#include "check/report.hpp"
#include "common/visible.hpp"
#include "support/host/process.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUsage = R"(usage: zelq-check [--program FILE] [--touched | --created] [--null]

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
  --help          this text

Exit status: 0 the upgrade would go through, or a list was written; 1 it
would stop; 2 usage error.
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

  zelq::check::Forecast forecast = zelq::check::ForecastUpgrade();
  zelq::check::HostFiles files = zelq::check::HostFilesOf(forecast);
  if (!list.empty()) {
    zelq::check::PrintList(list == "--touched" ? files.touched : files.created, nulls, stdout);
    return 0;
  }
  zelq::check::PrintReport(setting, forecast, files, stdout);
  return forecast.stops.empty() ? 0 : 1;
}
