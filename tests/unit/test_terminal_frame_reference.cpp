// The frame difference against its first, cell-at-a-time form on random pairs of screens: the
// same bytes and the same state afterwards, whatever rows moved, changed or stayed, whether the
// state is copied (newFrame) or brought up to date in place (advanceFrame).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/terminal/terminal_frame.h"
#include "tests/unit/reference_terminal_frame.h"

namespace tw {
namespace {

// Whether two states describe the same terminal.
void expectSameState(const FrameState& fast, const FrameState& slow) {
  EXPECT_EQ(fast.cellsKnown, slow.cellsKnown);
  EXPECT_EQ(fast.row, slow.row);
  EXPECT_EQ(fast.column, slow.column);
  EXPECT_EQ(fast.attribute, slow.attribute);
  EXPECT_EQ(fast.cursorVisible, slow.cursorVisible);
  EXPECT_EQ(fast.cursorShape, slow.cursorShape);
  EXPECT_EQ(fast.rows, slow.rows);
  EXPECT_EQ(fast.columns, slow.columns);
  EXPECT_EQ(fast.notice, slow.notice);
  EXPECT_EQ(fast.shown.cursorRow, slow.shown.cursorRow);
  EXPECT_EQ(fast.shown.cursorColumn, slow.shown.cursorColumn);
  EXPECT_EQ(fast.shown.cursor, slow.shown.cursor);
  for (int row = 0; row < screenRows; ++row) {
    for (int column = 0; column < screenColumns; ++column) {
      ASSERT_EQ(fast.shown.cells[row][column], slow.shown.cells[row][column])
          << "row " << row + 1 << " column " << column + 1;
    }
  }
}

// Text of a few kinds, so that rows repeat (blank rows, the same line twice) as on real screens.
void randomRow(std::mt19937& random, Cell* row) {
  static const char* const lines[] = {"", "Amount #1", "$$######.##", "Press any key"};
  int kind = static_cast<int>(random() % 4);
  uint8_t attribute = random() % 4 == 0 ? static_cast<uint8_t>(random() % 256) : 7;
  for (int column = 0; column < screenColumns; ++column) row[column] = Cell{' ', attribute};
  if (kind < 3) {
    std::string text = lines[random() % 4];
    for (size_t i = 0; i < text.size(); ++i)
      row[i] = Cell{static_cast<uint8_t>(text[i]), attribute};
  } else {
    for (int column = 0; column < screenColumns; ++column)
      row[column] = Cell{static_cast<uint8_t>(random() % 256), attribute};
  }
}

// The next screen: the shown one scrolled by some rows or not, with some rows or cells changed.
ScreenImage nextScreen(std::mt19937& random, const ScreenImage& shown) {
  ScreenImage next = shown;
  if (random() % 2 == 0) {
    int lines = 1 + static_cast<int>(random() % 6);
    for (int row = 0; row + lines < screenRows - 1; ++row) {
      std::copy(next.cells[row + lines], next.cells[row + lines] + screenColumns, next.cells[row]);
    }
    for (int row = screenRows - 1 - lines; row < screenRows - 1; ++row)
      randomRow(random, next.cells[row]);
  }
  for (int k = static_cast<int>(random() % 4); k > 0; --k)
    randomRow(random, next.cells[random() % screenRows]);
  for (int k = static_cast<int>(random() % 6); k > 0; --k) {
    next.cells[random() % screenRows][random() % screenColumns] =
        Cell{static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(random() % 3 ? 7 : 0x1e)};
  }
  next.cursorRow = 1 + static_cast<int>(random() % screenRows);
  next.cursorColumn = 1 + static_cast<int>(random() % (screenColumns + 1));
  next.cursor = static_cast<CursorShape>(random() % 3);
  return next;
}

TEST(TerminalFrameReference, RandomScreenPairsGiveTheSameBytesAndState) {
  const TerminalGeometry geometries[] = {
      {25, 80, true, false, true, true},   {25, 80, true, false, false, false},
      {24, 80, false, false, true, false}, {30, 100, true, false, false, true},
      {20, 80, true, false, true, true},   {12, 50, true, true, false, false},
      {25, 81, true, false, true, true},   {40, 120, true, false, true, true},
  };
  std::mt19937 random(1414);
  int scrolled = 0;
  for (const TerminalGeometry& geometry : geometries) {
    SCOPED_TRACE(std::to_string(geometry.rows) + "x" + std::to_string(geometry.columns));
    for (int pair = 0; pair < 400; ++pair) {
      ScreenImage first;
      for (auto& row : first.cells) randomRow(random, row);
      FrameState state = reference::newFrame(FrameState{}, first, geometry).state;
      // Sometimes the terminal's cursor and colours are not known, as after a child program.
      if (random() % 5 == 0) {
        state.row = state.column = 0;
        state.attribute = -1;
        state.cursorVisible.reset();
        state.cursorShape.reset();
      }
      ScreenImage next = nextScreen(random, first);
      Frame slow = reference::newFrame(state, next, geometry);
      Frame fast = newFrame(state, next, geometry);
      ASSERT_EQ(fast.bytes, slow.bytes) << "pair " << pair;
      ASSERT_NO_FATAL_FAILURE(expectSameState(fast.state, slow.state)) << "pair " << pair;
      FrameState inPlace = state;
      ASSERT_EQ(advanceFrame(inPlace, next, geometry), slow.bytes) << "pair " << pair;
      ASSERT_NO_FATAL_FAILURE(expectSameState(inPlace, slow.state)) << "pair " << pair;
      if (slow.bytes.find('\n') != std::string::npos) ++scrolled;
      // And on to one more screen from there, as frames follow one another.
      ScreenImage after = nextScreen(random, next);
      ASSERT_EQ(newFrame(fast.state, after, geometry).bytes,
                reference::newFrame(slow.state, after, geometry).bytes)
          << "pair " << pair;
    }
  }
  // The pairs exercise the terminal's own scroll, not only cell changes.
  EXPECT_GT(scrolled, 100);
}

}  // namespace
}  // namespace tw
