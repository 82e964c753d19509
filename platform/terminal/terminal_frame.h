// The difference between what the terminal shows and the next screen image, as the bytes that
// bring the terminal up to date: a pure function, in the manner of mosh's Display::new_frame.
// Beside it, the two pure pieces of the input side: the cursor report and line-end adaptation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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

// Finds the terminal's answer to a cursor question (ESC [ row ; column R) in bytes read from it,
// removes it and gives its numbers; the bytes around it stay, as typed keys.
std::optional<std::pair<int, int>> takeCursorReport(std::string& bytes);

// Linux text ends lines with LF alone, the PC's with CR LF: a LF that does not follow a CR is
// delivered as CR, and the LF of a CR LF pair is dropped, so both give the same lines.
class LineEndAdapter {
 public:
  // The byte to deliver for `byte`, or nullopt when it is dropped.
  std::optional<uint8_t> adapt(uint8_t byte) {
    bool afterCarriageReturn = afterCarriageReturn_;
    afterCarriageReturn_ = byte == '\r';
    if (byte != '\n') return byte;
    if (afterCarriageReturn) return std::nullopt;
    return uint8_t{'\r'};
  }

 private:
  bool afterCarriageReturn_ = false;  // the last byte was CR
};

// The ANSI colour index of a PC colour 0..7 (red and blue trade places).
constexpr int ansiColour(int pc) {
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

}  // namespace tw
