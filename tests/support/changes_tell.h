// Whether a record of screen changes tells the truth about two images: the check that the fake
// terminal makes of every image the console presents, and the frame tests of their records.
#pragma once

#include <algorithm>

#include "platform/platform.h"

namespace tw::testing_support {

// Whether `changes` tell the way from image `before` to image `after`: every row they leave
// unwritten, and every cell of a written row outside its columns written, shows in `after`
// what `before` showed on the row it moved from.
inline bool changesTell(const ScreenImage& before, const ScreenImage& after,
                        const ScreenChanges& changes) {
  for (int row = 1; row <= screenRows; ++row) {
    int from = row <= scrollingRows ? row + changes.scrolled : row;
    // A row that came in at the bottom of the region holds nothing of the image before.
    bool cameIn = from > scrollingRows && row <= scrollingRows;
    if (!changes.rowWritten(row)) {
      if (cameIn || !std::equal(after.cells[row - 1], after.cells[row - 1] + screenColumns,
                                before.cells[from - 1]))
        return false;
      continue;
    }
    // Of a row written, the cells outside the columns written are as they were.
    for (int column = 1; column <= screenColumns; ++column) {
      bool inWritten =
          column >= changes.firstColumn[row - 1] && column <= changes.lastColumn[row - 1];
      if (inWritten) continue;
      if (cameIn || after.cells[row - 1][column - 1] != before.cells[from - 1][column - 1])
        return false;
    }
  }
  return true;
}

}  // namespace tw::testing_support
