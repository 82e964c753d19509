// Writing to a descriptor that can stall (a FIFO, a pipe, a terminal, a spooler's input) without
// ever blocking for good: the write waits for room together with the wake-up of stop requests.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Writes `count` bytes to `fd` (non-blocking for the wait to work; a blocking descriptor simply
// waits in write). While the descriptor takes nothing the write waits for room, and gives up
// when a stop request is pending (its answer) or when no byte went for `stallMs` (deviceStalled;
// -1: no bound). A device that takes bytes slowly is never stalled: each byte taken starts the
// bound again.
PolledWrite writePolled(int fd, const uint8_t* bytes, size_t count, int stallMs);

}  // namespace tw
