// Writing to a descriptor that can stall (a FIFO, a pipe, a terminal, a spooler's input) without
// ever blocking for good: the write waits for room together with the wake-up of stop requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace tw {

// How long a device may take no byte before it counts as not ready.
inline constexpr int deviceStallMs = 30000;

// How a polled write ended.
struct PolledWrite {
  size_t written = 0;            // bytes the descriptor took
  WaitEnd end = WaitEnd::ready;  // ready, a stop request, or deviceStalled
  int error = 0;                 // the errno of a failed write (end is ready then), else 0
};

// What a reader of the descriptor may write back meanwhile (a spooler's messages on a pipe of
// their own): read while the write waits, so that the reader never waits for room to say
// something while the program waits for it to read.
struct SideOutput {
  int fd = -1;         // non-blocking
  bool ended = false;  // its writers have all gone
  std::function<void(const uint8_t*, size_t)> deliver;
};

// Passes on what `side` holds now, up to a pipe's worth at a time so that a reader who never
// stops writing cannot keep the caller from its other work; marks the side ended at its end.
// Gives the bytes passed on.
size_t readSideOutput(SideOutput& side);

// Writes `count` bytes to `fd` (non-blocking for the wait to work; a blocking descriptor simply
// waits in write). While the descriptor takes nothing the write waits for room, and gives up
// when a stop request is pending (its answer) or when no byte went for `stallMs` (deviceStalled;
// -1: no bound). A device that takes bytes slowly is never stalled: each byte taken starts the
// bound again. What arrives on `side`, where given, is passed on while the write waits.
PolledWrite writePolled(int fd, const uint8_t* bytes, size_t count, int stallMs,
                        SideOutput* side = nullptr);

}  // namespace tw
