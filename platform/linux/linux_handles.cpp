#include "platform/linux/linux_handles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/linux/polled_write.h"
#include "platform/linux/signals.h"

namespace tw {

LinuxHandles::LinuxHandles(LinuxControl& control, int input, int output)
    : control_(control),
      input_(input),
      output_(output),
      inputIsConsole_(isatty(input) == 1),
      outputIsConsole_(isatty(output) == 1) {
  control_.setOutputFlush([this] { flushOutput(); });
  // A pipe is written through a description of its own that does not block, so that a reader
  // who stops reading holds the program only until a stop request; the shared one stays as the
  // caller set it.
  struct stat info {};
  if (!outputIsConsole_ && fstat(output, &info) == 0 && S_ISFIFO(info.st_mode)) {
    std::string path = "/proc/self/fd/" + std::to_string(output);
    ownOutput_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
}

LinuxHandles::~LinuxHandles() {
  flushOutput();
  control_.setOutputFlush(nullptr);
  if (ownOutput_ >= 0) close(ownOutput_);
}

ByteWait LinuxHandles::readInputByte() {
  // A stop request is seen before every byte, so a long redirected input still breaks at once;
  // the signal's wake-up byte waits for the next poll.
  for (;;) {
    WaitEnd stop = control_.pendingStopRequest();
    if (isStopRequest(stop)) return {stop, 0};
    if (inputNext_ == inputHeld_) {
      WaitEnd filled = fillInput();
      if (filled != WaitEnd::ready) return {filled, 0};
    }
    uint8_t byte = inputBlock_[inputNext_++];
    if (std::optional<uint8_t> delivered = lineEnds_.adapt(byte))
      return {WaitEnd::ready, *delivered};
  }
}

size_t LinuxHandles::readInputSpan(uint8_t* into, size_t most) {
  // Nothing here waits. A stop request leaves the bytes to readInputByte, which the caller asks
  // next and which answers it: a long redirected input of whole lines still stops at once.
  if (isStopRequest(control_.pendingStopRequest())) return 0;
  const uint8_t* block = inputBlock_.get();
  // The line feed of a CR LF whose CR ended the last span is dropped here as readInputByte
  // drops it.
  if (inputNext_ < inputHeld_ && lineEnds_.drops(block[inputNext_]))
    lineEnds_.adapt(block[inputNext_++]);
  const uint8_t* run = block + inputNext_;
  const size_t within = std::min(most, inputHeld_ - inputNext_);
  size_t count = 0;
  while (count < within && run[count] >= 32) ++count;
  if (count > 0) {
    std::memcpy(into, block + inputNext_, count);
    inputNext_ += count;
    // The line ends see the last of them, so a line feed after it is a line end of its own.
    lineEnds_.adapt(into[count - 1]);
  }
  // The line end after the run, as the PC's CR.
  if (count < most && inputNext_ < inputHeld_ &&
      (block[inputNext_] == '\r' || block[inputNext_] == '\n')) {
    lineEnds_.adapt(block[inputNext_++]);
    into[count++] = '\r';
  }
  return count;
}

bool LinuxHandles::inputReady() {
  pollfd ready{input_, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

bool LinuxHandles::inputWaiting() {
  return inputNext_ < inputHeld_ || (!inputEnded_ && inputReady());
}

WaitEnd LinuxHandles::fillInput() {
  if (!inputBlock_) inputBlock_ = std::make_unique<uint8_t[]>(inputBlockSize);
  inputNext_ = inputHeld_ = 0;
  // Output, and the frame the terminal held back, wait while input is at hand; whoever feeds the
  // input sees everything written so far before the program waits for more.
  bool flushed = false;
  while (!inputEnded_) {
    WaitEnd stop = control_.pendingStopRequest();
    if (isStopRequest(stop)) return stop;
    pollfd watch[2] = {{input_, POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
    int ready = poll(watch, 2, flushed ? -1 : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      flushOutput();
      control_.drawPendingFrame();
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
    return WaitEnd::ready;
  }
  return WaitEnd::endOfInput;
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

WaitEnd LinuxHandles::writeOutput(const uint8_t* bytes, size_t count) {
  // Nearly every piece is small and fits in the room the buffer has left.
  if (pendingOutput_ && count <= outputBufferSize - pendingCount_) {
    uint8_t* into = pendingOutput_.get() + pendingCount_;
    // A few bytes go one by one: a byte is read back from a store of any width at once, where
    // the wider reads of a copy wait for bytes just written one at a time to settle.
    if (count < 8) {
      for (size_t i = 0; i < count; ++i) into[i] = bytes[i];
    } else {
      std::memcpy(into, bytes, count);
    }
    pendingCount_ += count;
    return WaitEnd::ready;
  }
  if (pendingCount_ + count > outputBufferSize) {
    WaitEnd flushed = flushOutput();
    if (flushed != WaitEnd::ready) return flushed;
  }
  // A span as large as the buffer goes out on its own, without a copy.
  if (count >= outputBufferSize) return send(bytes, count);
  if (!pendingOutput_) pendingOutput_ = std::make_unique<uint8_t[]>(outputBufferSize);
  std::memcpy(pendingOutput_.get() + pendingCount_, bytes, count);
  pendingCount_ += count;
  return WaitEnd::ready;
}

WaitEnd LinuxHandles::flushOutput() {
  if (pendingCount_ == 0) return WaitEnd::ready;
  size_t count = std::exchange(pendingCount_, 0);
  return send(pendingOutput_.get(), count);
}

WaitEnd LinuxHandles::send(const uint8_t* bytes, size_t count) {
  if (outputFailed_) return WaitEnd::ready;
  PolledWrite sent = writePolled(ownOutput_ >= 0 ? ownOutput_ : output_, bytes, count, -1);
  if (isStopRequest(sent.end)) return sent.end;
  if (sent.error != 0) {
    // Nothing more can reach standard output (a full disk, a reader that went away): it is said
    // on standard error, nothing more is tried, and the run ends through its exit path with a
    // failure status, as a stop request would end it. The next wait answers the request.
    outputFailed_ = true;
    control_.tellAtEnd(std::string("cannot write to standard output: ") + std::strerror(sent.error),
                       true);
    requestTermination();
  }
  return WaitEnd::ready;
}

}  // namespace tw
