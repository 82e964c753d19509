// Waiting for a child program that runs in a process group of its own: the wait watches the
// program's stop requests too, and a child's end is its whole group's end.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace tw {

// How long a child's group has between SIGTERM and SIGKILL once a stop request ends it.
inline constexpr int childGraceMs = 2000;

// In a child just forked: it leads a process group of its own (so that ending the group ends
// whatever it starts) and has ordinary signal handling, whatever the program set for itself:
// every signal the program handles is back at its default before any is unblocked. Only
// async-signal-safe calls.
void startOwnGroupWithPlainSignals();

// Blocks every signal while it lives, so that a child forked meanwhile takes none with the
// program's own handlers before startOwnGroupWithPlainSignals puts them back at their defaults: a
// stop request that ends the child's group at once then ends the child, however early.
class SignalsHeldForFork {
 public:
  SignalsHeldForFork();
  ~SignalsHeldForFork();
  SignalsHeldForFork(const SignalsHeldForFork&) = delete;
  SignalsHeldForFork& operator=(const SignalsHeldForFork&) = delete;

 private:
  sigset_t saved_{};  // the mask before
};

// How a child that was waited for ended.
struct ChildEnd {
  int status = 0;                // its wait status
  WaitEnd end = WaitEnd::ready;  // ready: it ended (or was ended at the end's grace); a stop
                                 // request: it was ended on it; deviceStalled: it outlived
                                 // its bound and was ended
};

// Waits until `child`, the leader of its own process group, has ended, passing what arrives on
// `output` (the read end of the child's output pipe, or -1) to `deliver`. A stop request pending
// at any moment of the wait, one that came before it began included, ends the group (SIGTERM,
// then SIGKILL after the grace) and stays pending for the program to accept. So does a child
// that is still running `boundMs` after the wait began (-1: no bound), and, once the program
// ends on request, one still running after the grace. A child stopped by a stop key is
// continued. What is left of the group when its leader ends is killed, and the leader is reaped.
ChildEnd awaitChild(pid_t child, int output,
                    const std::function<void(const uint8_t*, size_t)>& deliver, int boundMs = -1);

}  // namespace tw
