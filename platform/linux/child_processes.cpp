#include "platform/linux/child_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/polled_write.h"
#include "platform/linux/signals.h"
#include "platform/linux/system_calls.h"

namespace tw {
namespace {

// How often a wait looks at the child when no wake-up descriptor could be made.
constexpr int kWakelessPollMs = 50;
// The terminal's interrupt key while the program waits for a child that does not have it.
constexpr cc_t kInterruptKey = 3;

// While the program's own modes are on (the keys arrive as bytes nobody reads during the wait),
// the interrupt key alone is made a signal again, so that a typed Ctrl+C reaches the program as
// a break and ends the child instead of waiting in the terminal's input.
class InterruptKeyLive {
 public:
  InterruptKeyLive() {
    TerminalRestoreRecord& record = terminalRestoreRecord();
    if (!record.modesTaken || record.fd < 0 || tcgetattr(record.fd, &saved_) != 0) return;
    termios live = saved_;
    live.c_lflag |= ISIG | NOFLSH;
    live.c_cc[VINTR] = kInterruptKey;
    live.c_cc[VQUIT] = _POSIX_VDISABLE;
    live.c_cc[VSUSP] = _POSIX_VDISABLE;
    changed_ = tcsetattr(record.fd, TCSANOW, &live) == 0;
  }
  ~InterruptKeyLive() {
    TerminalRestoreRecord& record = terminalRestoreRecord();
    // A stop in between gave the terminal back already; the next wait takes it again.
    if (changed_ && record.modesTaken && record.fd >= 0) tcsetattr(record.fd, TCSANOW, &saved_);
  }
  InterruptKeyLive(const InterruptKeyLive&) = delete;
  InterruptKeyLive& operator=(const InterruptKeyLive&) = delete;

 private:
  termios saved_{};       // the program's modes before the wait
  bool changed_ = false;  // the interrupt key was switched on
};

// Passes on what the output pipe holds now, a pipe's worth at most, so that a child that never
// stops writing still lets the wait look at its end, its bound and the stop requests; false
// once the pipe has ended.
bool drainOutput(int output, const std::function<void(const uint8_t*, size_t)>& deliver) {
  SideOutput side{output, false, deliver};
  readSideOutput(side);
  return !side.ended;
}

// Whether `child` has ended; it stays unreaped, so its group id cannot be taken meanwhile.
bool hasEnded(pid_t child) {
  siginfo_t info{};
  int result = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
  if (result != 0) return errno != EINTR;  // not our child any more: nothing to wait for
  return info.si_pid == child;
}

// Whether `child` was stopped since the last look (the report is taken).
bool wasStopped(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WSTOPPED | WNOHANG) == 0 &&
         info.si_pid == child;
}

}  // namespace

void startOwnGroupWithPlainSignals() {
  setpgid(0, 0);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) != 0) continue;
    bool handled = (current.sa_flags & SA_SIGINFO) != 0 ||
                   (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    if (handled) signal(number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

SignalsHeldForFork::SignalsHeldForFork() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &saved_);
}

SignalsHeldForFork::~SignalsHeldForFork() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

ChildEnd awaitChild(pid_t child, int output,
                    const std::function<void(const uint8_t*, size_t)>& deliver, int boundMs) {
  watchChildren();
  InterruptKeyLive interruptKey;
  if (output >= 0) fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
  bool outputOpen = output >= 0;
  long long killAt = -1;  // monotonicNs() of the SIGKILL, -1 while none is due
  // A child started while the program ends on request has the grace to finish on its own; any
  // other has its bound.
  const long long startedAt = monotonicNs();
  long long endAt = endingOnRequest() ? boundEndNs(startedAt, childGraceMs) : -1;
  WaitEnd overdueEnd = WaitEnd::ready;
  if (boundMs >= 0 && (endAt < 0 || boundEndNs(startedAt, boundMs) < endAt)) {
    endAt = boundEndNs(startedAt, boundMs);
    overdueEnd = WaitEnd::deviceStalled;
  }
  ChildEnd end;
  bool ending = false;  // the group has been sent SIGTERM
  for (;;) {
    if (outputOpen) outputOpen = drainOutput(output, deliver);
    if (hasEnded(child)) break;
    // A child has no use for the stop key here: nobody would continue it.
    if (wasStopped(child)) kill(-child, SIGCONT);
    /* is a stop request pending, or is the child overdue? */
    WaitEnd request = pendingStopRequest();
    bool overdue = endAt >= 0 && pollMsUntil(endAt) == 0;
    if (!ending && (isStopRequest(request) || overdue)) {
      ending = true;
      end.end = isStopRequest(request) ? request : overdueEnd;
      kill(-child, SIGTERM);
      kill(-child, SIGCONT);
      killAt = boundEndNs(monotonicNs(), childGraceMs);
    }
    int timeout = endAt >= 0 && !ending ? pollMsUntil(endAt) : -1;
    if (killAt >= 0) {
      timeout = pollMsUntil(killAt);
      if (timeout == 0) {
        kill(-child, SIGKILL);
        killAt = -1;
        timeout = -1;
      }
    }
    if (wakeDescriptor() < 0)
      timeout = timeout < 0 ? kWakelessPollMs : std::min(timeout, kWakelessPollMs);
    pollfd watch[2] = {{wakeDescriptor(), POLLIN, 0}, {outputOpen ? output : -1, POLLIN, 0}};
    if (poll(watch, 2, timeout) > 0 && (watch[0].revents & POLLIN)) clearWake();
  }
  // Whatever is left of the group goes with its leader.
  kill(-child, SIGKILL);
  // What the group wrote before it ended is all passed on.
  SideOutput rest{output, !outputOpen, deliver};
  while (!rest.ended && readSideOutput(rest) > 0) {
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  end.status = status;
  return end;
}

}  // namespace tw
