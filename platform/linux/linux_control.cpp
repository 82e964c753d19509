#include "platform/linux/linux_control.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/signals.h"
#include "platform/linux/system_calls.h"

namespace tw {

namespace {

// How often the pause looks at the stop requests when no wake-up descriptor could be made.
constexpr int kWakelessPollMs = 50;

}  // namespace

WaitEnd LinuxControl::pause(int milliseconds) {
  drawPendingFrame();
  long long until = monotonicMs() + milliseconds;
  for (;;) {
    WaitEnd stop = tw::pendingStopRequest();
    if (isStopRequest(stop)) return stop;
    long long left = until - monotonicMs();
    if (left <= 0) return WaitEnd::ready;
    int timeout = static_cast<int>(left);
    // poll skips a negative descriptor and only sleeps, so 120 ms goes as about 50, 50 and 20,
    // with a stop check between.
    if (wakeDescriptor() < 0) timeout = std::min(timeout, kWakelessPollMs);
    pollfd wake{wakeDescriptor(), POLLIN, 0};
    // Left unread, the wake-up would make every later poll return at once.
    if (poll(&wake, 1, timeout) > 0 && (wake.revents & POLLIN)) clearWake();
  }
}

void LinuxControl::acceptStopRequest() {
  acceptStopRequests();
}

WaitEnd LinuxControl::pendingStopRequest() const {
  // Without the qualifier this method would call itself.
  return tw::pendingStopRequest();
}

void LinuxControl::tellAtEnd(std::string line, bool failed) {
  failed_ = failed_ || failed;
  // The same failure met again (the delete command fails at the start and once more on the way
  // out) is said once.
  std::string said = "tallywise: " + std::move(line) + "\n";
  if (std::find(endLines_.begin(), endLines_.end(), said) == endLines_.end())
    endLines_.push_back(std::move(said));
}

void LinuxControl::writeEndNotices() {
  for (const std::string& line : endLines_) writeAll(2, line.data(), line.size());
  endLines_.clear();
}

}  // namespace tw
