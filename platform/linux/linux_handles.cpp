#include "platform/linux/linux_handles.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/signals.h"
#include "platform/linux/system_calls.h"

namespace tw {
namespace {

// Bytes of redirected standard output held before they are written.
constexpr size_t kOutputBufferSize = 16384;

}  // namespace

LinuxHandles::LinuxHandles(LinuxControl& control)
    : control_(control), inputIsConsole_(isatty(0) == 1), outputIsConsole_(isatty(1) == 1) {
  control_.setOutputFlush([this] { flushOutput(); });
}

int LinuxHandles::readInputByte() {
  // Output waits in the buffer while input is at hand; whoever feeds the input sees everything
  // written so far before the program waits for more.
  if (!pendingOutput_.empty()) {
    pollfd ready{0, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) flushOutput();
  }
  while (!inputEnded_) {
    control_.serviceStopRequests();
    pollfd watch[2] = {{0, POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
    int ready = poll(watch, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && (watch[1].revents & POLLIN)) {
      clearWake();
      if (!watch[0].revents) continue;
    }
    uint8_t byte = 0;
    ssize_t got = read(0, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      inputEnded_ = true;
      break;
    }
    if (std::optional<uint8_t> delivered = lineEnds_.adapt(byte)) return *delivered;
  }
  return -1;
}

void LinuxHandles::writeOutput(const uint8_t* bytes, size_t count) {
  pendingOutput_.append(reinterpret_cast<const char*>(bytes), count);
  if (pendingOutput_.size() >= kOutputBufferSize) flushOutput();
}

void LinuxHandles::flushOutput() {
  if (pendingOutput_.empty()) return;
  writeAll(1, pendingOutput_.data(), pendingOutput_.size());
  pendingOutput_.clear();
}

}  // namespace tw
