#include "console/screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "console/plain_text.h"

namespace tw {

namespace {

// Scan codes that the key poll hands on as a zero byte and the code.
constexpr std::array<bool, 256> polledScanTable = [] {
  std::array<bool, 256> table{};
  using enum ScanCode;
  auto mark = [&table](ScanCode from, ScanCode to) {
    for (int s = static_cast<int>(from); s <= static_cast<int>(to); ++s) table[s] = true;
  };
  mark(f1, f10);
  mark(f11, altF12);      // F11, F12 and their Shift/Ctrl/Alt forms
  mark(shiftF1, altF10);  // Shift, Ctrl, Alt with F1..F10
  mark(q, p);             // Alt+Q..Alt+P
  mark(a, l);             // Alt+A..Alt+L
  mark(z, m);             // Alt+Z..Alt+M
  mark(alt1, altEquals);  // Alt+1..Alt+0, Alt+-, Alt+=
  for (ScanCode key : {home, up, pageUp, left, right, end, down, pageDown, insert, del})
    mark(key, key);
  mark(ctrlPrintScreen,
       ctrlHome);  // Ctrl+PrtSc, Ctrl+Left, Ctrl+Right, Ctrl+End, Ctrl+PgDn, Ctrl+Home
  mark(ctrlPageUp, ctrlPageUp);
  mark(tab, tab);  // Shift+Tab
  mark(two, two);  // Ctrl+2
  return table;
}();

// The codes that putScreenChar does not write as glyphs.
constexpr std::array<bool, 256> screenControlTable = [] {
  std::array<bool, 256> table{};
  for (int code : {7, 9, 10, 11, 12, 13, 28, 29, 30, 31}) table[code] = true;
  return table;
}();

// The codes that the redirected byte stream does not pass on as they are, or that move its
// column counter other than by one.
constexpr std::array<bool, 256> redirectedControlTable = [] {
  std::array<bool, 256> table{};
  for (int code : {0, 9, 10, 11, 12, 13}) table[code] = true;
  return table;
}();

// Every code of both tables is below the first plain code, so a stretch without such bytes is
// plain.
static_assert([] {
  for (int code = firstPlainCode; code < 256; ++code)
    if (screenControlTable[code] || redirectedControlTable[code]) return false;
  return true;
}());

// The length of the run at the start of `text` that holds no code of `controls`: eight bytes
// at a time while none is low enough to be a control code, then byte by byte.
size_t plainRun(std::string_view text, const std::array<bool, 256>& controls) {
  size_t length = 0;
  for (uint64_t word; length + 8 <= text.size(); length += 8) {
    std::memcpy(&word, text.data() + length, 8);
    if (hasLowByte(word)) break;
  }
  while (length < text.size() && !controls[static_cast<uint8_t>(text[length])]) ++length;
  return length;
}

// Writes `count` codes in one attribute into cells. On a little-endian host a cell is a 16-bit
// word with its code in the low byte, and the words are written so that the compiler can write
// several at once.
void fillCells(Cell* cells, const char* codes, size_t count, uint8_t attribute) {
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, code) == 0);
  if constexpr (std::endian::native == std::endian::little) {
    auto* out = reinterpret_cast<unsigned char*>(cells);
    const auto high = static_cast<uint16_t>(attribute << 8);
    for (size_t i = 0; i < count; ++i) {
      auto word = static_cast<uint16_t>(static_cast<uint8_t>(codes[i]) | high);
      std::memcpy(out + sizeof(Cell) * i, &word, sizeof word);
    }
  } else {
    for (size_t i = 0; i < count; ++i) cells[i] = Cell{static_cast<uint8_t>(codes[i]), attribute};
  }
}

}  // namespace

bool isPolledScanCode(ScanCode scan) {
  return polledScanTable[static_cast<uint8_t>(scan)];
}

Screen::Screen(Platform& platform, Errors& errors)
    : platform_(platform),
      errors_(errors),
      inputIsConsole_(platform.handles.inputIsConsole()),
      outputIsConsole_(platform.handles.outputIsConsole()) {
  platform_.terminal.setImageSource([this](ScreenChanges& changes) -> const ScreenImage& {
    changes.add(std::exchange(changes_, ScreenChanges{}));
    return readyImage();
  });
}

Screen::~Screen() {
  platform_.terminal.setImageSource({});
}

void Screen::takeStartCursor() {
  if (!startCursorDue_) return;
  startCursorDue_ = false;
  auto [row, column] = platform_.terminal.startCursor();
  if (row == 25) {
    row = 24;
    state_.scrollPending = true;
  }
  state_.cursorRow = static_cast<uint8_t>(row);
  state_.cursorColumn = static_cast<uint8_t>(column);
}

void Screen::startingScroll() {
  takeStartCursor();
  if (!state_.scrollPending) return;
  state_.scrollPending = false;
  scrollRegion();
}

void Screen::scrollRegion() {
  // The rows turn by one: the top row, gone, becomes the new bottom row, blank. A listing
  // scrolls many times between two looks at the grid, and each look moves the rows once.
  int height = state_.regionBottom - state_.regionTop + 1;
  rowsTurned_ = rowsTurned_ + 1 < height ? rowsTurned_ + 1 : 0;
  changes_.scroll(1);
  Cell* bottom = gridRow(state_.regionBottom);
  std::fill(bottom, bottom + screenColumns, Cell{32, state_.fillAttribute});
}

Cell* Screen::gridRow(int row) {
  auto& cells = state_.image.cells;
  if (rowsTurned_ == 0 || row < state_.regionTop || row > state_.regionBottom)
    return cells[row - 1];
  int height = state_.regionBottom - state_.regionTop + 1;
  int place = row - state_.regionTop + rowsTurned_;  // below 2 * height
  return cells[state_.regionTop - 1 + (place < height ? place : place - height)];
}

void Screen::putTurnedRowsInOrder() const {
  // The region's rows lie one after another in the grid: the turned ones are set aside, the
  // rest move up in one move, and the turned ones go below them.
  Cell* top = &state_.image.cells[state_.regionTop - 1][0];
  auto all = static_cast<size_t>(state_.regionBottom - state_.regionTop + 1) * screenColumns;
  auto turned = static_cast<size_t>(rowsTurned_) * screenColumns;
  static_assert(std::is_trivially_copyable_v<Cell>);
  unsigned char aside[sizeof(Cell) * screenRows * screenColumns];  // not cleared first
  std::memcpy(aside, top, turned * sizeof(Cell));
  std::memmove(top, top + turned, (all - turned) * sizeof(Cell));
  std::memcpy(top + all - turned, aside, turned * sizeof(Cell));
  rowsTurned_ = 0;
}

void Screen::newline() {
  startingScroll();
  state_.cursorColumn = 1;
  if (state_.cursorRow == 25) state_.cursorRow = 24;
  if (state_.cursorRow == state_.regionBottom)
    scrollRegion();
  else
    ++state_.cursorRow;
}

void Screen::putGlyph(uint8_t c) {
  startingScroll();
  if (state_.cursorColumn > state_.width) newline();
  changes_.write(state_.cursorRow, state_.cursorColumn, state_.cursorColumn);
  gridRow(state_.cursorRow)[state_.cursorColumn - 1] = Cell{c, state_.textAttribute};
  ++state_.cursorColumn;
}

void Screen::sendRedirected(const uint8_t* bytes, size_t count) {
  WaitEnd sent = platform_.handles.writeOutput(bytes, count);
  if (isStopRequest(sent)) errors_.stopRun(runEndFor(sent));
}

void Screen::writeRedirected(uint8_t c) {
  if (c == 0) return;
  if (c == 10 || c == 13) {
    const uint8_t lineEnd[2] = {13, 10};
    sendRedirected(lineEnd, 2);
    redirectedColumn_ = 1;
    return;
  }
  sendRedirected(&c, 1);
  if (c == 11 || c == 12)
    redirectedColumn_ = 1;
  else if (c == 9)
    redirectedColumn_ = ((redirectedColumn_ - 1) / 8 + 1) * 8 + 1;
  else
    ++redirectedColumn_;
}

void Screen::writeRedirectedText(std::string_view text) {
  // Most text holds no control code at all and goes out in one piece.
  if (!isPlainText(text)) {
    writeRedirectedControls(text);
    return;
  }
  if (text.empty()) return;
  sendRedirected(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  redirectedColumn_ += static_cast<int>(text.size());
}

void Screen::writeRedirectedControls(std::string_view text) {
  while (!text.empty()) {
    size_t run = plainRun(text, redirectedControlTable);
    if (run > 0) {
      sendRedirected(reinterpret_cast<const uint8_t*>(text.data()), run);
      redirectedColumn_ += static_cast<int>(run);
      text.remove_prefix(run);
      continue;
    }
    writeRedirected(static_cast<uint8_t>(text.front()));
    text.remove_prefix(1);
  }
}

void Screen::putPlainScreenText(std::string_view text) {
  if (outputIsConsole_) {
    putScreenText(text);
    return;
  }
  if (text.empty()) return;
  sendRedirected(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  redirectedColumn_ += static_cast<int>(text.size());
}

void Screen::putPlainLine(std::string_view text) {
  if (outputIsConsole_) {
    putScreenText(text);
    newline();
    return;
  }
  if (!text.empty()) sendRedirected(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const uint8_t lineEnd[2] = {13, 10};
  sendRedirected(lineEnd, 2);
  redirectedColumn_ = 1;
}

void Screen::putScreenText(std::string_view text) {
  if (!outputIsConsole_) {
    writeRedirectedText(text);
    return;
  }
  while (!text.empty()) {
    size_t run = plainRun(text, screenControlTable);
    if (run == 0) {
      putScreenChar(static_cast<uint8_t>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    /* the run, a row's rest at a time, with the wrap between rows as putGlyph makes it */
    startingScroll();
    if (state_.cursorColumn > state_.width) newline();
    size_t room = static_cast<size_t>(state_.width - state_.cursorColumn + 1);
    size_t part = run < room ? run : room;
    changes_.write(state_.cursorRow, state_.cursorColumn,
                   state_.cursorColumn + static_cast<int>(part) - 1);
    fillCells(gridRow(state_.cursorRow) + (state_.cursorColumn - 1), text.data(), part,
              state_.textAttribute);
    state_.cursorColumn = static_cast<uint8_t>(state_.cursorColumn + part);
    text.remove_prefix(part);
  }
}

void Screen::putScreenChar(uint8_t c) {
  if (!outputIsConsole_) {
    writeRedirected(c);
    return;
  }
  startingScroll();
  bool inRegion = state_.cursorRow >= state_.regionTop && state_.cursorRow <= state_.regionBottom;
  switch (c) {
    case 7:
      bell();
      return;
    case 9:
      do putGlyph(32);
      while ((state_.cursorColumn - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      newline();
      return;
    case 11:
      state_.cursorRow = state_.regionTop;
      state_.cursorColumn = 1;
      return;
    case 12:
      for (int row = state_.regionTop; row <= state_.regionBottom; ++row) {
        std::fill(gridRow(row), gridRow(row) + screenColumns, Cell{32, state_.fillAttribute});
        changes_.write(row);
      }
      state_.cursorRow = state_.regionTop;
      state_.cursorColumn = 1;
      return;
    case 28:
      if (state_.cursorColumn < state_.width) {
        ++state_.cursorColumn;
      } else if (inRegion && state_.cursorRow != state_.regionBottom) {
        state_.cursorColumn = 1;
        ++state_.cursorRow;
      }
      return;
    case 29:
      if (state_.cursorColumn > 1) {
        --state_.cursorColumn;
      } else if (inRegion && state_.cursorRow != state_.regionTop) {
        state_.cursorColumn = state_.width;
        --state_.cursorRow;
      }
      return;
    case 30:
      if (inRegion && state_.cursorRow != state_.regionTop) --state_.cursorRow;
      return;
    case 31:
      if (inRegion && state_.cursorRow != state_.regionBottom) ++state_.cursorRow;
      return;
    default:
      putGlyph(c);
  }
}

void Screen::teletype(uint8_t c) {
  startingScroll();
  // The teletype scrolls the whole screen: the region's rows in order first.
  settleRows();
  auto& cells = state_.image.cells;
  auto lineFeed = [&] {
    if (state_.cursorRow < screenRows) {
      ++state_.cursorRow;
      return;
    }
    // The teletype scrolls the whole screen, row 25 included: the region's scroll, with the
    // last row moved up into it and a blank one below.
    changes_.scroll(1);
    changes_.write(screenRows - 1);
    changes_.write(screenRows);
    for (int row = 1; row < screenRows; ++row)
      for (int column = 0; column < screenColumns; ++column)
        cells[row - 1][column] = cells[row][column];
    for (auto& cell : cells[screenRows - 1]) cell = Cell{32, state_.fillAttribute};
  };
  switch (c) {
    case 13:
      state_.cursorColumn = 1;
      return;
    case 10:
      if (state_.cursorColumn > state_.width) state_.cursorColumn = state_.width;
      lineFeed();
      return;
    case 7:
      bell();
      return;
    default:
      if (state_.cursorColumn > state_.width) {
        state_.cursorColumn = 1;
        lineFeed();
      }
      cells[state_.cursorRow - 1][state_.cursorColumn - 1] = Cell{c, state_.textAttribute};
      changes_.write(state_.cursorRow, state_.cursorColumn, state_.cursorColumn);
      if (state_.cursorColumn < state_.width) {
        ++state_.cursorColumn;
      } else {
        // The teletype wraps at once.
        state_.cursorColumn = 1;
        lineFeed();
      }
  }
}

void Screen::clearScreen() {
  // The cleared screen starts at row 1, column 1, wherever the host cursor was.
  startCursorDue_ = false;
  state_.scrollPending = false;
  rowsTurned_ = 0;  // every row is blank: none is out of its order
  changes_.writeAll();
  for (auto& row : state_.image.cells)
    for (auto& cell : row) cell = Cell{32, state_.fillAttribute};
  state_.cursorRow = 1;
  state_.cursorColumn = 1;
  if (state_.functionKeyLine) writeFunctionKeyLine();
}

void Screen::setForeground(int16_t colour) {
  if (!isForegroundColour(colour)) errors_.raiseError(ErrorNumber::illegalFunctionCall);
  startingScroll();
  state_.foreground = static_cast<uint8_t>(colour);
  state_.textAttribute =
      static_cast<uint8_t>((colour >= 16 ? 128 : 0) + 16 * (state_.background % 8) + colour % 16);
  state_.fillAttribute = state_.textAttribute;
}

void Screen::locate(int16_t row, int16_t column) {
  if (row < 1 || row > screenRows || column < 1 || column > screenColumns ||
      (row == screenRows && state_.functionKeyLine))
    errors_.raiseError(ErrorNumber::illegalFunctionCall);
  startingScroll();
  state_.cursorRow = static_cast<uint8_t>(row);
  state_.cursorColumn = static_cast<uint8_t>(column);
}

void Screen::bell() {
  platform_.terminal.bell();
}

int Screen::outputColumn() {
  takeStartCursor();
  return outputIsConsole_ ? state_.cursorColumn : redirectedColumn_;
}

void Screen::present() {
  // While input streams in, the terminal only notes the change and asks for the image when it
  // draws it.
  // A frame held back leaves the changes with the screen, which hands them over with the image.
  if (platform_.terminal.presentLater()) return;
  platform_.terminal.present(readyImage(), changes_);
  changes_ = ScreenChanges{};
}

const ScreenImage& Screen::readyImage() {
  takeStartCursor();
  settleRows();
  ScreenImage& image = state_.image;
  image.cursorRow = state_.cursorRow;
  image.cursorColumn = state_.cursorColumn;
  image.cursor = state_.cursorVisible ? state_.cursorShape : CursorShape::hidden;
  return image;
}

void Screen::writeFunctionKeyLine() {
  changes_.write(screenRows);
  auto& row = state_.image.cells[screenRows - 1];
  for (auto& cell : row) cell = Cell{32, state_.textAttribute};
  for (int key = 1; key <= 10; ++key) {
    int column = (key - 1) * 8;
    if (key < 10) {
      row[column].code = static_cast<uint8_t>('0' + key);
    } else {
      row[column].code = '1';
      row[column + 1].code = '0';
    }
  }
}

void Screen::setFunctionKeyLine(bool on) {
  state_.functionKeyLine = on;
  if (on) {
    writeFunctionKeyLine();
  } else {
    changes_.write(screenRows);
    for (auto& cell : state_.image.cells[screenRows - 1]) cell = Cell{32, state_.fillAttribute};
  }
}

std::string Screen::pollKey() {
  if (!inputIsConsole_) {
    ByteWait read = platform_.handles.readInputByte();
    if (read.end != WaitEnd::ready) errors_.stopRun(runEndFor(read.end));
    return std::string(1, static_cast<char>(read.byte));
  }
  present();
  for (;;) {
    KeyWait waiting = platform_.keyboard.peekKey();
    if (isStopRequest(waiting.end)) errors_.stopRun(runEndFor(waiting.end));
    if (waiting.end != WaitEnd::ready) return {};
    KeyWait taken = platform_.keyboard.readKey();
    if (isStopRequest(taken.end)) errors_.stopRun(runEndFor(taken.end));
    KeyWord key = taken.key;
    // The separate cursor block of an enhanced keyboard marks its keys with E0h, not 0.
    bool withoutCharacter =
        key.character == 0 || (key.character == 0xE0 && key.scan != ScanCode::none);
    if (!withoutCharacter && key.character != 253)
      return std::string(1, static_cast<char>(key.character));
    if (withoutCharacter && key.scan != ScanCode::none && isPolledScanCode(key.scan))
      return std::string{'\0', static_cast<char>(key.scan)};
    // Keys outside the table are consumed and give nothing.
  }
}

KeyWait Screen::waitKeyWord() {
  present();
  return platform_.keyboard.readKey();
}

KeyWait Screen::peekKeyWord() {
  return platform_.keyboard.peekTypedAhead();
}

ByteWait Screen::readInputByte() {
  return platform_.handles.readInputByte();
}

size_t Screen::readInputSpan(uint8_t* into, size_t most) {
  return platform_.handles.readInputSpan(into, most);
}

void Screen::cursorBack() {
  takeStartCursor();
  if (state_.cursorColumn > 1) {
    --state_.cursorColumn;
  } else if (state_.cursorRow > 1) {
    --state_.cursorRow;
    state_.cursorColumn = state_.width;
  }
}

void Screen::showCursor(CursorShape shape) {
  state_.cursorShape = shape;
  state_.cursorVisible = true;
}

void Screen::hideCursor() {
  state_.cursorVisible = false;
}

}  // namespace tw
