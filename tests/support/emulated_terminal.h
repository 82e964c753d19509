// A libvterm screen that frames are written to, as a terminal emulator would receive them;
// shared by the frame tests and the frame fuzz target.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/terminal/cp437.h"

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

}  // namespace tw::testing_support
