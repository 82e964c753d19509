// Small wrappers over system calls that several parts of the Linux host share.
#pragma once

#include <cstddef>

namespace tw {

// Writes all bytes to a descriptor, retrying after signals; gives up on any other failure, and
// on a non-blocking descriptor that stays full for a moment. Safe in a signal handler. Gives
// whether every byte was written; errno says why not.
bool writeAll(int fd, const char* bytes, size_t count);

// Milliseconds of the monotonic clock.
long long monotonicMs();

}  // namespace tw
