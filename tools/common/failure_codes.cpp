/*
 * Turns a failure code into a few words with the number after them, keeping no state between
 * calls.
 */
#include "common/failure_codes.hpp"

namespace zelq::tools {

std::string CodeMeaning(int code) {
  // The switch sets this on every path, default included, so the string below is never built from
  // null.
  const char* words = nullptr;
  switch (code) {
    case 2:
      words = "file not found";
      break;
    case 3:
      words = "path not found";
      break;
    case 4:
      words = "no free file handle";
      break;
    case 5:
      words = "access denied";
      break;
    case 32:
      words = "a file changed under the run";
      break;
    case 100:
      words = "a record cannot be read whole";
      break;
    case 101:
      words = "disk full";
      break;
    case 150:
      words = "read-only file system";
      break;
    case 152:
      words = "drive not ready";
      break;
    case 160:
      words = "write fault";
      break;
    case 161:
      words = "read fault";
      break;
    default:
      // A code without words of its own still shows its number: 7 gives "failure (7)".
      words = "failure";
      break;
  }
  return std::string(words) + " (" + std::to_string(code) + ")";
}

}  // namespace zelq::tools
