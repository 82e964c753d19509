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
// The reads of a side output at one look: a pipe's worth.
constexpr int kSideReadsPerLook = 16;

}  // namespace

size_t readSideOutput(SideOutput& side) {
  uint8_t buffer[4096];
  size_t passed = 0;
  for (int reads = 0; reads < kSideReadsPerLook && !side.ended;) {
    ssize_t got = ::read(side.fd, buffer, sizeof buffer);
    if (got > 0) {
      ++reads;
      passed += static_cast<size_t>(got);
      if (side.deliver) side.deliver(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    side.ended = true;
  }
  return passed;
}

PolledWrite writePolled(int fd, const uint8_t* bytes, size_t count, int stallMs, SideOutput* side) {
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
    int sideFd = side != nullptr && !side->ended ? side->fd : -1;
    pollfd watch[3] = {{fd, POLLOUT, 0}, {wakeDescriptor(), POLLIN, 0}, {sideFd, POLLIN, 0}};
    if (poll(watch, 3, timeout) > 0) {
      if (watch[1].revents & POLLIN) clearWake();
      if (watch[2].revents) readSideOutput(*side);
    }
  }
  return result;
}

}  // namespace tw
