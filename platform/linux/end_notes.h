// Lines for standard error that must wait until the program has ended and the terminal is back
// in its own modes, where the user can read them below the program's last screen.
#pragma once

#include <string>

namespace tw {

// Keeps `line` (one line, without its line end) to be written on standard error when the
// process exits, after the host has put the terminal back; lines come out in the order kept.
void keepForTheEnd(std::string line);

}  // namespace tw
