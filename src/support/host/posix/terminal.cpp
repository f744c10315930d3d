#include "support/host/terminal.hpp"
#include "support/host/posix/door.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "support/host/posix/calls.hpp"
#include "support/host/posix/key_sequences.hpp"
#include "support/host/posix/screen_bytes.hpp"

namespace zelq::host::posix {
namespace {

using posix::KeyKind;
using posix::os;

constexpr char kQuitKey = 0x1C;  // Ctrl-\, the terminal's quit character
// What follows an ESC within this time belongs to the same key.
constexpr int kEscapeWaitMs = 100;
// A terminal that does not answer the cursor question within it never will.
constexpr int kReportWaitMs = 500;

// Set by the signal handlers.
volatile sig_atomic_t breakRequested = 0;
volatile sig_atomic_t inputArrived = 0;
volatile sig_atomic_t taken = 0;
volatile sig_atomic_t continued = 0;

int terminal = -1;  // the controlling terminal, -1 for plain streams
int keyboard = STDIN_FILENO;
int screen = STDOUT_FILENO;
// A signal writes into it so that a wait in poll ends at once.
int wakeRead = -1;
int wakeWrite = -1;
termios saved{};
termios raw{};  // the settings while the console holds the terminal
ScreenPoint shown;  // where the terminal's cursor stands after the last write
std::string typedAhead;  // read from the keyboard, not taken as keys yet
bool ended = false;

// Lets the crash handler run when the program's own stack has overflowed.
alignas(16) char crashStack[64 * 1024];

void RequestBreak(int) {
  int savedErrno = errno;
  breakRequested = 1;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = os.write(wakeWrite, &byte, 1);
  errno = savedErrno;
}

// The terminal signals every arrival of input, so that a write need not ask
// for it with a system call of its own.
void NoteInput(int) { inputArrived = 1; }

// The handler is reset on entry: the raised signal takes its default action.
void RestoreAndRaise(int signal) {
  ReleaseTerminal();
  os.raise(signal);
}

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  os.sigaction(signal, &action, nullptr);
}

// Puts the console's settings in force again; the shell that continued the
// program may have put its own back.
void TakeBackOnContinue(int) {
  int savedErrno = errno;
  continued = 1;
  if (taken) os.tcsetattr(terminal, TCSANOW, &raw);
  errno = savedErrno;
}

// Gives the terminal back, stops as the signal would have, and takes the
// terminal again when continued. Where the system discards the stop (a
// process group that no shell watches), the program simply goes on.
void StopWithTerminalGivenBack(int signal) {
  int savedErrno = errno;
  bool held = taken;
  ReleaseTerminal();
  Install(signal, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal);
  os.sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  os.raise(signal);
  os.sigprocmask(SIG_BLOCK, &stop, nullptr);
  Install(signal, StopWithTerminalGivenBack, SA_RESTART);
  if (held) {
    taken = 1;
    os.tcsetattr(terminal, TCSANOW, &raw);
  }
  errno = savedErrno;
}

// For ways out through exit rather than the program's own end.
struct ReleaseGuard {
  ~ReleaseGuard() { ReleaseTerminal(); }
} releaseGuard;

void MakeWakePipe() {
  int ends[2];
  if (os.pipe(ends) != 0) return;
  for (int end : ends) {
    os.fcntl(end, F_SETFD, FD_CLOEXEC);
    os.fcntl(end, F_SETFL, O_NONBLOCK);
  }
  wakeRead = ends[0];
  wakeWrite = ends[1];
}

void EmptyWakePipe() {
  char bytes[64];
  while (os.read(wakeRead, bytes, sizeof bytes) > 0) {
  }
}

long long NowMilliseconds() {
  timespec now{};
  os.clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Reads what the keyboard holds into typedAhead; the count of bytes read.
ssize_t Fetch() {
  inputArrived = 0;
  ssize_t total = 0;
  for (;;) {
    char bytes[256];
    ssize_t got = posix::RetryAfterSignal(-1, os.read, keyboard, bytes, sizeof bytes);
    if (got <= 0) return total;
    total += got;
    for (ssize_t i = 0; i < got; ++i) {
      // Like the PC's Ctrl-Break, the quit key never arrives as a key.
      if (terminal >= 0 && bytes[i] == kQuitKey) {
        breakRequested = 1;
      } else {
        typedAhead += bytes[i];
      }
    }
    // The terminal answers at once when it has nothing more; a plain stream
    // would block.
    if (terminal < 0 || got < static_cast<ssize_t>(sizeof bytes)) return total;
  }
}

void WriteAll(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put =
        posix::RetryAfterSignal(-1, os.write, screen, bytes.data() + done, bytes.size() - done);
    if (put <= 0) return;  // console writes report no failure
    done += static_cast<std::size_t>(put);
  }
}

enum class Arrival { Bytes, TimedOut, Break, Ended };
// Waits at most `milliseconds` (a negative time without limit) for more
// keyboard bytes in typedAhead. Break as soon as a break is requested, even
// while waiting; Ended when a plain stream has run dry.
Arrival AwaitBytes(int milliseconds) {
  long long deadline = NowMilliseconds() + milliseconds;
  for (;;) {
    if (breakRequested) return Arrival::Break;
    if (ended) return Arrival::Ended;
    int wait = -1;
    if (milliseconds >= 0) {
      long long left = deadline - NowMilliseconds();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd watched[2] = {{keyboard, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    int ready = os.poll(watched, 2, wait);
    // Not a plain retry: a signal may have asked for the break, and the wait
    // goes on for what is left of its time.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      ended = true;
      continue;
    }
    if (ready == 0) return Arrival::TimedOut;
    if (watched[1].revents != 0) EmptyWakePipe();
    if (watched[0].revents != 0) {
      ssize_t got = Fetch();
      if (got > 0) return Arrival::Bytes;
      // The terminal's reads give 0 also when nothing is there.
      ended = terminal < 0 || (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
  }
}

// A terminal that says it cannot place a cursor (an editor's shell, a serial
// console) would show the cursor question and moves as garbage.
bool CanPlaceCursor() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace

bool TakeTerminal() {
  MakeWakePipe();
  Install(SIGINT, RequestBreak, SA_RESTART);
  int fd = os.open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  // The keys are the terminal's only where standard input is that terminal:
  // an answer piped in (printf y | ./zelq-upgrade) is read from the pipe,
  // whatever else is attached, as every Unix prompt reads it.
  if (!CanPlaceCursor() || os.tcgetsid(STDIN_FILENO) < 0) {
    // The plain streams then, the terminal left as it stands: its quit key
    // arrives as SIGQUIT, and is still the break.
    os.close(fd);
    Install(SIGQUIT, RequestBreak, SA_RESTART);
    return false;
  }
  if (os.tcgetattr(fd, &saved) != 0) {
    os.close(fd);
    return false;
  }
  terminal = keyboard = screen = fd;

  stack_t stack{};
  stack.ss_sp = crashStack;
  stack.ss_size = sizeof crashStack;
  os.sigaltstack(&stack, nullptr);
  for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGQUIT}) {
    Install(signal, RestoreAndRaise, SA_RESETHAND | SA_ONSTACK);
  }
  Install(SIGIO, NoteInput, SA_RESTART);
  Install(SIGTSTP, StopWithTerminalGivenBack, SA_RESTART);
  Install(SIGCONT, TakeBackOnContinue, SA_RESTART);

  raw = saved;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // A read returns at once with what is there; waiting is poll's job.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  taken = 1;
  os.tcsetattr(fd, TCSANOW, &raw);
  os.fcntl(fd, F_SETOWN, os.getpid());
  os.fcntl(fd, F_SETFL, os.fcntl(fd, F_GETFL, 0) | O_ASYNC);
  return true;
}

ScreenSize TerminalSize() {
  winsize size{};
  if (terminal < 0 || os.ioctl(terminal, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

void DrawScreen(const ScreenUpdate& update) {
  ScreenUpdate resume;
  // The shell may have written while the program stood still: the text goes
  // on where the console's cursor is, not after the shell's.
  if (continued && terminal >= 0 && shown.column > 0) {
    continued = 0;
    resume.steps.push_back({ScreenAction::Place, shown});
  }
  std::string bytes;
  posix::AppendScreenBytes(resume, bytes);
  posix::AppendScreenBytes(update, bytes);
  for (const ScreenStep& step : update.steps) {
    if (step.cursor.column > 0) shown = step.cursor;
  }
  WriteAll(bytes);
}

std::optional<ScreenPoint> TerminalCursor() {
  if (terminal < 0) return std::nullopt;
  WriteAll(posix::kAskCursor);
  long long deadline = NowMilliseconds() + kReportWaitMs;
  for (;;) {
    ScreenPoint cursor;
    if (posix::TakeCursorReport(typedAhead, cursor.column, cursor.row)) {
      shown = cursor;
      return cursor;
    }
    long long left = deadline - NowMilliseconds();
    // A break waits for the first console write.
    if (left <= 0 || AwaitBytes(static_cast<int>(left)) != Arrival::Bytes) return std::nullopt;
  }
}

KeyWait ReadKey(Key& key) {
  bool complete = false;
  for (;;) {
    posix::TypedKey typed;
    if (terminal >= 0) {
      typed = posix::DecodeKey(typedAhead, complete);
    } else if (!typedAhead.empty()) {
      typed = {1, KeyKind::Character, static_cast<std::uint8_t>(typedAhead[0])};
    }
    if (typed.used > 0) {
      typedAhead.erase(0, typed.used);
      complete = false;
      if (typed.kind == KeyKind::Dropped) continue;
      key = {typed.code, typed.kind == KeyKind::Extended};
      return KeyWait::Key;
    }
    switch (AwaitBytes(typedAhead.empty() ? -1 : kEscapeWaitMs)) {
      case Arrival::Bytes: break;
      case Arrival::TimedOut: complete = true; break;
      case Arrival::Break: return KeyWait::Break;
      case Arrival::Ended: return KeyWait::Ended;
    }
  }
}

bool TakeBreakRequest() {
  if (inputArrived) Fetch();
  if (!breakRequested) return false;
  breakRequested = 0;
  return true;
}

void DropTypedAhead() {
  typedAhead.clear();
  if (terminal >= 0) os.tcflush(terminal, TCIFLUSH);
}

void ReleaseTerminal() {
  if (!taken) return;
  taken = 0;
  os.tcsetattr(terminal, TCSANOW, &saved);
}

}  // namespace zelq::host::posix
