// The process's signal handling: what the handlers leave for the program's next wait (stop
// requests, a resize, a continue after a stop, a child's change), the wake-up descriptor they
// write to, the record through which any handler, a crash's included, puts the terminal back, and
// the process groups of running children that a crash takes with it.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include "platform/platform.h"

namespace tw {

// Everything a signal handler needs to put the terminal back, kept where a handler reaches it.
struct TerminalRestoreRecord {
  int fd = -1;                                // the terminal, or -1
  termios saved{};                            // its modes at start
  volatile sig_atomic_t modesTaken = 0;       // the program's modes are on
  volatile sig_atomic_t cursorRow = 0;        // where the program's cursor is on the terminal;
  volatile sig_atomic_t cursorColumn = 0;     // 0 before the first frame: the cursor stays put
  volatile sig_atomic_t scrollRegionSet = 0;  // the frames left a scroll region set
  const char* volatile release = nullptr;     // the escapes that put the cursor, the keypad and
                                              // the saved modes back, after the colours and the
                                              // erase; made once at start where they fit
  bool sharedDescriptor = false;              // fd is a standard handle, shared with the caller
  volatile sig_atomic_t foregroundLent = 0;   // a child's group holds the terminal's foreground
};

// The one record of the process.
TerminalRestoreRecord& terminalRestoreRecord();

// Puts the terminal back from any context, a signal handler included: only async-signal-safe
// calls, and nothing done twice. The colours go back to the terminal's own and everything from
// the cursor down is erased in them, so whatever follows never shows on the program's black;
// at the `end` the cursor also goes to the start of a fresh line (not so for a child, which
// writes where the program's cursor stands).
enum class TerminalRelease { end, toChild };
void restoreTerminal(TerminalRelease how = TerminalRelease::end);

// Installs every handler once for the whole process. Signals ignored by whoever started the
// program stay ignored.
void installSignalHandlers();

// The stop request pending now: stopRequested (SIGTERM, SIGHUP, the terminal gone; it wins),
// breakRequested (SIGINT), or ready when none is. A request stays pending, and every wait
// answers it, until the program accepts it: a request that comes just before a wait begins is
// answered by that wait as surely as one that comes during it.
WaitEnd pendingStopRequest();
// The program has begun to end on the pending request: it is pending no longer, and from now
// on the program ends on request (endingOnRequest).
void acceptStopRequests();
// Each is taken once: true when it happened since the last take.
bool takeResume();  // continued after a stop
// Whether the terminal was resized since the last take; `resizePending` only looks.
bool takeResize();
bool resizePending();
// Asks for the program's end as SIGHUP does (the terminal has gone).
void requestTermination();
// Once the program has begun to end on a stop request, the children it still runs (the delete
// command) and the devices it still writes to are given a grace, and are then ended like any
// other.
bool endingOnRequest();

// Makes a child's end wake the waits (SIGCHLD writes to the wake-up descriptor). Done once;
// installSignalHandlers does it too.
void watchChildren();
// Keeps `group` where the crash handler reaches it, so that a crash kills it; the group is
// forgotten once its leader has been reaped. Room for a few groups at a time.
void rememberChildGroup(pid_t group);
void forgetChildGroup(pid_t group);
// Takes the terminal's foreground back for the program's group when a child had it; safe in a
// signal handler.
void takeForegroundBack();

// A descriptor that becomes readable when a handler ran, for poll(); -1 when none could be made.
int wakeDescriptor();
// Drains the wake-up descriptor after poll() found it readable.
void clearWake();

}  // namespace tw
