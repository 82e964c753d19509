// The process's signal handling: what the handlers leave for the program's next wait (stop
// requests, a resize, a continue after a stop), the wake-up descriptor they write to, and the
// record through which any handler, a crash's included, puts the terminal back.
#pragma once

#include <signal.h>
#include <termios.h>

namespace tw {

// Everything a signal handler needs to put the terminal back, kept where a handler reaches it.
struct TerminalRestoreRecord {
  int fd = -1;                             // the terminal, or -1
  termios saved{};                         // its modes at start
  volatile sig_atomic_t modesTaken = 0;    // the program's modes are on
  volatile sig_atomic_t cursorRow = 0;     // where the program's cursor is on the terminal;
  volatile sig_atomic_t cursorColumn = 0;  // 0 before the first frame: the cursor stays put
  const char* release = nullptr;           // the escapes that put the cursor and colours back
};

// The one record of the process.
TerminalRestoreRecord& terminalRestoreRecord();

// Puts the terminal back from any context, a signal handler included: only async-signal-safe
// calls, and nothing done twice.
void restoreTerminal();

// Installs every handler once for the whole process. Signals ignored by whoever started the
// program stay ignored.
void installSignalHandlers();

// Each request is taken once: true when it arrived since the last take.
bool takeTerminateRequest();  // SIGTERM, SIGHUP
bool takeInterruptRequest();  // SIGINT
bool takeResume();            // continued after a stop
// Whether the terminal was resized since the last take; `resizePending` only looks.
bool takeResize();
bool resizePending();
// Asks for the program's end as SIGHUP does (the terminal has gone).
void requestTermination();

// A descriptor that becomes readable when a handler ran, for poll(); -1 when none could be made.
int wakeDescriptor();
// Drains the wake-up descriptor after poll() found it readable.
void clearWake();

}  // namespace tw
