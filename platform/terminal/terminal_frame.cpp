// The frame difference: which cells changed, and the fewest escapes that draw them.
#include "platform/terminal/terminal_frame.h"

#include <algorithm>

#include "platform/terminal/cp437.h"

namespace tw {
namespace {

// The attribute value of FrameState that means "the terminal's own default colours".
constexpr int kDefaultColours = -2;

// Appends the bytes of one frame while keeping the state they leave behind.
class FrameWriter {
 public:
  FrameWriter(std::string& out, FrameState& state, const TerminalGeometry& geometry)
      : out_(out), state_(state), geometry_(geometry) {}

  // Puts the host cursor on a cell, by the shortest move that is safe from where it is.
  void moveTo(int row, int column) {
    /* already there? */
    if (state_.row == row && state_.column == column) return;
    bool known = state_.row != 0 && state_.column != 0;
    // Past the last column the terminal may be holding a pending wrap, and only a carriage
    // return or an absolute move means the same on every terminal from there.
    bool pendingWrap = state_.column > geometry_.columns;
    if (known && state_.row == row && column == 1) {
      out_ += '\r';
    } else if (known && state_.row == row && !pendingWrap && column > state_.column) {
      int distance = column - state_.column;
      out_ += "\x1b[";
      if (distance > 1) out_ += std::to_string(distance);
      out_ += 'C';
    } else if (known && row == state_.row + 1 && column == 1 && state_.row < geometry_.rows) {
      // A line feed on the terminal's last row would scroll it, hence the row test.
      out_ += "\r\n";
    } else {
      out_ += "\x1b[";
      if (row != 1 || column != 1) out_ += std::to_string(row);
      if (column != 1) {
        out_ += ';';
        out_ += std::to_string(column);
      }
      out_ += 'H';
    }
    state_.row = row;
    state_.column = column;
  }

  // Sets the terminal's colours to a PC attribute, sending only the parts that change.
  void setAttribute(int attribute) {
    /* has the attribute changed? */
    if (state_.attribute == attribute) return;
    int previous = state_.attribute;
    std::string parameters;
    auto add = [&parameters](int value) {
      if (!parameters.empty()) parameters += ';';
      parameters += std::to_string(value);
    };
    bool everything = previous < 0;
    if (previous == -1) add(0);  // unknown: whatever the terminal had goes first
    int foreground = attribute & 15;
    int background = (attribute >> 4) & 7;
    bool blink = (attribute & 0x80) != 0;
    if (everything || (previous & 15) != foreground) {
      add((foreground & 8 ? 90 : 30) + ansiColour(foreground & 7));
    }
    if (everything || ((previous >> 4) & 7) != background) add(40 + ansiColour(background));
    if (everything ? blink : ((previous & 0x80) != 0) != blink) add(blink ? 5 : 25);
    out_ += "\x1b[";
    out_ += parameters;
    out_ += 'm';
    state_.attribute = attribute;
  }

  // Draws one cell at the cursor, which then stands one column further on.
  void put(const Cell& cell) {
    setAttribute(cell.attribute);
    appendGlyph(out_, cell.code, geometry_.utf8);
    ++state_.column;
  }

 private:
  std::string& out_;
  FrameState& state_;
  const TerminalGeometry& geometry_;
};

}  // namespace

Frame newFrame(const FrameState& last, const ScreenImage& next, const TerminalGeometry& given) {
  Frame frame{std::string(), last};
  FrameState& state = frame.state;
  TerminalGeometry geometry = given;
  if (geometry.rows <= 0) geometry.rows = screenRows;
  if (geometry.columns <= 0) geometry.columns = screenColumns;
  FrameWriter writer(frame.bytes, state, geometry);
  int rows = std::min(geometry.rows, screenRows);
  int columns = std::min(geometry.columns, screenColumns);

  /* is this a full redraw? */
  bool full = !state.cellsKnown;
  if (full) {
    // The colours go back to the terminal's own first, so the clear leaves the area around the
    // grid as the user's terminal normally looks.
    frame.bytes += "\x1b[0m\x1b[2J";
    state.attribute = kDefaultColours;
  }

  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = next.cells[row - 1][column - 1];
      if (!full && state.shown.cells[row - 1][column - 1] == cell) continue;
      writer.moveTo(row, column);
      writer.put(cell);
    }
  }
  // Cells outside a small terminal are not drawn; a resize redraws everything anyway.
  std::copy(&next.cells[0][0], &next.cells[0][0] + screenRows * screenColumns,
            &state.shown.cells[0][0]);
  state.cellsKnown = true;

  /* has the cursor moved? A pending wrap (column 81) is shown on column 80. */
  int cursorRow = std::clamp(next.cursorRow, 1, rows);
  int cursorColumn = std::clamp(next.cursorColumn, 1, columns);
  writer.moveTo(cursorRow, cursorColumn);
  state.shown.cursorRow = next.cursorRow;
  state.shown.cursorColumn = next.cursorColumn;
  state.shown.cursor = next.cursor;

  /* has the cursor's shape or visibility changed? */
  if (next.cursor == CursorShape::hidden) {
    if (state.cursorVisible != false) frame.bytes += "\x1b[?25l";
    state.cursorVisible = false;
  } else {
    if (state.cursorShape != next.cursor) {
      bool underline = next.cursor == CursorShape::underline;
      if (geometry.linuxConsole) {
        // The console's own sizes: 2 is an underline, 4 the lower half of the cell.
        frame.bytes += underline ? "\x1b[?2c" : "\x1b[?4c";
      } else {
        frame.bytes += underline ? "\x1b[3 q" : "\x1b[1 q";
      }
      state.cursorShape = next.cursor;
    }
    if (state.cursorVisible != true) frame.bytes += "\x1b[?25h";
    state.cursorVisible = true;
  }
  return frame;
}

std::optional<std::pair<int, int>> takeCursorReport(std::string& bytes) {
  for (size_t start = bytes.find('\x1b'); start != std::string::npos;
       start = bytes.find('\x1b', start + 1)) {
    size_t i = start + 1;
    if (i >= bytes.size() || bytes[i] != '[') continue;
    int numbers[2] = {0, 0};
    int index = 0;
    bool digits = false;
    for (++i; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c >= '0' && c <= '9') {
        numbers[index] = std::min(numbers[index] * 10 + (c - '0'), 10000);
        digits = true;
      } else if (c == ';' && index == 0 && digits) {
        ++index;
        digits = false;
      } else {
        break;
      }
    }
    if (i < bytes.size() && bytes[i] == 'R' && index == 1 && digits) {
      bytes.erase(start, i + 1 - start);
      return std::pair<int, int>{numbers[0], numbers[1]};
    }
  }
  return std::nullopt;
}

}  // namespace tw
