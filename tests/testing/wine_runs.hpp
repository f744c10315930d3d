// The upgrade's Windows build run under Wine (ZELQ_WINE) as RunProgram runs a
// program. Status 1 with not a byte written is Wine's own start that failed,
// now and then under load (the shared user data's page taken at its fixed
// address): the upgrade writes its banner before anything else and never
// ends with 1. Such a start is made again, three times at most, and counted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "testing/process.hpp"

namespace zelq::testing {

// `program`: the .exe's name in `directory`.
Ended RunUpgradeUnderWine(const std::string& program, const std::filesystem::path& directory,
                          std::string_view input, long& failedStarts);

}  // namespace zelq::testing
