/*
 * Runs the upgrade program once under strace and turns strace's log into records that tests can
 * search. RunUnderStrace feeds the child its answer from a file, waits for it to end, and reads
 * its output and log back from the scratch directory. CallsOf is a separate step on such a log: it
 * cuts the text into lines and has Parse take each one apart, with Between lifting out paths and
 * quoted strings.
 */
#include "reliability/traced_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <csignal>
#include <stdexcept>

#include "testing/temp_dir.hpp"

extern char** environ;

namespace zelq::testing {

namespace fs = std::filesystem;

TracedRun RunUnderStrace(const fs::path& game, const std::vector<std::string>& options,
                         const fs::path& scratch) {
  const fs::path answer = scratch / "answer", output = scratch / "output", log = scratch / "log";
  WriteBytes(answer, "y");
  std::vector<std::string> argv = {ZELQ_STRACE, "-o", log.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back((game / "zelq-upgrade").string());
  // The pointers lead into the strings of argv, so argv must not change or go away before the
  // spawn. The null pointer ends the list.
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  // posix_spawn, not fork: other threads run cases too, and a child of a
  // threaded process may call nothing that takes a lock before it execs.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order added, so the answer and output are opened before
  // the change of directory. strace opens its log and the program after it, so relative paths for
  // those would be looked up below the game directory.
  posix_spawn_file_actions_addopen(&actions, 0, answer.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, game.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // No controlling terminal: the program takes its answer from standard input.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) throw std::runtime_error("cannot start strace");
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }

  TracedRun run;
  // strace ends as the program ended: with its status, or by its signal.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.output = ReadBytes(output);
  run.log = ReadBytes(log);
  return run;
}

namespace {

// The text between `open` and the matching `close` from `at`, quotes and
// escapes respected; empty when there is none.
std::string Between(std::string_view line, std::size_t at, char open, char close) {
  if (at >= line.size() || line[at] != open) return {};
  std::string text;
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == close) return text;
    // A backslash is kept along with the character after it, so an escaped quote does not end the
    // text, and the result stays in strace's spelling.
    if (line[i] == '\\' && i + 1 < line.size()) text.push_back(line[i++]);
    text.push_back(line[i]);
  }
  return {};
}

// For `123 openat(AT_FDCWD</g>, "Quor0", O_RDONLY) = 5</g/Quor0>` the name is openat, the text
// Quor0 and the result `5</g/Quor0>`. For `close(5</g/Quor0>) = 0` fdPath is /g/Quor0 and the text
// stays empty. A line without a parenthesis, such as an exit notice, keeps an empty name, by which
// CallsOf drops it.
Call Parse(std::string_view line) {
  Call call;
  call.line = line;
  std::size_t start = 0;
  while (start < line.size() &&
         (std::isdigit(static_cast<unsigned char>(line[start])) || line[start] == ' '))
    ++start;
  std::size_t paren = line.find('(', start);
  if (paren == std::string_view::npos) return call;
  call.name = line.substr(start, paren - start);
  std::size_t at = paren + 1;
  if (line.compare(at, 8, "AT_FDCWD") == 0) {
    at = line.find(", ", at);
    at = at == std::string_view::npos ? line.size() : at + 2;
  } else if (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
    std::size_t digits = at;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    call.fdPath = Between(line, digits, '<', '>');
    at = line.find(", ", digits);
    at = at == std::string_view::npos ? line.size() : at + 2;
  }
  call.text = Between(line, at, '"', '"');
  // Searched from the end, so that an equals sign inside an argument is not taken for the
  // result's.
  std::size_t equals = line.rfind(" = ");
  if (equals != std::string_view::npos) call.result = line.substr(equals + 3);
  return call;
}

}  // namespace

std::vector<Call> CallsOf(std::string_view log) {
  std::vector<Call> calls;
  while (!log.empty()) {
    std::size_t end = log.find('\n');
    std::string_view line = log.substr(0, end);
    log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
    Call call = Parse(line);
    if (!call.name.empty()) calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace zelq::testing
