#include "platform/linux/polled_write.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/signals.h"
#include "platform/linux/system_calls.h"

namespace tw {
namespace {

// How often the wait looks again when no wake-up descriptor could be made.
constexpr int kWakelessPollMs = 50;

}  // namespace

PolledWrite writePolled(int fd, const uint8_t* bytes, size_t count, int stallMs) {
  PolledWrite result;
  // Whether the descriptor was found full since it last took bytes, and when: the clock is read
  // only then, so that a write that goes through at once reads none.
  bool full = false;
  long long stalledAt = 0;  // monotonicNs() at which the bound is reached
  while (result.written < count) {
    ssize_t part = ::write(fd, bytes + result.written, count - result.written);
    if (part > 0) {
      result.written += static_cast<size_t>(part);
      full = false;
      continue;
    }
    if (part < 0 && errno == EINTR) continue;
    if (part < 0 && errno != EAGAIN) {
      result.error = errno;
      return result;
    }
    if (part == 0) return result;
    /* the descriptor is full: room, a stop request, or the bound */
    WaitEnd stop = pendingStopRequest();
    if (isStopRequest(stop)) {
      result.end = stop;
      return result;
    }
    int timeout = -1;
    if (stallMs >= 0) {
      if (!full) stalledAt = boundEndNs(monotonicNs(), stallMs);
      full = true;
      timeout = pollMsUntil(stalledAt);
      if (timeout == 0) {
        result.end = WaitEnd::deviceStalled;
        return result;
      }
    }
    if (wakeDescriptor() < 0)
      timeout = timeout < 0 ? kWakelessPollMs : std::min(timeout, kWakelessPollMs);
    pollfd watch[2] = {{fd, POLLOUT, 0}, {wakeDescriptor(), POLLIN, 0}};
    if (poll(watch, 2, timeout) > 0 && (watch[1].revents & POLLIN)) clearWake();
  }
  return result;
}

}  // namespace tw
