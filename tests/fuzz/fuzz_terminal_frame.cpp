// Two random screen images drawn on libvterm, a real terminal emulator, of a random size: the
// first frame from nothing over whatever the terminal showed before, then the difference to the
// second. After each frame the terminal must show its image (glyphs, colours, blink, the size
// notice of a small terminal, the cursor where it stands and in its shape), and a frame of the
// same image again must send nothing.
//
// Input: four bytes of geometry (rows, columns, flags: UTF-8, Linux console, bce, line feeds
// sent as CR LF; whether the terminal held text before), then the two images, each a byte that
// scrolls the previous image up by 0 to 24 rows in a fill colour, the cursor's row, column and
// shape, a count of painted runs and the runs (row, column, length, code, attribute).
#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_frame.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using tw::fuzz::check;
using tw::fuzz::Reader;

using tw::Cell;
using tw::CursorShape;
using tw::ScreenImage;

// A libvterm screen fed as the line discipline passes bytes on.
class EmulatedTerminal {
 public:
  EmulatedTerminal(int rows, int columns) {
    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    state_ = vterm_obtain_state(vterm_);
    callbacks_.settermprop = &EmulatedTerminal::setTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    // The user's own colours are black on white, so that a blank in them shows as wrong.
    VTermColor foreground, background;
    vterm_color_rgb(&foreground, 0, 0, 0);
    vterm_color_rgb(&background, 255, 255, 255);
    vterm_state_set_default_colors(state_, &foreground, &background);
  }
  ~EmulatedTerminal() { vterm_free(vterm_); }
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  // Writes bytes; with `lineFeedReturns` each LF arrives as CR LF.
  void feed(const std::string& bytes, bool lineFeedReturns) {
    std::string passed;
    for (char c : bytes) {
      if (c == '\n' && lineFeedReturns) passed += '\r';
      passed += c;
    }
    vterm_input_write(vterm_, passed.data(), passed.size());
  }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  VTermPos cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(state_, &position);
    return position;
  }
  bool cursorVisible = true;  // as the last visibility setting left it
  int cursorShape = 0;        // VTERM_PROP_CURSORSHAPE_*, 0 before any shape was set

 private:
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* terminal = static_cast<EmulatedTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) terminal->cursorVisible = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) terminal->cursorShape = value->number;
    return 1;
  }

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  VTermScreenCallbacks callbacks_{};
};

// Whether an emulated cell shows the glyph, colours and blink of a PC cell.
bool showsCell(const VTermScreenCell& shown, const Cell& cell, bool utf8) {
  char32_t expected =
      utf8 ? tw::cp437ToUnicode(cell.code) : static_cast<char32_t>(tw::cp437ToAscii(cell.code));
  if (cell.code == 0 || cell.code == 255) expected = U' ';
  char32_t character = shown.chars[0] == 0 ? U' ' : static_cast<char32_t>(shown.chars[0]);
  int foreground = tw::ansiColour(cell.attribute & 7) + (cell.attribute & 8);
  int background = tw::ansiColour((cell.attribute >> 4) & 7);
  return character == expected && shown.width == 1 && VTERM_COLOR_IS_INDEXED(&shown.fg) &&
         shown.fg.indexed.idx == foreground && VTERM_COLOR_IS_INDEXED(&shown.bg) &&
         shown.bg.indexed.idx == background &&
         (shown.attrs.blink != 0) == ((cell.attribute & 0x80) != 0);
}

// Checks that the terminal shows `image` as a terminal of this geometry must: the grid clipped
// to it, the size notice on the last row of a small one, the cursor on the grid or hidden.
void checkShows(const EmulatedTerminal& terminal, const ScreenImage& image,
                const tw::TerminalGeometry& geometry) {
  std::string notice = tw::sizeNotice(geometry);
  int gridRows = std::min(notice.empty() ? geometry.rows : geometry.rows - 1, tw::screenRows);
  int gridColumns = std::min(geometry.columns, tw::screenColumns);
  for (int row = 1; row <= gridRows; ++row)
    for (int column = 1; column <= gridColumns; ++column)
      check(showsCell(terminal.cell(row, column), image.cells[row - 1][column - 1], geometry.utf8),
            "every cell of the grid shows its glyph and colours");
  check(static_cast<int>(notice.size()) <= geometry.columns, "the notice fits its row");
  for (int column = 1; column <= static_cast<int>(notice.size()); ++column)
    check(showsCell(terminal.cell(geometry.rows, column),
                    Cell{static_cast<uint8_t>(notice[column - 1]), 0x70}, geometry.utf8),
          "a small terminal shows the size notice");
  int cursorColumn = std::min(image.cursorColumn, tw::screenColumns);
  bool onGrid = image.cursorRow <= gridRows && cursorColumn <= gridColumns;
  check(terminal.cursorVisible == (onGrid && image.cursor != CursorShape::hidden),
        "the cursor shows exactly when the program shows it on the grid");
  if (!onGrid) return;
  VTermPos position = terminal.cursor();
  check(position.row == image.cursorRow - 1 && position.col == cursorColumn - 1,
        "the cursor stands where the program's cursor is");
  if (image.cursor != CursorShape::hidden && !geometry.linuxConsole)
    check(terminal.cursorShape == (image.cursor == CursorShape::block
                                       ? VTERM_PROP_CURSORSHAPE_BLOCK
                                       : VTERM_PROP_CURSORSHAPE_UNDERLINE),
          "the cursor has the shape of the mode");
}

// Reads the next image: the previous one scrolled as the console scrolls rows 1 to 24, a cursor,
// and painted runs.
ScreenImage readImage(Reader& reader, const ScreenImage& previous) {
  ScreenImage image = previous;
  uint8_t scroll = reader.byte();
  int lines = scroll % 25;
  if (lines > 0) {
    Cell fill{' ', static_cast<uint8_t>(scroll / 25 % 8 << 4 | 7)};
    for (int row = 0; row < 24; ++row)
      for (int column = 0; column < tw::screenColumns; ++column)
        image.cells[row][column] = row + lines < 24 ? image.cells[row + lines][column] : fill;
  }
  image.cursorRow = 1 + reader.byte() % tw::screenRows;
  image.cursorColumn = 1 + reader.byte() % (tw::screenColumns + 1);
  image.cursor = static_cast<CursorShape>(reader.byte() % 3);
  for (int runs = reader.byte() % 32; runs > 0; --runs) {
    int row = reader.byte() % tw::screenRows;
    int column = reader.byte() % tw::screenColumns;
    int length = 1 + reader.byte() % 80;
    uint8_t code = reader.byte();
    uint8_t attribute = reader.byte();
    for (int k = 0; k < length && column + k < tw::screenColumns; ++k)
      image.cells[row][column + k] = Cell{static_cast<uint8_t>(code + k), attribute};
  }
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader{data, size};
  tw::TerminalGeometry geometry;
  geometry.rows = 1 + reader.byte() % 60;
  geometry.columns = 1 + reader.byte() % 140;
  uint8_t flags = reader.byte();
  geometry.utf8 = !(flags & 1);
  geometry.linuxConsole = flags & 2;
  geometry.backColourErase = flags & 4;
  geometry.lineFeedReturns = flags & 8;
  bool heldText = reader.byte() & 1;

  EmulatedTerminal terminal(geometry.rows, geometry.columns);
  if (heldText) terminal.feed("\x1b[0m$ ./tallywise\r\nsome output\x1b[7;3H\x1b[44mthere", false);

  tw::FrameState state;
  ScreenImage image;
  for (int frame = 0; frame < 2; ++frame) {
    image = readImage(reader, image);
    tw::Frame next = tw::newFrame(state, image, geometry);
    terminal.feed(next.bytes, geometry.lineFeedReturns);
    state = next.state;
    checkShows(terminal, image, geometry);
    check(tw::newFrame(state, image, geometry).bytes.empty(), "the same image again sends nothing");
  }
  return 0;
}
