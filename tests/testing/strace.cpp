/*
 * Runs a program under strace and turns the log into calls that a test can look through. RunTraced
 * waits for the run to end, then hands the log's text to CallsOf, which cuts it into lines for
 * Parse. Parse leaves the name empty for a line that is no call, and CallsOf drops such a line. A
 * Call copies its text, so it outlives the log.
 */
#include "testing/strace.hpp"

#include <cctype>

#include "testing/temp_dir.hpp"

namespace zelq::testing {
namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Takes a hex digit of either case: setting bit 0x20 turns 'F' into 'f', which gives 15. The -1
// for anything else ends a \x escape in Unquoted.
int Digit(char c) {
  return IsDigit(c)                                     ? c - '0'
         : std::isxdigit(static_cast<unsigned char>(c)) ? (c | 0x20) - 'a' + 10
                                                        : -1;
}

// A C string as strace writes it, from its opening quote: \r, \n, \t, \\, \",
// octal and \x escapes.
std::string Unquoted(std::string_view quoted) {
  std::string bytes;
  for (std::size_t at = 1; at < quoted.size() && quoted[at] != '"'; ++at) {
    char c = quoted[at];
    if (c != '\\' || at + 1 >= quoted.size()) {
      bytes += c;
      continue;
    }
    char e = quoted[++at];
    int value = 0, digits = 0;
    if (e >= '0' && e <= '7') {
      // At most three octal digits count. `at` ends one past the last, so it steps back for the
      // outer loop's increment: \12x gives 10, a newline, and the next turn reads the x.
      for (; digits < 3 && at < quoted.size() && quoted[at] >= '0' && quoted[at] <= '7'; ++digits)
        value = value * 8 + (quoted[at++] - '0');
      bytes += static_cast<char>(value);
      --at;
    } else if (e == 'x') {
      // This loop looks one character ahead, so `at` rests on the last digit taken and needs no
      // step back.
      for (; digits < 2 && at + 1 < quoted.size() && Digit(quoted[at + 1]) >= 0; ++digits)
        value = value * 16 + Digit(quoted[++at]);
      bytes += static_cast<char>(value);
    } else {
      bytes += e == 'n'   ? '\n'
               : e == 'r' ? '\r'
               : e == 't' ? '\t'
               : e == 'v' ? '\v'
               : e == 'f' ? '\f'
                          : e;
    }
  }
  return bytes;
}

// The arguments between the parenthesis at `open` and its match, split at
// the commas outside quotes and brackets.
std::vector<std::string> Arguments(std::string_view line, std::size_t open) {
  std::vector<std::string> arguments;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = open + 1; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // An escaped character is copied with its backslash and not tested, so \" does not end the
      // string. Unquoted undoes the escapes later.
      if (c == '\\' && i + 1 < line.size()) {
        current += c;
        c = line[++i];
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && depth-- == 0) {
      // Only a bracket that closes at depth 0 ends the list. For an inner one the test has lowered
      // the depth, and it is kept as text.
      break;
    } else if (c == ',' && depth == 0) {
      arguments.push_back(current);
      current.clear();
      if (i + 1 < line.size() && line[i + 1] == ' ') ++i;
      continue;
    }
    current += c;
  }
  // An empty pair of parentheses gives no arguments, rather than one empty one.
  if (!current.empty() || !arguments.empty()) arguments.push_back(current);
  return arguments;
}

Call Parse(std::string_view line) {
  Call call;
  call.line = line;
  // Skips the process number that strace writes before a call when it follows children.
  std::size_t start = 0;
  while (start < line.size() && (IsDigit(line[start]) || line[start] == ' ')) ++start;
  std::size_t paren = line.find('(', start);
  if (paren == std::string_view::npos || line.compare(start, 4, "+++ ") == 0 ||
      line.compare(start, 4, "--- ") == 0)
    return call;
  call.name = line.substr(start, paren - start);
  call.arguments = Arguments(line, paren);
  // stoi stops at the first character that is no digit, so 5</g/x> gives 5, while AT_FDCWD leaves
  // fd at -1.
  if (!call.arguments.empty() && !call.arguments[0].empty() && IsDigit(call.arguments[0][0])) {
    const std::string& first = call.arguments[0];
    call.fd = std::stoi(first);
    // "5</g/x>", or "5</g/#123>(deleted)" for a file made unnamed.
    std::size_t path = first.find('<'), end = first.rfind('>');
    if (path != std::string::npos && end != std::string::npos && end > path)
      call.fdPath = first.substr(path + 1, end - path - 1);
  }
  for (const std::string& argument : call.arguments) {
    if (argument.starts_with('"')) {
      call.text = Unquoted(argument);
      break;
    }
  }
  // The last one counts, since a string among the arguments may hold " = " too.
  std::size_t equals = line.rfind(" = ");
  if (equals != std::string_view::npos) call.result = line.substr(equals + 3);
  return call;
}

}  // namespace

std::string StracePath() { return ZELQ_STRACE; }

std::vector<std::string> UnderStrace(const std::vector<std::string>& options,
                                     const std::vector<std::string>& program) {
  std::vector<std::string> command = {StracePath()};
  command.insert(command.end(), options.begin(), options.end());
  command.insert(command.end(), program.begin(), program.end());
  return command;
}

std::vector<Call> CallsOf(std::string_view log) {
  std::vector<Call> calls;
  while (!log.empty()) {
    std::size_t end = log.find('\n');
    Call call = Parse(log.substr(0, end));
    // A last line without a newline is parsed as well, and leaves the log empty.
    log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
    if (!call.name.empty()) calls.push_back(std::move(call));
  }
  return calls;
}

TracedRun RunTraced(const std::vector<std::string>& options,
                    const std::vector<std::string>& program, const std::filesystem::path& directory,
                    std::string_view input) {
  TempDir scratch;
  const std::filesystem::path log = scratch / "log";
  std::vector<std::string> traced = {"-o", log.string()};
  traced.insert(traced.end(), options.begin(), options.end());
  Ended ended = RunProgram(UnderStrace(traced, program), directory, input);
  // strace ends as the program ended: with its status, or by its signal.
  return {ended.status, std::move(ended.output),
          CallsOf(std::filesystem::exists(log) ? ReadBytes(log) : std::string())};
}

}  // namespace zelq::testing
