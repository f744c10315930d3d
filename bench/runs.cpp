/*
 * Starts a command as a child with its input and output on pipes, reads it to the end, reaps it
 * and reports its wall time, processor time, peak memory and exit status. The system call count
 * goes through the same path, with strace put in front of the command, and is then read from
 * strace's summary file. A failure shows as a status or count of -1, not as an exception, so
 * callers must test for it.
 */
#include "runs.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zelq::bench {
namespace {

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

[[noreturn]] void StartChild(const std::vector<std::string>& command, const std::string& dir,
                             int input, int output) {
  setsid();
  if (chdir(dir.c_str()) != 0) _exit(126);
  // dup2 leaves close-on-exec off on the copies, so 0 and 1 survive the exec while the pipes' own
  // descriptors close.
  dup2(input, 0);
  dup2(output, 1);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // _exit skips the stdio buffers copied from the parent, which would otherwise be written twice.
  _exit(127);
}

}  // namespace

Run RunHeadless(const std::vector<std::string>& command, const std::string& dir,
                bool keepOutput) {
  Run run;
  int input[2], output[2];
  if (pipe2(input, O_CLOEXEC) != 0) return run;
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    return run;
  }
  // The answer fits in the pipe: nothing waits for the child to read it.
  bool answered = write(input[1], "y", 1) == 1;
  close(input[1]);
  if (!answered) {
    close(input[0]);
    close(output[0]);
    close(output[1]);
    return run;
  }
  // A child's peak counts what it shares of this process until its exec:
  // memory freed here (a big tree's listing) goes back to the system first.
  malloc_trim(0);
  double start = Now();
  pid_t child = fork();
  if (child == 0) StartChild(command, dir, input[0], output[1]);
  if (child < 0) std::perror("fork");
  close(input[0]);
  close(output[1]);
  char buffer[65536];
  // Read to the end before waiting: a child blocked on a full pipe would never exit. After a
  // failed fork the write end is closed already, so this ends at once.
  for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0 && keepOutput)
      run.output.append(buffer, static_cast<std::size_t>(got));
    else if (got > 0)
      continue;
    else if (errno != EINTR)
      break;
  }
  close(output[0]);
  int status = 0;
  rusage usage{};
  while (child > 0 && wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.seconds = Now() - start;
  run.peakKib = usage.ru_maxrss;
  for (const timeval& time : {usage.ru_utime, usage.ru_stime})
    run.cpuSeconds += static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
  if (child > 0 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

long CountSystemCalls(const std::vector<std::string>& command, const std::string& dir,
                      const std::string& scratchFile) {
  std::vector<std::string> traced{"strace", "-f", "-c", "-o", scratchFile};
  traced.insert(traced.end(), command.begin(), command.end());
  if (RunHeadless(traced, dir).status != 0) return -1;
  // The summary ends with a line "100.00 seconds usecs/call calls [errors] total".
  std::ifstream summary(scratchFile);
  long calls = -1;
  for (std::string line; std::getline(summary, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // The errors column may be blank, but calls stays fourth: "100.00 0.01 3 4000 7 total" and the
    // same line without the 7 both give 4000.
    if (fields.size() >= 5 && fields.back() == "total") calls = std::stol(fields[3]);
  }
  std::remove(scratchFile.c_str());
  return calls;
}

// Sorts its own copy, so the caller's order of runs stays; {3, 1, 2, 10} gives 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace zelq::bench
