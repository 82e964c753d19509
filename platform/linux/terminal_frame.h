// The difference between what the terminal shows and the next screen image, as the bytes that
// bring the terminal up to date. A pure function, in the manner of mosh's Display::new_frame.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace tw {

// The terminal the frames are drawn on.
struct TerminalGeometry {
  int rows = screenRows;        // the terminal's rows; the grid is clipped to them
  int columns = screenColumns;  // the terminal's columns
  bool utf8 = true;             // glyphs as UTF-8, else the ASCII stand-ins
  bool linuxConsole = false;    // the Linux console, which has its own cursor-shape escapes
};

// What the terminal is known to show and how it is set, as left by the last frame.
struct FrameState {
  ScreenImage shown;        // the cells on the terminal (meaningful when cellsKnown)
  bool cellsKnown = false;  // false: the next frame clears and draws every visible cell
  int row = 0;              // host cursor row, 1-based; 0 when unknown
  int column = 0;           // host cursor column, 1-based; 0 when unknown; past the last
                            // terminal column after a write there (a pending wrap)
  int attribute = -1;       // the PC attribute the terminal's colours stand for; -1 unknown
  std::optional<bool> cursorVisible;       // last visibility sent
  std::optional<CursorShape> cursorShape;  // last shape sent (underline or block)

  // Forgets everything, so the next frame is a full redraw.
  void forget() { *this = FrameState{}; }
};

// What one frame sends, and the terminal's state afterwards.
struct Frame {
  std::string bytes;
  FrameState state;
};

// The bytes that take the terminal from `last` to showing `next` at its top-left, with the host
// cursor where the program's cursor is.
Frame newFrame(const FrameState& last, const ScreenImage& next, const TerminalGeometry& geometry);

// The ANSI colour index of a PC colour 0..7 (red and blue trade places).
constexpr int ansiColour(int pc) {
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

}  // namespace tw
