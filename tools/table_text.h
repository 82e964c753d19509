// The program's tables as the texts the build hands to others: the page's constants (a script)
// and the manual page's explanation of the error codes (roff).
#pragma once

#include <span>
#include <string>

#include "platform/platform.h"

namespace tw {

// The script that sets `tallywiseConstants` for the page: the screen's size, the printers and
// their states, the page's request bits, the keys the browser keeps, the kinds of pass notes,
// and every error number with its message and meaning. The page builds its controls from it.
std::string pageConstants(std::span<const PrinterPort> printers = printerPorts);

// The manual page's list of the error codes: each code the error screen can show with its name
// and what to do, then those that should never show.
std::string manualDiagnostics();

// A meaning's text without its markers (*bold* and {italic}), as the page shows it.
std::string plainMeaning(std::string_view text);

}  // namespace tw
