// The Windows build's programs run under Wine (ZELQ_WINE) as RunProgram runs
// a program. Status 1 with not a byte written is Wine's own start that
// failed, now and then under load (the shared user data's page taken at its
// fixed address): the programs write before they end with 1, the upgrade
// never does. Such a start is made again, three times at most, and counted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/process.hpp"

namespace zelq::testing {

// Whether a run under Wine ended as Wine's own failed start does: status 1,
// not a byte on standard output (nor on standard error, where it was kept).
bool WinesFailedStart(int status, std::string_view output, std::string_view errors = "");

// `arguments`: the .exe (its path, or its name in `directory`) and its own.
Ended RunUnderWine(const std::vector<std::string>& arguments,
                   const std::filesystem::path& directory, std::string_view input,
                   long& failedStarts);

}  // namespace zelq::testing
