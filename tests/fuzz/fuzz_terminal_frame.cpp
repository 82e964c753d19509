// Random screen images drawn on libvterm, a real terminal emulator, of a random size: the first
// frame from nothing over whatever the terminal showed before, then the differences to the next
// images, each told by the record of what changed that the console would give (the rows it
// scrolled and the rows it wrote); the second image may be held back, its record merged into the
// third's, as a host that holds frames back while input waits does. After each frame the
// terminal must show its image (glyphs, colours, blink, the size notice of a small terminal, the
// cursor where it stands and in its shape), and a frame of the same image again must send
// nothing, told that nothing changed or that anything may have.
//
// Input: four bytes of geometry (rows, columns, flags: UTF-8, Linux console, bce, line feeds
// sent as CR LF, the second image held back; whether the terminal held text before), then the
// three images, each a byte that scrolls the previous image up by 0 to 24 rows in a fill colour,
// the cursor's row, column and shape, a count of painted runs and the runs (row, column, length,
// code, attribute).
#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/terminal/terminal_frame.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/emulated_terminal.h"

namespace {

using tw::fuzz::check;
using tw::fuzz::Reader;

using tw::Cell;
using tw::CursorShape;
using tw::ScreenImage;

using tw::testing_support::differenceFrom;
using tw::testing_support::EmulatedTerminal;

// Reads the next image: the previous one scrolled as the console scrolls rows 1 to 24, a cursor,
// and painted runs; what changed is added to `changes`.
ScreenImage readImage(Reader& reader, const ScreenImage& previous, tw::ScreenChanges& changes) {
  ScreenImage image = previous;
  uint8_t scroll = reader.byte();
  int lines = scroll % 25;
  changes.scroll(lines);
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
    changes.write(row + 1, column + 1, std::min(column + length, tw::screenColumns));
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
  bool secondHeldBack = flags & 16;
  bool heldText = reader.byte() & 1;

  EmulatedTerminal terminal(geometry.rows, geometry.columns);
  if (heldText) terminal.feed("\x1b[0m$ ./tallywise\r\nsome output\x1b[7;3H\x1b[44mthere", false);

  tw::FrameState state;
  ScreenImage image;
  tw::ScreenChanges changes = tw::ScreenChanges::everything();
  for (int frame = 0; frame < 3; ++frame) {
    image = readImage(reader, image, changes);
    if (frame == 1 && secondHeldBack) continue;
    tw::Frame next = tw::newFrame(state, image, std::exchange(changes, {}), geometry);
    terminal.feed(next.bytes, geometry.lineFeedReturns);
    state = next.state;
    check(differenceFrom(terminal, image, geometry).empty(), "the terminal shows the image");
    check(tw::newFrame(state, image, tw::ScreenChanges{}, geometry).bytes.empty(),
          "the same image again, told unchanged, sends nothing");
    check(tw::newFrame(state, image, geometry).bytes.empty(),
          "the same image again, told it may differ anywhere, sends nothing");
  }
  return 0;
}
