#include "testing/convert_node.hpp"

#include <cstdio>
#include <regex>

namespace zelq::testing {

namespace fs = std::filesystem;

Ended ConvertNode(const fs::path& programDir, std::string_view converter, int node) {
  return ConvertNode(programDir, converter, node, programDir);
}

namespace {

fs::path CopiedInto(const fs::path& programDir) {
  fs::path program = programDir / "convert-node";
  if (!fs::exists(program)) fs::copy_file(ZELQ_CONVERT_NODE, program);
  return program;
}

}  // namespace

Ended ConvertNode(const fs::path& programDir, std::string_view converter, int node,
                  const fs::path& cwd) {
  return RunProgram(
      {CopiedInto(programDir).string(), std::string(converter), std::to_string(node)},
      cwd.string());
}

Ended ConvertNodeTraced(const fs::path& programDir, std::string_view converter, int node,
                        const std::vector<std::string>& straceOptions) {
  std::vector<std::string> argv = {"/usr/bin/env", "strace", "-f", "-qq"};
  argv.insert(argv.end(), straceOptions.begin(), straceOptions.end());
  argv.insert(argv.end(),
              {CopiedInto(programDir).string(), std::string(converter), std::to_string(node)});
  return RunProgram(argv, programDir.string());
}

bool IsFailureMessage(std::string_view output, int code) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", code);
  return std::regex_match(std::string(output),
                          std::regex(std::string("Runtime error ") + digits +
                                     " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"));
}

}  // namespace zelq::testing
