// A counter of the user-space instructions that one process runs, for the benchmarks that
// count a start-up or a typed key.
#pragma once

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

// Opens a counter of the user-space instructions that process `pid` runs from now on; -1 when
// the kernel allows no such counter here.
inline int countInstructions(pid_t pid) {
  perf_event_attr attr{};
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_HARDWARE;
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  return static_cast<int>(::syscall(SYS_perf_event_open, &attr, pid, -1, -1, 0));
}
