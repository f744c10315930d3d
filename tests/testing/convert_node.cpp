/*
 * Places the converter program in the given directory and runs it there through RunProgram,
 * plainly or under strace, with the converter's name and the node number as arguments.
 */
#include "testing/convert_node.hpp"

#include "testing/strace.hpp"

namespace zelq::testing {

namespace fs = std::filesystem;

Ended ConvertNode(const fs::path& programDir, std::string_view converter, int node) {
  return ConvertNode(programDir, converter, node, programDir);
}

namespace {

fs::path CopiedInto(const fs::path& programDir) {
  fs::path program = programDir / "convert-node";
  // A copy already there is used again, so several conversions in one directory share one program
  // file.
  if (!fs::exists(program)) fs::copy_file(ZELQ_CONVERT_NODE, program);
  return program;
}

}  // namespace

Ended ConvertNode(const fs::path& programDir, std::string_view converter, int node,
                  const fs::path& cwd) {
  return RunProgram(
      {CopiedInto(programDir).string(), std::string(converter), std::to_string(node)},
      cwd);
}

Ended ConvertNodeTraced(const fs::path& programDir, std::string_view converter, int node,
                        const std::vector<std::string>& straceOptions) {
  // With -f strace also follows child processes; the caller's options come after these two.
  std::vector<std::string> options = {"-f", "-qq"};
  options.insert(options.end(), straceOptions.begin(), straceOptions.end());
  return RunProgram(UnderStrace(options, {CopiedInto(programDir).string(), std::string(converter),
                                          std::to_string(node)}),
                    programDir);
}

}  // namespace zelq::testing
