/*
 * Forks a child whose standard output is a pipe, reads that pipe to its end and only then collects
 * the exit status. Both entry points share this last part and differ in whether the child calls a
 * function or executes a program.
 */
#include "testing/child.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace zelq::testing {
namespace {

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

Ended Wait(pid_t pid, int outputFd) {
  Ended ended;
  // Reading comes before waiting: a child that writes more than the pipe holds would otherwise
  // block and never exit.
  ended.output = ReadAll(outputFd);
  close(outputFd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

}  // namespace

Ended RunInChild(const std::function<void()>& body) {
  int output[2];
  if (pipe(output) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    body();
    _exit(0);
  }
  // While the parent held this end open, its read would never meet the end of the output.
  close(output[1]);
  return Wait(pid, output[0]);
}

Ended RunProgram(const std::vector<std::string>& argv, const std::string& directory,
                 const std::string& input) {
  int output[2], feed[2];
  if (pipe(output) != 0 || pipe(feed) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: the program talks through its pipes
    dup2(feed[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    close(feed[0]); close(feed[1]); close(output[0]); close(output[1]);
    // Status 126 tells a failed change of directory, 127 a program that could not be executed.
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(feed[0]);
  close(output[1]);
  // Small inputs only: the pipe takes them whole before the child reads.
  if (!input.empty() && write(feed[1], input.data(), input.size()) < 0) {
  }
  close(feed[1]);
  return Wait(pid, output[0]);
}

}  // namespace zelq::testing
