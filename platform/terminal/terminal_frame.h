// The difference between what the terminal shows and the next screen image, as the bytes that
// bring the terminal up to date: a pure function, in the manner of mosh's Display::new_frame,
// told by the screen what changed rather than looking for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace tw {

// The terminal the frames are drawn on.
struct TerminalGeometry {
  int rows = screenRows;         // the terminal's rows; the grid is clipped to them
  int columns = screenColumns;   // the terminal's columns
  bool utf8 = true;              // glyphs as UTF-8, else the ASCII stand-ins
  bool linuxConsole = false;     // the Linux console, which has its own cursor-shape escapes
  bool backColourErase = false;  // erasing and scrolling fill with the current background (bce)
  bool lineFeedReturns = false;  // the line discipline sends a line feed as CR LF (ONLCR)
  bool cursorShapes = true;      // the cursor's shape may change: the terminal told the shape
                                 // it had, so the end can give it back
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
  int rows = 0;                            // the terminal size the state was drawn for;
  int columns = 0;                         // another size means a full redraw
  std::string notice;                      // the size notice on the terminal's last row
  int scrollRegion = 0;  // the last row of the scroll region 1..scrollRegion that is set on the
                         // terminal; 0 when it scrolls whole

  // Forgets everything, so the next frame is a full redraw.
  void forget() { *this = FrameState{}; }
};

// What one frame sends, and the terminal's state afterwards.
struct Frame {
  std::string bytes;
  FrameState state;
};

// The bytes that take the terminal from `last` to showing `next` at its top-left, with the host
// cursor where the program's cursor is. `changes` tell how `next` differs from the image `last`
// was drawn for: only the rows written are looked at, and rows 1 to 24 that moved up are
// scrolled by the terminal itself where that costs fewer bytes than drawing them again. A first
// frame erases the terminal and draws only what is not blank; a terminal smaller than 80x24
// shows the grid clipped above a notice of the size it needs.
Frame newFrame(const FrameState& last, const ScreenImage& next, const ScreenChanges& changes,
               const TerminalGeometry& geometry);
// The same for an image that may differ anywhere: every row is looked at, none scrolled.
Frame newFrame(const FrameState& last, const ScreenImage& next, const TerminalGeometry& geometry);

// The same frame with `state` brought up to date in place, for the host that keeps one state:
// appends the bytes to `bytes`, after which `state` is what the terminal shows.
void advanceFrame(std::string& bytes, FrameState& state, const ScreenImage& next,
                  const ScreenChanges& changes, const TerminalGeometry& geometry);

// The last frame before the program ends: as newFrame, except that a terminal smaller than
// 80x24 loses its size notice and shows the grid's rows up to the cursor's, so that the rows
// answered last stay on the screen above whatever follows.
Frame endFrame(const FrameState& last, const ScreenImage& next, const TerminalGeometry& geometry);

// The bytes that give the terminal its whole height back as the scroll region, before the
// terminal is handed on or its state forgotten; empty when no region is set. Setting the region
// homes the cursor, so its position is unknown afterwards.
std::string releaseScrollRegion(FrameState& state);

// The notice a terminal smaller than 80x24 shows on its last row, cut to its width; empty when
// the terminal is large enough.
std::string sizeNotice(const TerminalGeometry& geometry);

// The ANSI colour index of a PC colour 0..7 (red and blue trade places).
constexpr int ansiColour(int pc) {
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

}  // namespace tw
