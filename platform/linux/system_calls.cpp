#include "platform/linux/system_calls.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace tw {
namespace {

// How long a write waits for a descriptor that takes no more (a terminal nobody reads any
// longer, made non-blocking after its hang-up) before it gives up.
constexpr int kFullDescriptorWaitMs = 100;

}  // namespace

bool writeAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      pollfd room{fd, POLLOUT, 0};
      if (errno == EAGAIN && poll(&room, 1, kFullDescriptorWaitMs) == 1 && (room.revents & POLLOUT))
        continue;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int pollMsUntil(long long endNs) {
  long long left = endNs - monotonicNs();
  if (left <= 0) return 0;
  return static_cast<int>((left + 999999) / 1000000);
}

}  // namespace tw
