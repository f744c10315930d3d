// The failure codes of the file access layer in a few words, for the tools'
// reports.
#pragma once

#include <string>

namespace zelq::tools {

// "access denied (5)"
std::string CodeMeaning(int code);

}  // namespace zelq::tools
