// A printer on a terminal line (a serial or USB-serial printer): the line carries the hard copy
// as it is while the printer is open, and gets its own modes back when it is closed.
#pragma once

#include <termios.h>

#include <optional>

namespace tw {

// Puts the terminal line `fd` in raw mode for printing: no output processing (line ends go out
// as written), 8-bit characters without parity, no software flow control, no signals. Gives the
// modes it had, or nullopt when `fd` is no terminal line or its modes cannot be read.
std::optional<termios> makePrinterLineRaw(int fd);

// Puts back the modes `makePrinterLineRaw` found, once what was written has gone out.
void restorePrinterLine(int fd, const termios& modes);

}  // namespace tw
