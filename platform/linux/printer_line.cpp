#include "platform/linux/printer_line.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/signals.h"
#include "platform/linux/system_calls.h"

namespace tw {

namespace {

// How often the wait for a line's output to go out looks again.
constexpr int kDrainStepMs = 20;

// Sets the line's modes, again when a signal cuts the call short.
void applyModes(int fd, int when, const termios& modes) {
  while (tcsetattr(fd, when, &modes) != 0 && errno == EINTR) {
  }
}

}  // namespace

// Saves the line's modes and switches it to raw 8-bit output before the first byte.
std::optional<termios> makePrinterLineRaw(int fd) {
  if (!isatty(fd)) return std::nullopt;
  termios saved;
  if (tcgetattr(fd, &saved) != 0) return std::nullopt;
  termios raw = saved;
  cfmakeraw(&raw);
  // An XON/XOFF pair from a printer would otherwise stop the hard copy or be taken as data;
  // the speed and hardware handshake stay as the user set them.
  raw.c_iflag &= ~(IXON | IXOFF | IXANY);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  applyModes(fd, TCSANOW, raw);
  return saved;
}

// Restores the modes after the line has sent everything written under the raw ones, waiting
// for that in steps, with the stop requests, instead of in the kernel's drain.
WaitEnd restorePrinterLine(int fd, const termios& modes, int stallMs) {
  WaitEnd end = WaitEnd::ready;
  int queued = 0;
  int lastQueued = -1;
  long long stalledAt = 0;  // monotonicNs() at which the line counts as stalled
  while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
    if (queued != lastQueued) {
      lastQueued = queued;
      stalledAt = boundEndNs(monotonicNs(), stallMs);
    }
    WaitEnd stop = pendingStopRequest();
    if (isStopRequest(stop) || pollMsUntil(stalledAt) == 0) {
      end = isStopRequest(stop) ? stop : WaitEnd::deviceStalled;
      tcflush(fd, TCOFLUSH);
      break;
    }
    pollfd wake{wakeDescriptor(), POLLIN, 0};
    if (poll(&wake, 1, kDrainStepMs) > 0 && (wake.revents & POLLIN)) clearWake();
  }
  applyModes(fd, TCSANOW, modes);
  return end;
}

}  // namespace tw
