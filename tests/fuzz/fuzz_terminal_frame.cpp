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
#include "tests/support/emulated_terminal.h"

namespace {

using tw::fuzz::check;
using tw::fuzz::Reader;

using tw::Cell;
using tw::CursorShape;
using tw::ScreenImage;

using tw::testing_support::EmulatedTerminal;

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
  check(terminal.cursorVisible() == (onGrid && image.cursor != CursorShape::hidden),
        "the cursor shows exactly when the program shows it on the grid");
  if (!onGrid) return;
  auto [cursorRowShown, cursorColumnShown] = terminal.cursor();
  check(cursorRowShown == image.cursorRow && cursorColumnShown == cursorColumn,
        "the cursor stands where the program's cursor is");
  if (image.cursor != CursorShape::hidden && !geometry.linuxConsole)
    check(terminal.cursorShape() == (image.cursor == CursorShape::block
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
