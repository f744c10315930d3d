// The failure stop's message, "Runtime error NNN at SSSS:OOOO." and CR LF:
// the code in three digits, the check site in two groups of four uppercase
// hexadecimal digits.
#pragma once

#include <optional>
#include <string_view>

namespace zelq::testing {

// `text` is the message for `code` without its line end, as a screen shows it.
bool IsFailureText(std::string_view text, int code);
// `output` is the message for `code` and its line end, and nothing else.
bool IsFailureMessage(std::string_view output, int code);
// The code of the message that ends `output`, if one does.
std::optional<int> FailureCode(std::string_view output);

}  // namespace zelq::testing
