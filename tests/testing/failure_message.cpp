/*
 * Recognises the failure message by its fixed layout and takes the code out of it. CodeOf does the
 * parsing for a text of exactly the right length, and the three public functions differ in what
 * they let surround that text: nothing, a line end alone, or any output before it and a line end
 * after.
 */
#include "testing/failure_message.hpp"

namespace zelq::testing {
namespace {

constexpr std::string_view kOpening = "Runtime error ";
// The zeros only hold places; sizeof counts the closing null, hence the minus one, which leaves
// 31.
constexpr std::size_t kLength = sizeof "Runtime error 000 at 0000:0000." - 1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

// The code of a message of exactly kLength characters, or -1.
int CodeOf(std::string_view text) {
  // The size check comes first: it leaves 17 characters behind the opening, so the fixed indexes
  // up to 16 below are in range.
  if (text.size() != kLength || !text.starts_with(kOpening)) return -1;
  std::string_view rest = text.substr(kOpening.size());
  if (!IsDigit(rest[0]) || !IsDigit(rest[1]) || !IsDigit(rest[2])) return -1;
  if (rest.substr(3, 4) != " at " || rest[11] != ':' || rest[16] != '.') return -1;
  for (std::size_t i : {7, 8, 9, 10, 12, 13, 14, 15}) {
    if (!IsHex(rest[i])) return -1;
  }
  return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
}

}  // namespace

// Without the check on `code`, a caller passing -1 would match every text that is no message.
bool IsFailureText(std::string_view text, int code) { return code >= 0 && CodeOf(text) == code; }

bool IsFailureMessage(std::string_view output, int code) {
  return output.ends_with("\r\n") && IsFailureText(output.substr(0, output.size() - 2), code);
}

std::optional<int> FailureCode(std::string_view output) {
  // The size is tested before the subtraction below, which would wrap around on shorter output.
  if (output.size() < kLength + 2 || !output.ends_with("\r\n")) return std::nullopt;
  int code = CodeOf(output.substr(output.size() - 2 - kLength, kLength));
  return code < 0 ? std::nullopt : std::optional(code);
}

}  // namespace zelq::testing
