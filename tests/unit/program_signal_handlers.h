// The program's own signal handlers for a test process, so that a stop signal becomes the stop
// request the program would see.
#pragma once

#include <signal.h>

#include "platform/linux/signals.h"

namespace tw {

// Installs the handlers once per test process. Whoever started the tests may ignore SIGHUP and
// SIGINT; the program's handlers are wanted for them here.
inline void installProgramSignalHandlersOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int stop : {SIGHUP, SIGINT}) ::signal(stop, SIG_DFL);
  installSignalHandlers();
}

}  // namespace tw
