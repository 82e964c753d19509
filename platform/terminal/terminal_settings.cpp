#include "platform/terminal/terminal_settings.h"

namespace tw {
namespace {

// The PC's light grey, the colour of the text the cursor stands in, as a palette number.
constexpr std::string_view kCursorPaletteColour = "7";
// The terminals that draw the cursor in the foreground colour and cannot reset it.
constexpr std::string_view kForegroundCursorTerminal = "rxvt";
// The palette has 16 colours; a foreground outside them is named "default".
constexpr int kPaletteColours = 16;

// OSC 12: the cursor's colour.
std::string cursorColourEscape(std::string_view colour) {
  std::string escape = "\x1b]12;";
  escape += colour;
  escape += '\x07';
  return escape;
}

}  // namespace

std::optional<CursorColour> cursorColourFor(std::string_view term, std::string_view colourFgBg) {
  if (!term.starts_with(kForegroundCursorTerminal)) return std::nullopt;
  std::string_view foreground = colourFgBg.substr(0, colourFgBg.find(';'));
  if (foreground.empty() || foreground.size() > 2 || colourFgBg.find(';') == std::string_view::npos)
    return std::nullopt;
  int number = 0;
  for (char c : foreground) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number >= kPaletteColours) return std::nullopt;
  return CursorColour{cursorColourEscape(kCursorPaletteColour),
                      cursorColourEscape(std::to_string(number))};
}

}  // namespace tw
