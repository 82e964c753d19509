// The frames: the cells the screen says it changed, drawn with few escapes, by the terminal's own
// scroll or erase where either is shorter.
#include "platform/terminal/terminal_frame.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "platform/terminal/cp437.h"

namespace tw {
namespace {

// The attribute value of FrameState that means "the terminal's own default colours".
constexpr int kDefaultColours = -2;
// The PC's light grey on black, the colours of a cleared screen.
constexpr int kPlainAttribute = 0x07;
// Black on light grey: the PC's inverse, for the size notice.
constexpr int kInverseAttribute = 0x70;
// The cells that one word of a row comparison holds (fourCells).
constexpr int kCellsPerWord = 4;
// The smallest terminal that shows every row the program writes to (row 25 may be hidden).
constexpr int kNeededRows = 24;

// Which part of the grid the terminal shows, and where the size notice goes.
struct FrameLayout {
  int gridRows = 0;            // rows 1..gridRows of the grid are on the terminal
  int gridColumns = 0;         // and columns 1..gridColumns of them
  int noticeRow = 0;           // the terminal row of the size notice; 0 when there is none
  int scrollBottom = 0;        // rows 1..scrollBottom can be scrolled by the terminal
  bool wholeTerminal = false;  // the scrolled rows are all the terminal's rows
};

FrameLayout layoutOf(const TerminalGeometry& geometry) {
  FrameLayout layout;
  bool small = geometry.rows < kNeededRows || geometry.columns < screenColumns;
  layout.noticeRow = small ? geometry.rows : 0;
  layout.gridRows = std::min(screenRows, small ? geometry.rows - 1 : geometry.rows);
  layout.gridColumns = std::min(screenColumns, geometry.columns);
  layout.scrollBottom = std::min(screenRows - 1, layout.gridRows);
  layout.wholeTerminal = layout.scrollBottom == geometry.rows;
  return layout;
}

// Rows are compared and hashed as bytes: a cell is its code and attribute byte, no padding.
static_assert(sizeof(Cell) == 2 && sizeof(ScreenImage::cells[0]) == 2 * screenColumns);

// The first eight bytes (four cells) at `cells`, as one word.
uint64_t fourCells(const Cell* cells) {
  uint64_t word;
  std::memcpy(&word, cells, sizeof word);
  return word;
}

// How many of the words of four cells (kCellsPerWord) that the first `columns` cells of two
// rows make differ (a last part word counted as one).
int differingWords(const Cell* one, const Cell* other, int columns) {
  int words = 0;
  int column = 0;
  for (; column + kCellsPerWord <= columns; column += kCellsPerWord)
    words += fourCells(one + column) != fourCells(other + column);
  for (; column < columns; ++column) {
    if (one[column] != other[column]) return words + 1;
  }
  return words;
}

// One cell as a 16-bit word, compared in one step.
uint16_t cellWord(const Cell* cell) {
  uint16_t word;
  std::memcpy(&word, cell, sizeof word);
  return word;
}

// Of a word of four cells, as fourCells reads it, in which the cells given by `lanes` have a
// bit set in their 16 bits, the place (0..3) of the first of them in the row.
int firstLane(uint64_t lanes) {
  static_assert(std::endian::native == std::endian::little ||
                std::endian::native == std::endian::big);
  constexpr int kLaneBits = 16;
  if constexpr (std::endian::native == std::endian::little)
    return std::countr_zero(lanes) / kLaneBits;
  return std::countl_zero(lanes) / kLaneBits;
}

// The first column from `column` on (both 1-based) in which two rows of `columns` cells differ;
// columns + 1 when they differ in none. Two words are compared at a time while both are equal.
[[gnu::always_inline]] inline int firstDifference(const Cell* one, const Cell* other, int column,
                                                  int columns) {
  while (column + 2 * kCellsPerWord - 1 <= columns &&
         ((fourCells(one + column - 1) ^ fourCells(other + column - 1)) |
          (fourCells(one + column + kCellsPerWord - 1) ^
           fourCells(other + column + kCellsPerWord - 1))) == 0)
    column += 2 * kCellsPerWord;
  for (; column + kCellsPerWord - 1 <= columns; column += kCellsPerWord) {
    uint64_t differences = fourCells(one + column - 1) ^ fourCells(other + column - 1);
    if (differences != 0) return column + firstLane(differences);
  }
  while (column <= columns && cellWord(one + column - 1) == cellWord(other + column - 1)) ++column;
  return column;
}

// The first column from `column` on (both 1-based) in which two rows of `columns` cells are the
// same; columns + 1 when they differ up to the end. A word of four cells at a time: a cell that
// is the same in both is a lane of their difference that is zero, which the lane arithmetic
// finds at once (a borrow may mark a lane above a zero one as well, never one below it, so the
// first marked lane is a zero one where the first cell is the lowest lane).
[[gnu::always_inline]] inline int firstSame(const Cell* one, const Cell* other, int column,
                                            int columns) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kLaneOnes = 0x0001000100010001u;
    constexpr uint64_t kLaneHighs = 0x8000800080008000u;
    for (; column + kCellsPerWord - 1 <= columns; column += kCellsPerWord) {
      uint64_t differences = fourCells(one + column - 1) ^ fourCells(other + column - 1);
      uint64_t zeroLanes = (differences - kLaneOnes) & ~differences & kLaneHighs;
      if (zeroLanes != 0) return column + firstLane(zeroLanes);
    }
  }
  while (column <= columns && cellWord(one + column - 1) != cellWord(other + column - 1)) ++column;
  return column;
}

// The attribute that most blank cells of rows `first`..`last` have, among those accepted by
// `acceptable` (the lowest of them on a tie); -1 when there is no such cell. The rows are
// counted from the bottom right, where a row's trailing blanks are, and the count stops as soon
// as one attribute has more than half of all the cells: no other can have as many.
template <typename Filter>
int commonBlankAttribute(const ScreenImage& image, int first, int last, int columns,
                         Filter acceptable) {
  uint16_t counts[256];             // of the attributes seen; the others are not cleared first
  uint64_t seenSet[256 / 64] = {};  // bit a: attribute a seen
  uint8_t seen[256];                // the attributes counted, in the order first met
  int seenCount = 0;
  const int majority = (last - first + 1) * columns / 2 + 1;
  // Counts blank cells like `cell`; true once its attribute has the majority.
  auto count = [&](const Cell& cell, int cells) {
    if (cell.code != ' ' || !acceptable(cell.attribute)) return false;
    const uint8_t attribute = cell.attribute;
    uint64_t& set = seenSet[attribute / 64];
    const uint64_t bit = uint64_t{1} << (attribute % 64);
    if ((set & bit) == 0) {
      set |= bit;
      counts[attribute] = 0;
      seen[seenCount++] = attribute;
    }
    counts[attribute] = static_cast<uint16_t>(counts[attribute] + cells);
    return counts[attribute] >= majority;
  };
  for (int row = last; row >= first; --row) {
    const Cell* cells = image.cells[row - 1];
    int column = columns;  // the cells before it are still to count
    for (; column % kCellsPerWord != 0; --column) {
      if (count(cells[column - 1], 1)) return cells[column - 1].attribute;
    }
    // Four cells alike (a run of blanks, mostly) are counted at once.
    constexpr uint64_t kEveryCell = 0x0001000100010001u;
    for (; column > 0; column -= kCellsPerWord) {
      const Cell* word = cells + column - kCellsPerWord;
      uint64_t four = fourCells(word);
      if (four == (four & 0xFFFFu) * kEveryCell) {
        if (count(word[0], kCellsPerWord)) return word[0].attribute;
        continue;
      }
      for (int k = kCellsPerWord - 1; k >= 0; --k) {
        if (count(word[k], 1)) return word[k].attribute;
      }
    }
  }
  int best = -1;
  for (int k = 0; k < seenCount; ++k) {
    int attribute = seen[k];
    if (best < 0 || counts[attribute] > counts[best] ||
        (counts[attribute] == counts[best] && attribute < best))
      best = attribute;
  }
  return best;
}

// The least a move to the first cell of a row that differs costs.
constexpr int kLeastRowMove = 3;
// What the terminal's own scroll costs besides its line feeds, at the most: the move to the
// bottom row and a colour for the rows that come in.
constexpr int kScrollOverhead = 16;
// What setting the scroll region costs ("ESC [ 1 ; 24 r").
constexpr int kRegionSetting = 7;

// Whether rows 1..bottom, moved up by `lines` since the terminal drew them, cost fewer bytes
// scrolled by the terminal itself than drawn again where they now stand. Scrolled, the rows that
// come in are drawn on blanks and the moved rows cost nothing; drawn again, each row that comes
// in costs what differs from the row it covers and a move to each run of it, and every moved row
// that differs from the one it covers costs a move and the glyphs of each word of four cells
// that differs. Cells are counted a word of four at a time. The moved rows
// are compared a word at a time, and only until the scroll is known to pay: first each up to
// its first difference, then, where that did not decide, the rest of those that differ. The
// rows that come in are blank in `fill` after the scroll.
bool scrollPays(const FrameState& state, const ScreenImage& next, const ScreenChanges& changes,
                const FrameLayout& layout, const TerminalGeometry& geometry, int fill) {
  int bottom = layout.scrollBottom;
  int columns = layout.gridColumns;
  int lines = changes.scrolled;
  int first = bottom - lines + 1;  // the first row that comes in
  int region = layout.wholeTerminal ? 0 : bottom;
  int scrolled = lines + kScrollOverhead + (state.scrollRegion != region ? kRegionSetting : 0);
  int redrawn = 0;
  /* what do the rows that come in cost either way? */
  Cell blank{' ', static_cast<uint8_t>(fill)};
  Cell blanks[kCellsPerWord] = {blank, blank, blank, blank};
  const uint64_t blankWord = fourCells(blanks);
  for (int row = first; row <= bottom; ++row) {
    const Cell* wanted = next.cells[row - 1];
    const Cell* shown = state.shown.cells[row - 1];
    // A word at a time: the glyphs of a word that is not all blank, drawn on blanks; the glyphs
    // of a word that differs, drawn where it stands, and a move to each run of such words.
    bool differed = false;  // the word before differs from the one it covers
    int column = 0;
    for (; column + kCellsPerWord <= columns; column += kCellsPerWord) {
      uint64_t word = fourCells(wanted + column);
      bool differs = word != fourCells(shown + column);
      scrolled += !geometry.backColourErase || word != blankWord ? kCellsPerWord : 0;
      redrawn += differs ? kCellsPerWord + (differed ? 0 : kLeastRowMove) : 0;
      differed = differs;
    }
    for (; column < columns; ++column) {
      scrolled += !geometry.backColourErase || wanted[column] != blank;
      redrawn += wanted[column] != shown[column];
    }
  }
  /* and the rows that moved, drawn again? */
  int differing[screenRows];  // the moved rows that differ, and the column of their first word
  int from[screenRows];
  int differingCount = 0;
  for (int row = first - 1; row >= 1 && redrawn <= scrolled; --row) {
    if (changes.rowWritten(row)) continue;
    const Cell* moved = state.shown.cells[row + lines - 1];
    int column = firstDifference(state.shown.cells[row - 1], moved, 1, columns);
    if (column > columns) continue;
    redrawn += kLeastRowMove + kCellsPerWord;
    differing[differingCount] = row;
    from[differingCount++] = (column - 1) / kCellsPerWord * kCellsPerWord + kCellsPerWord;
  }
  for (int k = 0; k < differingCount && redrawn <= scrolled; ++k) {
    int row = differing[k];
    if (from[k] >= columns) continue;
    redrawn += kCellsPerWord * differingWords(state.shown.cells[row - 1] + from[k],
                                              state.shown.cells[row + lines - 1] + from[k],
                                              columns - from[k]);
  }
  return redrawn > scrolled;
}

// What erasing the terminal costs besides drawing what is not blank: the erase and its colour.
constexpr int kEraseOverhead = 16;

// Whether an image written anew in every row (a cleared screen, mostly) costs fewer bytes drawn
// on an erased terminal, where only what is not blank is drawn, than drawn over what the
// terminal shows, where every cell that differs is. Only a terminal whose erase fills with the
// colour set can be erased so (the first frame's way).
bool erasePays(const FrameState& state, const ScreenImage& next, const ScreenChanges& changes,
               const FrameLayout& layout, const TerminalGeometry& geometry) {
  if (!geometry.backColourErase || changes.written != ScreenChanges::allRows) return false;
  for (int row = 1; row <= screenRows; ++row) {
    if (changes.firstColumn[row - 1] != 1 || changes.lastColumn[row - 1] != screenColumns)
      return false;
  }
  int fill = commonBlankAttribute(next, 1, layout.gridRows, layout.gridColumns,
                                  [](int attribute) { return (attribute & 0x70) == 0; });
  Cell blank{' ', static_cast<uint8_t>(fill < 0 ? kPlainAttribute : fill)};
  int erased = kEraseOverhead;
  int over = 0;
  for (int row = 1; row <= layout.gridRows; ++row) {
    const Cell* wanted = next.cells[row - 1];
    const Cell* shown = state.shown.cells[row - 1];
    for (int column = 0; column < layout.gridColumns; ++column) {
      erased += wanted[column] != blank;
      over += wanted[column] != shown[column];
    }
  }
  return erased < over;
}

// Moves rows lines+1..bottom of a grid up to rows 1..bottom-lines, as the terminal's scroll does.
void shiftRowsUp(ScreenImage& image, int lines, int bottom) {
  std::copy(&image.cells[lines][0], &image.cells[bottom][0], &image.cells[0][0]);
}

// Appends the decimal digits of a number 0..9999, the most a frame's escapes hold.
void appendNumber(std::string& out, int value) {
  char digits[4];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 4);
  while (count > 0) out += digits[--count];
}

// The number of decimal digits of a positive number.
int digitCount(int value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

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
    // A terminal one column wide may keep its pending wrap over a carriage return to the column
    // it stands on already (libvterm does), so from there only an absolute move is safe.
    bool returnMoves = !(pendingWrap && geometry_.columns == 1);
    if (known && state_.row == row && column == 1 && returnMoves) {
      out_ += '\r';
    } else if (known && state_.row == row && !pendingWrap && column > state_.column) {
      int distance = column - state_.column;
      out_ += "\x1b[";
      if (distance > 1) appendNumber(out_, distance);
      out_ += 'C';
    } else if (known && state_.row == row && !pendingWrap && column < state_.column) {
      // Back along the row: shorter than any absolute move to a column beyond the first.
      int distance = state_.column - column;
      if (distance == 1) {
        out_ += '\b';
      } else {
        out_ += "\x1b[";
        appendNumber(out_, distance);
        out_ += 'D';
      }
    } else if (known && row == state_.row + 1 && column == 1 && state_.row < geometry_.rows &&
               state_.row != state_.scrollRegion) {
      // A line feed on the terminal's last row, or on the last row of the scroll region that
      // is set, would scroll, hence the row tests. Where the line discipline adds the carriage
      // return, or the cursor is on column 1 already, the line feed alone is the whole move.
      if (!geometry_.lineFeedReturns && (state_.column != 1)) out_ += '\r';
      out_ += '\n';
    } else {
      out_ += "\x1b[";
      if (row != 1 || column != 1) appendNumber(out_, row);
      if (column != 1) {
        out_ += ';';
        appendNumber(out_, column);
      }
      out_ += 'H';
    }
    state_.row = row;
    state_.column = column;
  }

  // The bytes a move of `distance` columns forward on the cursor's own row costs.
  static int forwardMoveCost(int distance) { return distance == 1 ? 3 : 3 + digitCount(distance); }

  // Sets the terminal's colours to a PC attribute, sending only the parts that change.
  void setAttribute(int attribute) {
    /* has the attribute changed? */
    if (state_.attribute == attribute) return;
    int previous = state_.attribute;
    out_ += "\x1b[";
    bool first = true;
    auto add = [this, &first](int value) {
      if (!first) out_ += ';';
      first = false;
      appendNumber(out_, value);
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
    out_ += 'm';
    state_.attribute = attribute;
  }

  // Draws one cell at the cursor, which then stands one column further on.
  void put(const Cell& cell) {
    setAttribute(cell.attribute);
    if (drawsAsItself(cell.code)) {
      out_ += static_cast<char>(cell.code);
    } else {
      appendGlyph(out_, cell.code, geometry_.utf8);
    }
    ++state_.column;
  }

  // Draws `count` cells from the cursor on, as put draws each.
  void putRun(const Cell* cells, int count) {
    for (const Cell* cell = cells; cell != cells + count; ++cell) {
      if (cell->attribute != state_.attribute) setAttribute(cell->attribute);
      if (drawsAsItself(cell->code)) {
        out_.push_back(static_cast<char>(cell->code));
      } else {
        appendGlyph(out_, cell->code, geometry_.utf8);
      }
    }
    state_.column += count;
  }

  // The bytes drawing cells again in the colours of `attribute` costs: their glyphs, or -1 when
  // they need other colours.
  int redrawCost(const Cell* cells, int count, int attribute) const {
    int bytes = 0;
    for (int i = 0; i < count; ++i) {
      if (cells[i].attribute != attribute) return -1;
      bytes += glyphSize(cells[i].code, geometry_.utf8);
    }
    return bytes;
  }

  // Erases the whole terminal in the colours of `attribute`, which needs back-colour erase.
  void eraseIn(int attribute) {
    // The colours of an erase are sent whole, whatever the terminal is known to have set: a
    // wrong background here would paint the whole terminal.
    state_.attribute = -1;
    setAttribute(attribute);
    out_ += "\x1b[2J";
  }

  // Erases the whole terminal in its own default colours.
  void eraseInDefaultColours() {
    useDefaultColours();
    out_ += "\x1b[2J";
  }

  // Sets the terminal's own default colours, so that an erase or a scroll fills in them.
  void useDefaultColours() {
    if (state_.attribute == kDefaultColours) return;
    out_ += "\x1b[0m";
    state_.attribute = kDefaultColours;
  }

  // Erases columns 1..columns of a row in the colours of `attribute` (back-colour erase), and
  // nothing to their right; the cursor stays on the last of them.
  void eraseRowStart(int row, int columns, int attribute) {
    setAttribute(attribute);
    moveTo(row, columns);
    out_ += "\x1b[1K";
  }

  // Scrolls terminal rows 1..bottom up by `lines` with line feeds on the bottom row, inside a
  // scroll region unless those rows are the whole terminal; the rows below stay untouched. The
  // rows that come in take the current background where the terminal has back-colour erase.
  // The region stays set for the scrolls that follow; it is put back only when it must change.
  void scrollUp(int lines, int bottom, bool wholeTerminal) {
    int region = wholeTerminal ? 0 : bottom;
    if (state_.scrollRegion != region) {
      if (region == 0) {
        out_ += "\x1b[r";
      } else {
        out_ += "\x1b[1;";
        appendNumber(out_, bottom);
        out_ += 'r';
      }
      state_.scrollRegion = region;
      // Setting the region homes the cursor; the next move is absolute whatever it was.
      state_.row = state_.column = 0;
    }
    // A line feed scrolls from any column of the bottom row; only a pending wrap needs the
    // carriage return first, and the line discipline may be adding one anyway.
    bool pendingWrap = state_.column > geometry_.columns;
    if (state_.row != bottom || state_.column == 0 || (pendingWrap && !geometry_.lineFeedReturns)) {
      moveTo(bottom, 1);
    }
    out_.append(static_cast<size_t>(lines), '\n');
    if (geometry_.lineFeedReturns) state_.column = 1;
  }

 private:
  std::string& out_;
  FrameState& state_;
  const TerminalGeometry& geometry_;
};

// Starts a full redraw: erases the terminal, in the colours most blanks of `next` have where the
// erase fills with the colours set (and then the state shows those blanks), else in the
// terminal's own, and then every row is stale. Out of line: it is seldom done, and the frame
// that draws a key stays small.
[[gnu::noinline]] void eraseForRedraw(FrameWriter& writer, FrameState& state,
                                      const ScreenImage& next, const TerminalGeometry& geometry,
                                      const FrameLayout& layout, bool* stale) {
  int rows = layout.gridRows;
  int columns = layout.gridColumns;
  bool eraseFitsGrid = geometry.columns <= screenColumns && geometry.rows <= screenRows;
  state.rows = geometry.rows;
  state.columns = geometry.columns;
  state.notice.clear();
  if (geometry.backColourErase) {
    // The erase itself draws the blanks, in black so a white terminal never shows white.
    int fill = commonBlankAttribute(next, 1, rows, columns,
                                    [](int attribute) { return (attribute & 0x70) == 0; });
    if (fill < 0) fill = kPlainAttribute;
    if (eraseFitsGrid) {
      writer.eraseIn(fill);
    } else {
      writer.eraseInDefaultColours();
      for (int row = 1; row <= rows; ++row) writer.eraseRowStart(row, columns, fill);
    }
    std::fill(&state.shown.cells[0][0], &state.shown.cells[0][0] + screenRows * screenColumns,
              Cell{' ', static_cast<uint8_t>(fill)});
  } else {
    // Without back-colour erase the terminal's own colours go first, so the clear leaves the
    // area around the grid as the user's terminal normally looks; every cell is drawn.
    writer.eraseInDefaultColours();
    std::fill(stale, stale + screenRows, true);
  }
}

// Draws the size notice of a small terminal on its last row where it is not the one shown, and
// says whether it did. Out of line: a terminal of the size needed has none.
[[gnu::noinline]] bool drawNotice(FrameWriter& writer, FrameState& state,
                                  const TerminalGeometry& geometry, const FrameLayout& layout) {
  std::string notice = layout.noticeRow > 0 ? sizeNotice(geometry) : std::string();
  if (notice == state.notice) return false;
  writer.moveTo(layout.noticeRow, 1);
  std::string text = notice;
  // A shorter notice covers the old one with blanks.
  if (text.size() < state.notice.size()) text.resize(state.notice.size(), ' ');
  for (char c : text) writer.put(Cell{static_cast<uint8_t>(c), kInverseAttribute});
  state.notice = notice;
  return true;
}

// One frame drawn from `state`, which becomes the state after it: a full redraw, or a difference
// after the terminal has scrolled rows 1..layout.scrollBottom up by `shift` lines (the rows that
// come in blank in `fill`). Only the cells that `changed` says were written are looked at; every
// other cell shows already what `next` shows there, once the shift is made.
void drawFrame(std::string& bytes, FrameState& state, const ScreenImage& next,
               const TerminalGeometry& geometry, const FrameLayout& layout, bool full, int shift,
               const ScreenChanges& told, int fill = kPlainAttribute) {
  // The rows the frame looks at: those told, and those it must draw itself (every row of a
  // redraw, the rows that came in with the terminal's scroll).
  std::optional<ScreenChanges> widened;  // made only where it is needed
  const ScreenChanges* look = &told;
  FrameWriter writer(bytes, state, geometry);
  int rows = layout.gridRows;
  int columns = layout.gridColumns;
  bool stale[screenRows] = {};  // rows whose terminal content is unknown: every cell is drawn

  // A scroll with back-colour erase fills the whole width in the current background; beyond
  // the grid the terminal keeps its own colours.
  bool scrollFitsGrid = geometry.columns <= screenColumns;

  /* is this a full redraw? */
  if (full) {
    eraseForRedraw(writer, state, next, geometry, layout, stale);
    look = &widened.emplace(ScreenChanges::everything());
  } else if (shift > 0) {
    /* has the display moved up by a number of lines? */
    int bottom = layout.scrollBottom;
    int first = bottom - shift + 1;  // the first row that comes in blank
    if (geometry.backColourErase) {
      if (scrollFitsGrid) {
        writer.setAttribute(fill);
        writer.scrollUp(shift, bottom, layout.wholeTerminal);
      } else {
        writer.useDefaultColours();
        writer.scrollUp(shift, bottom, layout.wholeTerminal);
        for (int row = first; row <= bottom; ++row) writer.eraseRowStart(row, columns, fill);
      }
      shiftRowsUp(state.shown, shift, scrollingRows);
      for (int row = first; row <= bottom; ++row) {
        std::fill(state.shown.cells[row - 1], state.shown.cells[row - 1] + screenColumns,
                  Cell{' ', static_cast<uint8_t>(fill)});
      }
    } else {
      // A terminal that fills in the colours set after all, though it is not known to, must
      // not fill beyond the grid with them.
      if (!scrollFitsGrid) writer.useDefaultColours();
      writer.scrollUp(shift, bottom, layout.wholeTerminal);
      shiftRowsUp(state.shown, shift, scrollingRows);
      std::fill(stale + first - 1, stale + bottom, true);
    }
    // The terminal's rows that came in are drawn; the grid's rows moved as the terminal's did,
    // those below the terminal's last row too.
    ScreenChanges& more = widened.emplace(told);
    for (int row = first; row <= bottom; ++row) more.write(row);
    look = &more;
  }

  // The row the cursor stands on just after a cell this frame drew, 0 after any other move.
  int drawnRow = 0;
  // Whether a gap of `count` cells after a drawn cell costs less drawn again in the colours of
  // `attribute` than skipped.
  auto gapPays = [&writer](const Cell* gap, int count, int attribute) {
    int cost = writer.redrawCost(gap, count, attribute);
    return cost >= 0 && cost <= FrameWriter::forwardMoveCost(count);
  };
  // Moves to a cell, drawing a short gap after a drawn cell again where that pays.
  auto moveOrRedraw = [&](int row, int column) {
    if (drawnRow == row && state.column < column) {
      const Cell* gap = &next.cells[row - 1][state.column - 1];
      if (gapPays(gap, column - state.column, state.attribute))
        writer.putRun(gap, column - state.column);
    }
    writer.moveTo(row, column);
  };

  /* which cells of the rows that changed differ? */
  uint32_t onTerminal = rows >= screenRows ? ScreenChanges::allRows : (1u << rows) - 1;
  const ScreenChanges& changed = *look;
  for (uint32_t left = changed.written & onTerminal; left != 0; left &= left - 1) {
    int row = std::countr_zero(left) + 1;  // the rows in order, from the top
    const Cell* wanted = next.cells[row - 1];
    const Cell* shown = state.shown.cells[row - 1];
    // Each run of cells that differ among those written (the whole row of a stale one) is drawn
    // from its start, together with the runs after it that a short gap, which pays to be drawn
    // again, leads to: the gap is in the colours the run's last cell leaves set.
    int last = stale[row - 1] ? columns : std::min<int>(columns, changed.lastColumn[row - 1]);
    int column =
        stale[row - 1] ? 1 : firstDifference(shown, wanted, changed.firstColumn[row - 1], last);
    while (column <= last) {
      int end = last + 1;
      int following = last + 1;  // where the next run starts
      if (!stale[row - 1]) {
        end = firstSame(shown, wanted, column, last);
        for (;;) {
          following = end > last ? last + 1 : firstDifference(shown, wanted, end, last);
          if (following > last ||
              !gapPays(wanted + end - 1, following - end, wanted[end - 2].attribute))
            break;
          end = firstSame(shown, wanted, following, last);
        }
      }
      moveOrRedraw(row, column);
      writer.putRun(wanted + column - 1, end - column);
      drawnRow = row;
      column = following;
    }
  }
  // Cells outside a small terminal are not drawn, but kept, so that the state goes on holding
  // the image; a resize redraws everything anyway.
  for (uint32_t left = changed.written; left != 0; left &= left - 1) {
    int row = std::countr_zero(left) + 1;
    std::memcpy(state.shown.cells[row - 1], next.cells[row - 1], sizeof next.cells[row - 1]);
  }
  state.cellsKnown = true;

  /* has the size notice changed? */
  if ((layout.noticeRow > 0 || !state.notice.empty()) &&
      drawNotice(writer, state, geometry, layout))
    drawnRow = 0;

  /* has the cursor moved? A pending wrap (column 81) is shown on column 80. */
  int cursorRow = std::clamp(next.cursorRow, 1, std::min(geometry.rows, screenRows));
  int cursorColumn = std::clamp(next.cursorColumn, 1, columns);
  if (cursorRow <= rows) {
    moveOrRedraw(cursorRow, cursorColumn);
  } else {
    writer.moveTo(cursorRow, cursorColumn);
  }
  state.shown.cursorRow = next.cursorRow;
  state.shown.cursorColumn = next.cursorColumn;
  state.shown.cursor = next.cursor;

  /* has the cursor's shape or visibility changed? Off the visible grid it is hidden, rather
     than shown on a row or column that holds other text. */
  bool onGrid = next.cursorRow <= rows && std::min(next.cursorColumn, screenColumns) <= columns;
  CursorShape shape = onGrid ? next.cursor : CursorShape::hidden;
  if (shape == CursorShape::hidden) {
    if (state.cursorVisible != false) bytes += "\x1b[?25l";
    state.cursorVisible = false;
  } else {
    if (state.cursorShape != shape && geometry.cursorShapes) {
      bool underline = shape == CursorShape::underline;
      if (geometry.linuxConsole) {
        // The console's own sizes: 2 is an underline, 4 the lower half of the cell.
        bytes += underline ? "\x1b[?2c" : "\x1b[?4c";
      } else {
        bytes += underline ? "\x1b[3 q" : "\x1b[1 q";
      }
      state.cursorShape = shape;
    }
    if (state.cursorVisible != true) bytes += "\x1b[?25h";
    state.cursorVisible = true;
  }
}

// The geometry with a size the terminal did not report taken as 80x25.
TerminalGeometry knownSize(const TerminalGeometry& given) {
  TerminalGeometry geometry = given;
  if (geometry.rows <= 0) geometry.rows = screenRows;
  if (geometry.columns <= 0) geometry.columns = screenColumns;
  return geometry;
}

// The same without a copy where the size is known: `given` itself, or `fixed` made from it.
const TerminalGeometry& knownSize(const TerminalGeometry& given, TerminalGeometry& fixed) {
  if (given.rows > 0 && given.columns > 0) return given;
  fixed = knownSize(given);
  return fixed;
}

}  // namespace

std::string releaseScrollRegion(FrameState& state) {
  if (state.scrollRegion == 0) return {};
  state.scrollRegion = 0;
  state.row = state.column = 0;
  return "\x1b[r";
}

std::string sizeNotice(const TerminalGeometry& geometry) {
  if (geometry.rows >= kNeededRows && geometry.columns >= screenColumns) return {};
  std::string size = std::to_string(geometry.columns) + "x" + std::to_string(geometry.rows);
  std::string needs = std::to_string(screenColumns) + "x" + std::to_string(kNeededRows);
  // The longest wording that fits; the shortest is cut to the width.
  const std::string wordings[] = {
      "Tallywise needs " + needs + "; this terminal is " + size,
      "Tallywise needs " + needs + ", has " + size,
      "Needs " + needs + ", has " + size,
  };
  size_t width = static_cast<size_t>(std::max(geometry.columns, 1));
  for (const std::string& wording : wordings) {
    if (wording.size() <= width) return wording;
  }
  return wordings[2].substr(0, width);
}

void advanceFrame(std::string& bytes, FrameState& state, const ScreenImage& next,
                  const ScreenChanges& changes, const TerminalGeometry& given) {
  TerminalGeometry fixed;
  const TerminalGeometry& geometry = knownSize(given, fixed);
  FrameLayout layout = layoutOf(geometry);
  bool full = !state.cellsKnown || state.rows != geometry.rows || state.columns != geometry.columns;
  if (full || erasePays(state, next, changes, layout, geometry))
    return drawFrame(bytes, state, next, geometry, layout, true, 0, changes);
  /* has the display moved up by a number of lines? */
  int lines = changes.scrolled;
  // A region of one row cannot be set on every terminal (the Linux console refuses it).
  bool terminalScrolls = layout.scrollBottom >= 2 && lines < layout.scrollBottom;
  if (lines > 0 && terminalScrolls) {
    // The rows that come in are blank in the colours most of their blanks have.
    int first = layout.scrollBottom - lines + 1;
    int fill = commonBlankAttribute(next, first, layout.scrollBottom, layout.gridColumns,
                                    [](int) { return true; });
    if (fill < 0) fill = state.attribute >= 0 ? state.attribute : kPlainAttribute;
    if (scrollPays(state, next, changes, layout, geometry, fill))
      return drawFrame(bytes, state, next, geometry, layout, false, lines, changes, fill);
  }
  // Else the rows that moved are drawn where they now stand, as any other change.
  if (lines == 0) return drawFrame(bytes, state, next, geometry, layout, false, 0, changes);
  ScreenChanges changed = changes;
  for (int row = 1; row <= scrollingRows; ++row) changed.write(row);
  drawFrame(bytes, state, next, geometry, layout, false, 0, changed);
}

Frame newFrame(const FrameState& last, const ScreenImage& next, const ScreenChanges& changes,
               const TerminalGeometry& given) {
  Frame frame{std::string(), last};
  advanceFrame(frame.bytes, frame.state, next, changes, given);
  return frame;
}

Frame newFrame(const FrameState& last, const ScreenImage& next, const TerminalGeometry& given) {
  return newFrame(last, next, ScreenChanges::everything(), given);
}

Frame endFrame(const FrameState& last, const ScreenImage& next, const TerminalGeometry& given) {
  TerminalGeometry geometry = knownSize(given);
  if (sizeNotice(geometry).empty()) return newFrame(last, next, geometry);
  /* which rows end at the cursor's? */
  int visible = std::min(geometry.rows, screenRows);
  int cursorRow = std::clamp(next.cursorRow, 1, screenRows);
  int hidden = std::max(0, cursorRow - visible);  // grid rows above the terminal's first
  ScreenImage shown = next;
  Cell* cells = &shown.cells[0][0];
  if (hidden > 0)
    std::copy(cells + hidden * screenColumns, cells + screenRows * screenColumns, cells);
  shown.cursorRow = cursorRow - hidden;
  FrameLayout layout = layoutOf(geometry);
  layout.noticeRow = 0;
  layout.gridRows = visible;
  layout.scrollBottom = std::min(screenRows - 1, visible);
  layout.wholeTerminal = layout.scrollBottom == geometry.rows;
  Frame frame{std::string(), last};
  drawFrame(frame.bytes, frame.state, shown, geometry, layout, true, 0,
            ScreenChanges::everything());
  return frame;
}

}  // namespace tw
