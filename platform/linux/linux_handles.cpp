#include "platform/linux/linux_handles.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/signals.h"
#include "platform/linux/system_calls.h"

namespace tw {

LinuxHandles::LinuxHandles(LinuxControl& control, int input, int output)
    : control_(control),
      input_(input),
      output_(output),
      inputIsConsole_(isatty(input) == 1),
      outputIsConsole_(isatty(output) == 1) {
  control_.setOutputFlush([this] { flushOutput(); });
}

int LinuxHandles::readInputByte() {
  // A stop request is seen before every byte, so a long redirected input still breaks at once;
  // the signal's wake-up byte waits for the next poll.
  for (;;) {
    control_.serviceStopRequests();
    if (inputNext_ == inputHeld_ && !fillInput()) return -1;
    uint8_t byte = inputBlock_[inputNext_++];
    if (std::optional<uint8_t> delivered = lineEnds_.adapt(byte)) return *delivered;
  }
}

bool LinuxHandles::inputReady() {
  pollfd ready{input_, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

bool LinuxHandles::fillInput() {
  if (!inputBlock_) inputBlock_ = std::make_unique<uint8_t[]>(inputBlockSize);
  inputNext_ = inputHeld_ = 0;
  // Output waits in the buffer while input is at hand; whoever feeds the input sees everything
  // written so far before the program waits for more.
  bool flushed = pendingCount_ == 0;
  while (!inputEnded_) {
    control_.serviceStopRequests();
    pollfd watch[2] = {{input_, POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
    int ready = poll(watch, 2, flushed ? -1 : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      flushOutput();
      flushed = true;
      continue;
    }
    if (ready > 0 && (watch[1].revents & POLLIN)) {
      clearWake();
      if (!watch[0].revents) continue;
    }
    ssize_t got = read(input_, inputBlock_.get(), inputBlockSize);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      inputEnded_ = true;
      break;
    }
    inputHeld_ = static_cast<size_t>(got);
    return true;
  }
  return false;
}

void LinuxHandles::giveBackUnreadInput() {
  flushOutput();
  size_t unread = inputHeld_ - inputNext_;
  if (unread == 0) return;
  // A pipe or a terminal refuses the seek, and its read-ahead stays here.
  if (lseek(input_, -static_cast<off_t>(unread), SEEK_CUR) < 0) return;
  inputNext_ = inputHeld_ = 0;
  inputEnded_ = false;
}

void LinuxHandles::writeOutput(const uint8_t* bytes, size_t count) {
  if (pendingCount_ + count > outputBufferSize) flushOutput();
  // A span as large as the buffer goes out on its own, without a copy.
  if (count >= outputBufferSize) {
    writeOut(reinterpret_cast<const char*>(bytes), count);
    return;
  }
  if (!pendingOutput_) pendingOutput_ = std::make_unique<uint8_t[]>(outputBufferSize);
  std::memcpy(pendingOutput_.get() + pendingCount_, bytes, count);
  pendingCount_ += count;
}

void LinuxHandles::flushOutput() {
  if (pendingCount_ == 0) return;
  writeOut(reinterpret_cast<const char*>(pendingOutput_.get()), pendingCount_);
  pendingCount_ = 0;
}

void LinuxHandles::writeOut(const char* bytes, size_t count) {
  if (outputFailed_ || writeAll(output_, bytes, count)) return;
  // Nothing more can reach standard output, so it is said on standard error, and the run ends
  // through its exit path with a failure status, as a stop request would end it.
  outputFailed_ = true;
  control_.tellAtEnd(std::string("cannot write to standard output: ") + std::strerror(errno), true);
  requestTermination();
}

}  // namespace tw
