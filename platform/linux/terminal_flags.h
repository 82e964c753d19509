// Boolean capabilities of the user's terminal, read from its terminfo entry.
#pragma once

namespace tw {

// Whether the terminal named by TERM erases and scrolls in the current background colour
// (terminfo `bce`); false when the entry cannot be read.
bool terminalHasBackColourErase();

}  // namespace tw
