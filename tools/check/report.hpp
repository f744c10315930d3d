// The forecast as an operator reads it: where the upgrade would look, a table
// of the nodes, every stop in its order, and the verdict as the last line.
#pragma once

#include <cstdio>
#include <string>

#include "check/host_files.hpp"
#include "check/forecast.hpp"

namespace zelq::check {

struct Setting {
  std::string currentDir;   // host path
  std::string programFile;  // host path of the zelq-upgrade that would run
  bool programPresent = false;
  std::string copyCommand;  // the command that puts it there, when it is not
  bool programDirIsCurrent = false;
};

void PrintReport(const Setting& setting, const Forecast& forecast, const HostFiles& files,
                 std::FILE* out);

}  // namespace zelq::check
