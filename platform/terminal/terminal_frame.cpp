// The frame difference: which cells changed, and the fewest escapes that draw them.
#include "platform/terminal/terminal_frame.h"

#include <algorithm>
#include <cstring>

#include "platform/terminal/cp437.h"

namespace tw {
namespace {

// The attribute value of FrameState that means "the terminal's own default colours".
constexpr int kDefaultColours = -2;
// The PC's light grey on black, the colours of a cleared screen.
constexpr int kPlainAttribute = 0x07;
// Black on light grey: the PC's inverse, for the size notice.
constexpr int kInverseAttribute = 0x70;
// Up to this many row comparisons, the scroll search compares rows without hashing them first.
constexpr int kCandidatesWithoutHash = 96;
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

// Whether row `a` of one grid shows the same as row `b` of another in the first `columns`.
bool sameRow(const ScreenImage& one, int a, const ScreenImage& other, int b, int columns) {
  const Cell* left = one.cells[a - 1];
  const Cell* right = other.cells[b - 1];
  // Most rows that differ do so in their first cells, which are compared without a call.
  if (columns >= 4 && fourCells(left) != fourCells(right)) return false;
  return std::memcmp(left, right, sizeof(Cell) * columns) == 0;
}

// The first column from `column` on (both 1-based) in which two rows of `columns` cells differ;
// columns + 1 when they differ in none.
int firstDifference(const Cell* one, const Cell* other, int column, int columns) {
  while (column + 3 <= columns && fourCells(one + column - 1) == fourCells(other + column - 1))
    column += 4;
  while (column <= columns && one[column - 1] == other[column - 1]) ++column;
  return column;
}

// Marks the rows 1..rows that `next` shows exactly as `shown` does in the first `columns`.
void findUnchangedRows(const ScreenImage& shown, const ScreenImage& next, int rows, int columns,
                       bool unchanged[screenRows]) {
  for (int row = 1; row <= rows; ++row)
    unchanged[row - 1] = sameRow(next, row, shown, row, columns);
}

// A hash of the first `columns` cells of a row, eight bytes at a time: rows with different
// hashes differ, rows with the same hash are then compared.
uint64_t rowHash(const Cell* cells, int columns) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(cells);
  size_t length = sizeof(Cell) * static_cast<size_t>(columns);
  uint64_t hash = 0xcbf29ce484222325u;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ word) * 0x100000001b3u;
    hash ^= hash >> 29;
  }
  for (; i < length; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3u;
  return hash;
}

// The attribute that most blank cells of rows `first`..`last` have, among those accepted by
// `acceptable`; -1 when there is no such cell.
template <typename Filter>
int commonBlankAttribute(const ScreenImage& image, int first, int last, int columns,
                         Filter acceptable) {
  int counts[256] = {};
  for (int row = first; row <= last; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = image.cells[row - 1][column - 1];
      if (cell.code == ' ' && acceptable(cell.attribute)) ++counts[cell.attribute];
    }
  }
  int best = -1;
  for (int attribute = 0; attribute < 256; ++attribute) {
    if (counts[attribute] > 0 && (best < 0 || counts[attribute] > counts[best])) best = attribute;
  }
  return best;
}

// By how many lines rows 1..bottom of `next` are the shown rows moved up, 0 when a move would
// gain nothing: the shift that lets the most changed rows stay as the terminal has them. Only
// the rows that changed can gain, so only they are looked for among the shown rows. `unchanged`
// marks the rows that `next` shows as `shown` does (findUnchangedRows).
int scrollShift(const ScreenImage& shown, const ScreenImage& next, const FrameLayout& layout,
                const bool unchanged[screenRows]) {
  int bottom = layout.scrollBottom;
  int columns = layout.gridColumns;
  // A region of one row cannot be set on every terminal (the Linux console refuses it).
  if (bottom < 2) return 0;
  int changed[screenRows];  // the rows of `next` that differ from the row shown there
  int changedCount = 0;
  for (int row = 1; row <= bottom; ++row) {
    if (!unchanged[row - 1]) changed[changedCount++] = row;
  }
  if (changedCount == 0) return 0;
  // With many candidates, a row's hash rules most of them out before its bytes are compared.
  bool hashed = changedCount * (bottom - 1) > kCandidatesWithoutHash;
  uint64_t shownHash[screenRows];
  uint64_t nextHash[screenRows];
  if (hashed) {
    for (int row = 2; row <= bottom; ++row)
      shownHash[row - 1] = rowHash(shown.cells[row - 1], columns);
    for (int k = 0; k < changedCount; ++k) {
      int row = changed[k];
      nextHash[row - 1] = rowHash(next.cells[row - 1], columns);
    }
  }
  int best = 0, bestGain = 0;
  for (int lines = 1; lines < bottom; ++lines) {
    int gain = 0;
    for (int k = 0; k < changedCount && changed[k] + lines <= bottom; ++k) {
      int row = changed[k];
      if ((!hashed || nextHash[row - 1] == shownHash[row + lines - 1]) &&
          sameRow(next, row, shown, row + lines, columns)) {
        ++gain;
      }
    }
    if (gain > bestGain) {
      best = lines;
      bestGain = gain;
    }
  }
  return best;
}

// Moves rows lines+1..bottom of a grid up to rows 1..bottom-lines, as the terminal's scroll does.
void shiftRowsUp(ScreenImage& image, int lines, int bottom) {
  std::copy(&image.cells[lines][0], &image.cells[bottom][0], &image.cells[0][0]);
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
    if (known && state_.row == row && column == 1) {
      out_ += '\r';
    } else if (known && state_.row == row && !pendingWrap && column > state_.column) {
      int distance = column - state_.column;
      out_ += "\x1b[";
      if (distance > 1) out_ += std::to_string(distance);
      out_ += 'C';
    } else if (known && row == state_.row + 1 && column == 1 && state_.row < geometry_.rows &&
               state_.row != state_.scrollRegion) {
      // A line feed on the terminal's last row, or on the last row of the scroll region that
      // is set, would scroll, hence the row tests. Where the line discipline adds the carriage
      // return, or the cursor is on column 1 already, the line feed alone is the whole move.
      if (!geometry_.lineFeedReturns && (state_.column != 1)) out_ += '\r';
      out_ += '\n';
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

  // The bytes a move to `column` on the cursor's own row costs.
  int forwardMoveCost(int column) const {
    int distance = column - state_.column;
    return distance == 1 ? 3 : 3 + digitCount(distance);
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

  // The bytes drawing cells again costs: their glyphs, or -1 when they need another colour.
  int redrawCost(const Cell* cells, int count) const {
    int bytes = 0;
    for (int i = 0; i < count; ++i) {
      if (cells[i].attribute != state_.attribute) return -1;
      std::string glyph;
      appendGlyph(glyph, cells[i].code, geometry_.utf8);
      bytes += static_cast<int>(glyph.size());
    }
    return bytes;
  }

  // Erases the whole terminal in the colours of `attribute`, which needs back-colour erase.
  void eraseIn(int attribute) {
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
        out_ += std::to_string(bottom);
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

// One frame drawn from `state`, which becomes the state after it: a full redraw, or a difference
// after the terminal has scrolled rows 1..layout.scrollBottom up by `shift` lines. `unchanged`,
// where given, marks the rows that `next` shows as `state` does (a difference without a
// scroll only); else they are found here.
std::string drawFrame(FrameState& state, const ScreenImage& next, const TerminalGeometry& geometry,
                      const FrameLayout& layout, bool full, int shift,
                      const bool* unchanged = nullptr) {
  std::string bytes;
  FrameWriter writer(bytes, state, geometry);
  int rows = layout.gridRows;
  int columns = layout.gridColumns;
  bool stale[screenRows] = {};  // rows whose terminal content is unknown: every cell is drawn

  // An erase or a scroll with back-colour erase fills the whole width (and an erase the whole
  // height) in the current background; beyond the grid the terminal keeps its own colours.
  bool eraseFitsGrid = geometry.columns <= screenColumns && geometry.rows <= screenRows;
  bool scrollFitsGrid = geometry.columns <= screenColumns;

  /* is this a full redraw? */
  if (full) {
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
  } else if (shift > 0) {
    /* has the display moved up by a number of lines? */
    int bottom = layout.scrollBottom;
    int first = bottom - shift + 1;  // the first row that comes in blank
    if (geometry.backColourErase) {
      int fill = commonBlankAttribute(next, first, bottom, columns, [](int) { return true; });
      if (fill < 0) fill = state.attribute >= 0 ? state.attribute : kPlainAttribute;
      if (scrollFitsGrid) {
        writer.setAttribute(fill);
        writer.scrollUp(shift, bottom, layout.wholeTerminal);
      } else {
        writer.useDefaultColours();
        writer.scrollUp(shift, bottom, layout.wholeTerminal);
        for (int row = first; row <= bottom; ++row) writer.eraseRowStart(row, columns, fill);
      }
      shiftRowsUp(state.shown, shift, bottom);
      for (int row = first; row <= bottom; ++row) {
        std::fill(state.shown.cells[row - 1], state.shown.cells[row - 1] + screenColumns,
                  Cell{' ', static_cast<uint8_t>(fill)});
      }
    } else {
      writer.scrollUp(shift, bottom, layout.wholeTerminal);
      shiftRowsUp(state.shown, shift, bottom);
      std::fill(stale + first - 1, stale + bottom, true);
    }
  }

  // The row the cursor stands on just after a cell this frame drew, 0 after any other move.
  int drawnRow = 0;
  // Moves to a cell; a short gap after a drawn cell costs less drawn again than skipped.
  auto moveOrRedraw = [&](int row, int column) {
    if (drawnRow == row && state.column < column) {
      const Cell* gap = &next.cells[row - 1][state.column - 1];
      int cost = writer.redrawCost(gap, column - state.column);
      if (cost >= 0 && cost <= writer.forwardMoveCost(column)) {
        for (int k = state.column; k < column; ++k) writer.put(next.cells[row - 1][k - 1]);
      }
    }
    writer.moveTo(row, column);
  };

  /* which rows differ? Each unchanged row is found once, by its bytes, and skipped. */
  bool found[screenRows] = {};
  if (unchanged == nullptr) {
    findUnchangedRows(state.shown, next, rows, columns, found);
    unchanged = found;
  }

  /* which cells differ? */
  for (int row = 1; row <= rows; ++row) {
    if (unchanged[row - 1] && !stale[row - 1]) continue;
    const Cell* wanted = next.cells[row - 1];
    const Cell* shown = state.shown.cells[row - 1];
    for (int column = 1; column <= columns; ++column) {
      if (!stale[row - 1]) {
        column = firstDifference(shown, wanted, column, columns);
        if (column > columns) break;
      }
      moveOrRedraw(row, column);
      writer.put(wanted[column - 1]);
      drawnRow = row;
    }
  }
  // Cells outside a small terminal are not drawn; a resize redraws everything anyway. A row
  // found unchanged across the whole width is the same already.
  for (int row = 1; row <= screenRows; ++row) {
    if (row <= rows && unchanged[row - 1] && columns == screenColumns) continue;
    std::copy(next.cells[row - 1], next.cells[row - 1] + screenColumns, state.shown.cells[row - 1]);
  }
  state.cellsKnown = true;

  /* has the size notice changed? */
  std::string notice = layout.noticeRow > 0 ? sizeNotice(geometry) : std::string();
  if (notice != state.notice) {
    writer.moveTo(layout.noticeRow, 1);
    drawnRow = 0;
    std::string text = notice;
    // A shorter notice covers the old one with blanks.
    if (text.size() < state.notice.size()) text.resize(state.notice.size(), ' ');
    for (char c : text) writer.put(Cell{static_cast<uint8_t>(c), kInverseAttribute});
    state.notice = notice;
  }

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
  return bytes;
}

// The geometry with a size the terminal did not report taken as 80x25.
TerminalGeometry knownSize(const TerminalGeometry& given) {
  TerminalGeometry geometry = given;
  if (geometry.rows <= 0) geometry.rows = screenRows;
  if (geometry.columns <= 0) geometry.columns = screenColumns;
  return geometry;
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

std::string advanceFrame(FrameState& state, const ScreenImage& next,
                         const TerminalGeometry& given) {
  TerminalGeometry geometry = knownSize(given);
  FrameLayout layout = layoutOf(geometry);
  bool full = !state.cellsKnown || state.rows != geometry.rows || state.columns != geometry.columns;
  if (full) return drawFrame(state, next, geometry, layout, true, 0);
  // The rows that stay are found once, for the scroll search and for the difference.
  bool unchanged[screenRows] = {};
  findUnchangedRows(state.shown, next, layout.gridRows, layout.gridColumns, unchanged);
  int shift = scrollShift(state.shown, next, layout, unchanged);
  if (shift == 0) return drawFrame(state, next, geometry, layout, false, 0, unchanged);
  // The terminal's own scroll is taken when it makes the frame shorter.
  FrameState scrolledState = state;
  std::string scrolled = drawFrame(scrolledState, next, geometry, layout, false, shift);
  std::string plain = drawFrame(state, next, geometry, layout, false, 0, unchanged);
  if (scrolled.size() >= plain.size()) return plain;
  state = std::move(scrolledState);
  return scrolled;
}

Frame newFrame(const FrameState& last, const ScreenImage& next, const TerminalGeometry& given) {
  Frame frame{std::string(), last};
  frame.bytes = advanceFrame(frame.state, next, given);
  return frame;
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
  frame.bytes = drawFrame(frame.state, shown, geometry, layout, true, 0);
  return frame;
}

}  // namespace tw
