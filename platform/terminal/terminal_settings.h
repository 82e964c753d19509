// Settings of the user's terminal that the program changes while it runs, each with the way it is
// given back; decided from what the terminal says about itself, never on a guess.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The cursor's colour, where the terminal would draw the cursor invisibly on the PC's black.
struct CursorColour {
  std::string set;   // sent when the program takes the terminal
  std::string back;  // sent at every end and before a child: the colour the cursor had
};

// rxvt-unicode draws its cursor in its foreground colour, black on a light theme, so on black
// cells it cannot be seen; it has no escape that resets a changed cursor colour, but it names its
// foreground's palette number in COLORFGBG ("fg;bg" or "fg;default;bg"), and OSC 12 takes a
// palette number. So the cursor is light grey while the program runs and gets the foreground's
// number back. Any other terminal, or a foreground that is no palette colour, keeps its cursor.
std::optional<CursorColour> cursorColourFor(std::string_view term, std::string_view colourFgBg);

}  // namespace tw
