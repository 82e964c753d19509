// A printer on a terminal line (a serial or USB-serial printer): the line carries the hard copy
// as it is while the printer is open, and gets its own modes back when it is closed.
#pragma once

#include <termios.h>

#include <optional>

#include "platform/platform.h"

namespace tw {

// Puts the terminal line `fd` in raw mode for printing: no output processing (line ends go out
// as written), 8-bit characters without parity, no software flow control, no signals. Gives the
// modes it had, or nullopt when `fd` is no terminal line or its modes cannot be read.
std::optional<termios> makePrinterLineRaw(int fd);

// Puts back the modes `makePrinterLineRaw` found, once what was written has gone out. A line
// that sends nothing for `stallMs` (a printer holding it with its handshake) gives deviceStalled,
// a stop request pending meanwhile is answered; either way what it did not send is dropped and
// the modes go back all the same.
WaitEnd restorePrinterLine(int fd, const termios& modes, int stallMs);

}  // namespace tw
