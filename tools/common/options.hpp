// The tools' command lines, read as every GNU tool reads them (getopt_long):
// -h and --help, --version, --opt=value and --opt value, options and operands
// in any order, -- ending the options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelq::tools {

struct OptionSpec {
  std::string_view name;  // the long name, without its dashes
  bool takesValue = false;
};

struct Option {
  std::string_view name;  // as its OptionSpec has it
  std::string value;      // empty for an option that takes none
};

struct CommandLine {
  std::vector<Option> options;  // in their order
  std::vector<std::string> operands;
  // Set when the tool is to end at once: 0 after --help or --version was
  // answered on standard output, 2 after a usage error told on standard error.
  std::optional<int> exitStatus;
};

// Puts the system's host behind the door and notes the invocation for it
// (NoteInvocation) too: call it first.
CommandLine ParseCommandLine(int argc, char** argv, std::string_view tool,
                             std::span<const OptionSpec> specs, std::string_view usage);

// "tool: message (try --help)" on standard error; returns 2, the status of a
// usage error.
int UsageError(std::string_view tool, std::string_view message);

}  // namespace zelq::tools
