// Preloaded into the upgrade, so that a test can change the tree at chosen
// moments of a whole run: the program stops itself (SIGSTOP) as it is about
// to draw a chosen spinner frame, before that node's existence test, and
// goes on when the test continues it.
//   ZELQ_PAUSE_AT=256,519   frames counted from 0: pass * 256 + node
//   ZELQ_NO_REPORTS=1       the kernel's change reports cannot be had
// Without a terminal the console writes each frame as one write to standard
// output, after the heading that ends in "now...".
#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool pastHeading = false;
long frame = 0;

bool IsPausedAt(long n) {
  const char* list = std::getenv("ZELQ_PAUSE_AT");
  for (const char* at = list; at != nullptr && *at != '\0';) {
    char* end = nullptr;
    if (std::strtol(at, &end, 10) == n) return true;
    at = *end == ',' ? end + 1 : nullptr;
  }
  return false;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  if (fd == STDOUT_FILENO) {
    if (pastHeading && IsPausedAt(frame)) raise(SIGSTOP);
    if (pastHeading) ++frame;
    const std::string text(static_cast<const char*>(bytes), count);
    if (text.size() >= 6 && text.compare(text.size() - 6, 6, "now...") == 0) pastHeading = true;
  }
  return syscall(SYS_write, fd, bytes, count);
}

extern "C" int inotify_init1(int flags) {
  if (std::getenv("ZELQ_NO_REPORTS") != nullptr) {
    errno = EMFILE;
    return -1;
  }
  return static_cast<int>(syscall(SYS_inotify_init1, flags));
}
