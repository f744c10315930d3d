/*
 * Starts programs through RunProgram in a chosen directory and turns what they print into values
 * that tests can compare. The parsers share one approach: text is first unwrapped, so that line
 * breaks in a report do not matter. CheckedStop reads the predicted stop from a report and
 * UpgradeStop works out the actual one from drawn frames, both as a StopPlace, so the two compare
 * directly.
 */
#include "tools/tool_runs.hpp"

#include <regex>

#include "testing/failure_message.hpp"
#include "testing/temp_dir.hpp"

namespace zelq::testing {

namespace fs = std::filesystem;

Ended RunCheck(const fs::path& cwd, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), ZELQ_CHECK_BINARY);
  return RunProgram(arguments, cwd.string());
}

Ended RunRecords(const fs::path& cwd, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), ZELQ_RECORDS_BINARY);
  return RunProgram(arguments, cwd.string());
}

Ended RunWithErrors(const std::vector<std::string>& argv, const fs::path& cwd) {
  // The shell takes argv[0] as $0 and the rest as $@. exec puts the program in the shell's place,
  // so the status is the program's own.
  std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
  shell.insert(shell.end(), argv.begin(), argv.end());
  return RunProgram(shell, cwd.string());
}

Answer RunApart(const std::vector<std::string>& argv, const fs::path& cwd, std::string_view input) {
  TempDir errors;
  const fs::path file = errors / "stderr";
  // Here $0 is the error file, so all of argv lands in $@. The first exec only redirects; the
  // second runs the program.
  std::vector<std::string> shell = {"/bin/sh", "-c", "exec 2>\"$0\"; exec \"$@\"", file.string()};
  shell.insert(shell.end(), argv.begin(), argv.end());
  Ended ended = RunProgram(shell, cwd, input);
  // The file is read before `errors` goes out of scope and takes its directory along.
  return {ended.status, ended.output, ReadBytes(file)};
}

Ended RunUpgradeFrom(const fs::path& programDir, const fs::path& cwd) {
  const fs::path program = programDir / "zelq-upgrade";
  // A program already there is run as it is, so a second run in the same tree works.
  if (!fs::exists(program)) fs::copy_file(ZELQ_UPGRADE_BINARY, program);
  return RunProgram({program.string()}, cwd.string(), "y");
}

void PrintTo(const StopPlace& place, std::ostream* out) {
  *out << "pass " << place.pass << ", node " << place.node << ", code " << place.code;
}

std::string Unwrapped(std::string_view text) {
  static const std::regex blanks("[ \r\n]+");
  return std::regex_replace(std::string(text), blanks, " ");
}

bool Says(const std::string& report, std::string_view text) {
  return Unwrapped(report).find(Unwrapped(text)) != std::string::npos;
}

std::string Unshortened(const std::string& report, const std::string& shown) {
  if (!shown.starts_with("...")) return shown;
  const std::string head = "Shortened in this report, in full:\n";
  std::size_t at = report.find(head);
  if (at == std::string::npos) return shown;
  // Each full text stands on its own line, indented by two blanks; the first line without them
  // ends the list.
  for (at += head.size(); report.compare(at, 2, "  ") == 0;) {
    const std::size_t end = report.find('\n', at);
    const std::string whole = report.substr(at + 2, end - at - 2);
    if (whole.ends_with(shown.substr(3))) return whole;
    at = end + 1;
  }
  return shown;
}

std::optional<StopPlace> CheckedStop(const std::string& output) {
  static const std::regex verdict(
      "zelq-upgrade would stop (in pass ([123]) at node ([0-9]+)|before its passes) with code "
      "([0-9]+): .*\\. $");
  const std::size_t last = output.rfind("\n\n", output.size() > 1 ? output.size() - 2 : 0);
  // The paragraph's closing line end becomes the one blank that the pattern wants after the last
  // full stop.
  const std::string paragraph = Unwrapped(output.substr(last == std::string::npos ? 0 : last + 2));
  std::smatch match;
  if (!std::regex_search(paragraph, match, verdict)) return std::nullopt;
  if (!match[2].matched) return StopPlace{0, 0, std::stoi(match[4])};  // before its passes
  return StopPlace{std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4])};
}

std::optional<StopPlace> UpgradeStop(const std::string& output) {
  const std::optional<int> code = FailureCode(output);
  if (!code) return std::nullopt;
  // sizeof counts the closing NUL, hence the + 1: the message is the last 33 bytes of the output.
  const std::size_t message = output.size() - sizeof "Runtime error 000 at 0000:0000.\r\n" + 1;
  const std::string heading = "Updating files now...";
  std::size_t from = output.find(heading);
  if (from == std::string::npos) return std::nullopt;
  std::string frames = output.substr(from + heading.size(), message - from - heading.size());
  // Shades U+2591 to U+2593, bars U+2500 and U+2502, and the two slashes.
  static const std::regex frame("\u2591|\u2592|\u2593|\u2500|\u2502|/|\\\\");
  // The pattern lists alternatives, not a bracket set, because char regexes match bytes and a
  // shade or bar takes three.
  auto count = std::distance(std::sregex_iterator(frames.begin(), frames.end(), frame),
                             std::sregex_iterator());
  // Before the first frame: pass 0.
  if (count == 0) return StopPlace{0, 0, *code};
  // Each pass draws 256 frames, the last one being the node at work: 1 frame gives pass 1, node 0;
  // 264 give pass 2, node 7.
  return StopPlace{static_cast<int>((count - 1) / 256 + 1), static_cast<int>((count - 1) % 256),
                   *code};
}

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Links are not followed: a link is recorded as a link, without its target.
    auto status = entry.symlink_status();
    std::string what = std::to_string(static_cast<int>(status.type())) + " " +
                       std::to_string(static_cast<unsigned>(status.permissions())) + " ";
    if (status.type() == fs::file_type::regular) what += ReadBytes(entry.path());
    entries[fs::relative(entry.path(), dir).string()] = what;
  }
  return entries;
}

void SetHostDir(const fs::path& config, std::string_view text) {
  std::string bytes = ReadBytes(config);
  // A length byte comes before the text: "Lists" writes 5, then five letters over the old ones.
  // The file keeps its size and any older tail, so `text` must fit the field.
  bytes[0] = static_cast<char>(text.size());
  bytes.replace(1, text.size(), text);
  WriteBytes(config, bytes);
}

}  // namespace zelq::testing
