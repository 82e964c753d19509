// A libvterm screen that frames are written to, as a terminal emulator would receive them, and
// the check that it shows a screen image; shared by the frame tests and the frame fuzz target.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_frame.h"

namespace tw::testing_support {

class EmulatedTerminal {
 public:
  EmulatedTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    state_ = vterm_obtain_state(vterm_);
    callbacks_.settermprop = &EmulatedTerminal::setTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    // The user's own colours are black on white, so a clear in them would show.
    VTermColor foreground, background;
    vterm_color_rgb(&foreground, 0, 0, 0);
    vterm_color_rgb(&background, 255, 255, 255);
    vterm_state_set_default_colors(state_, &foreground, &background);
  }
  ~EmulatedTerminal() { vterm_free(vterm_); }
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  // Writes bytes as the line discipline passes them on: with `lineFeedReturns`, LF as CR LF.
  void feed(const std::string& bytes, bool lineFeedReturns = false) {
    std::string passed;
    for (char c : bytes) {
      if (c == '\n' && lineFeedReturns) passed += '\r';
      passed += c;
    }
    vterm_input_write(vterm_, passed.data(), passed.size());
    wire_ += passed;
  }
  // Everything the emulator has received, as it came off the line.
  const std::string& wire() const { return wire_; }

  // Changes the size, as a window resize does.
  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vterm_, rows, columns);
  }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  std::string text(int row) const {
    std::string line;
    for (int column = 1; column <= columns_; ++column) {
      uint32_t c = cell(row, column).chars[0];
      appendUtf8(line, c == 0 ? U' ' : static_cast<char32_t>(c));
    }
    return line;
  }
  std::pair<int, int> cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(state_, &position);
    return {position.row + 1, position.col + 1};
  }
  bool cursorVisible() const { return cursorVisible_; }
  // VTERM_PROP_CURSORSHAPE_*, 0 before any shape was set.
  int cursorShape() const { return cursorShape_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* terminal = static_cast<EmulatedTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) terminal->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) terminal->cursorShape_ = value->number;
    return 1;
  }

  int rows_, columns_;  // the emulator's size
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;  // as the last visibility setting left it
  int cursorShape_ = 0;        // as the last shape setting left it
  std::string wire_;           // every byte received
};

// Whether an emulated cell shows the glyph, colours and blink of a PC cell.
inline bool showsCell(const VTermScreenCell& shown, const Cell& cell, bool utf8) {
  char32_t expected =
      utf8 ? cp437ToUnicode(cell.code) : static_cast<char32_t>(cp437ToAscii(cell.code));
  if (cell.code == 0 || cell.code == 255) expected = U' ';
  char32_t character = shown.chars[0] == 0 ? U' ' : static_cast<char32_t>(shown.chars[0]);
  int foreground = ansiColour(cell.attribute & 7) + (cell.attribute & 8);
  int background = ansiColour((cell.attribute >> 4) & 7);
  return character == expected && shown.width == 1 && VTERM_COLOR_IS_INDEXED(&shown.fg) &&
         shown.fg.indexed.idx == foreground && VTERM_COLOR_IS_INDEXED(&shown.bg) &&
         shown.bg.indexed.idx == background &&
         (shown.attrs.blink != 0) == ((cell.attribute & 0x80) != 0);
}

// What the terminal shows otherwise than a terminal of this geometry must show `image`: the
// grid clipped to it, the size notice on the last row of a small one, the cursor on the grid
// in its shape or else hidden. Empty when it shows the image.
inline std::string differenceFrom(const EmulatedTerminal& terminal, const ScreenImage& image,
                                  const TerminalGeometry& geometry) {
  std::string notice = sizeNotice(geometry);
  int gridRows = std::min(notice.empty() ? geometry.rows : geometry.rows - 1, screenRows);
  int gridColumns = std::min(geometry.columns, screenColumns);
  auto at = [](int row, int column) {
    return " at row " + std::to_string(row) + " column " + std::to_string(column);
  };
  for (int row = 1; row <= gridRows; ++row)
    for (int column = 1; column <= gridColumns; ++column)
      if (!showsCell(terminal.cell(row, column), image.cells[row - 1][column - 1], geometry.utf8))
        return "another cell" + at(row, column) + ", on a row showing: " + terminal.text(row);
  if (static_cast<int>(notice.size()) > geometry.columns) return "a notice wider than its row";
  for (int column = 1; column <= static_cast<int>(notice.size()); ++column)
    if (!showsCell(terminal.cell(geometry.rows, column),
                   Cell{static_cast<uint8_t>(notice[column - 1]), 0x70}, geometry.utf8))
      return "no size notice" + at(geometry.rows, column);
  // Outside the grid and its notice the terminal keeps its own colours.
  for (int row = 1; row <= geometry.rows; ++row) {
    if (!notice.empty() && row == geometry.rows) continue;
    for (int column = row <= gridRows ? gridColumns + 1 : 1; column <= geometry.columns; ++column) {
      VTermScreenCell cell = terminal.cell(row, column);
      if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return "painted outside the grid" + at(row, column);
    }
  }
  int cursorColumn = std::min(image.cursorColumn, screenColumns);
  bool onGrid = image.cursorRow <= gridRows && cursorColumn <= gridColumns;
  if (terminal.cursorVisible() != (onGrid && image.cursor != CursorShape::hidden))
    return terminal.cursorVisible() ? "a cursor shown" : "no cursor shown";
  if (!onGrid) return {};
  if (terminal.cursor() != std::make_pair(image.cursorRow, cursorColumn))
    return "the cursor elsewhere than" + at(image.cursorRow, cursorColumn);
  bool shaped =
      image.cursor != CursorShape::hidden && !geometry.linuxConsole && geometry.cursorShapes;
  int shape = image.cursor == CursorShape::block ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                 : VTERM_PROP_CURSORSHAPE_UNDERLINE;
  if (shaped && terminal.cursorShape() != shape) return "the cursor in another shape";
  return {};
}

}  // namespace tw::testing_support
