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

// Nanoseconds of the monotonic clock: what a bound is measured in, so that it never ends before
// the time it names (a clock read in whole milliseconds can be most of one behind).
long long monotonicNs();
// A bound of `ms` milliseconds from the clock's reading `fromNs`, in its nanoseconds.
constexpr long long boundEndNs(long long fromNs, long long ms) {
  return fromNs + ms * 1000000;
}
// The poll timeout that reaches `endNs`: the whole milliseconds left, rounded up; 0 once it is
// there.
int pollMsUntil(long long endNs);

}  // namespace tw
