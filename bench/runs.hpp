// Running a command the way an operator without a terminal runs the upgrade,
// and measuring it.
#pragma once

#include <string>
#include <vector>

namespace zelq::bench {

struct Run {
  double seconds = 0;     // wall time from start to reaped
  double cpuSeconds = 0;  // user and system time of the child
  long peakKib = 0;       // the child's peak resident set
  int status = -1;        // exit status, or -1 when it did not exit
  std::string output;     // what it wrote to standard output
};

// Runs `command` in `dir` in a session of its own (so without a controlling
// terminal), with "y" as its whole standard input; its output read to the
// end, and kept unless `keepOutput` is false (an archive of the tree).
Run RunHeadless(const std::vector<std::string>& command, const std::string& dir,
                bool keepOutput = true);

// The system calls that `command` and its children make, as `strace -c -f`
// counts them; -1 when strace cannot tell.
long CountSystemCalls(const std::vector<std::string>& command, const std::string& dir,
                      const std::string& scratchFile);

double Median(std::vector<double> values);

}  // namespace zelq::bench
