#include "console/line_editor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace tw {

// What one key does in the line editor.
enum class EditKey : uint8_t {
  ordinary,         // a character for the line
  enter,            // accept the line
  eraseLine,        // Esc, Ctrl+U
  eraseToEnd,       // Ctrl+End, Ctrl+E
  home,             // Home, Ctrl+K
  end,              // End, Ctrl+N
  left,             // Left, Ctrl+]
  right,            // Right, Ctrl+\ (adds a blank at the end)
  wordLeft,         // Ctrl+Left, Ctrl+B
  wordRight,        // Ctrl+Right, Ctrl+F
  breakKey,         // Ctrl+C, key word 0
  nothing,          // Ctrl+J: no action, but insert mode goes off
  backspace,        // Backspace, Ctrl+H
  deleteChar,       // Del
  tab,              // Tab, Ctrl+I
  toggleInsert,     // Ins, Ctrl+R
  functionKeyLine,  // Ctrl+T
  beep,             // keys without a function
  ignored,          // changes nothing at all
};

namespace {

// Control bytes 0..31 as typed characters.
constexpr std::array<EditKey, 32> controlTable = {
    EditKey::ignored,          // 0: only reaches here from redirected input
    EditKey::ordinary,         // 1 Ctrl+A
    EditKey::wordLeft,         // 2 Ctrl+B
    EditKey::breakKey,         // 3 Ctrl+C
    EditKey::ordinary,         // 4 Ctrl+D
    EditKey::eraseToEnd,       // 5 Ctrl+E
    EditKey::wordRight,        // 6 Ctrl+F
    EditKey::beep,             // 7 Ctrl+G
    EditKey::backspace,        // 8 Backspace, Ctrl+H
    EditKey::tab,              // 9 Tab, Ctrl+I
    EditKey::nothing,          // 10 Ctrl+J
    EditKey::home,             // 11 Ctrl+K
    EditKey::beep,             // 12 Ctrl+L
    EditKey::enter,            // 13 Enter, Ctrl+M
    EditKey::end,              // 14 Ctrl+N
    EditKey::ordinary,         // 15 Ctrl+O
    EditKey::ordinary,         // 16 Ctrl+P
    EditKey::ordinary,         // 17 Ctrl+Q
    EditKey::toggleInsert,     // 18 Ctrl+R
    EditKey::ordinary,         // 19 Ctrl+S
    EditKey::functionKeyLine,  // 20 Ctrl+T
    EditKey::eraseLine,        // 21 Ctrl+U
    EditKey::ordinary,         // 22 Ctrl+V
    EditKey::ordinary,         // 23 Ctrl+W
    EditKey::ordinary,         // 24 Ctrl+X
    EditKey::ordinary,         // 25 Ctrl+Y
    EditKey::ordinary,         // 26 Ctrl+Z
    EditKey::eraseLine,        // 27 Esc
    EditKey::right,            // 28 Ctrl+backslash
    EditKey::left,             // 29 Ctrl+]
    EditKey::beep,             // 30 Ctrl+6
    EditKey::beep,             // 31 Ctrl+-
};

// Keys without a character, by scan code; whatever is not named here is ignored.
constexpr std::array<EditKey, 256> scanTable = [] {
  std::array<EditKey, 256> table{};
  table.fill(EditKey::ignored);
  using enum ScanCode;
  auto mark = [&table](ScanCode from, ScanCode to, EditKey key) {
    for (int s = static_cast<int>(from); s <= static_cast<int>(to); ++s) table[s] = key;
  };
  auto set = [&mark](ScanCode scan, EditKey key) { mark(scan, scan, key); };
  set(home, EditKey::home);
  set(end, EditKey::end);
  set(left, EditKey::left);
  set(right, EditKey::right);
  set(ctrlLeft, EditKey::wordLeft);
  set(ctrlRight, EditKey::wordRight);
  set(ctrlEnd, EditKey::eraseToEnd);
  set(insert, EditKey::toggleInsert);
  set(del, EditKey::deleteChar);
  // Up, Down, PgUp, PgDn, Ctrl+Home, Ctrl+PgDn, Ctrl+PgUp, Shift+Tab, Ctrl+PrtSc, Ctrl+2.
  for (ScanCode scan :
       {up, down, pageUp, pageDown, ctrlHome, ctrlPageDown, ctrlPageUp, tab, ctrlPrintScreen, two})
    set(scan, EditKey::beep);
  mark(q, p, EditKey::beep);              // Alt+Q..Alt+P
  mark(a, l, EditKey::beep);              // Alt+A..Alt+L
  mark(z, m, EditKey::beep);              // Alt+Z..Alt+M
  mark(alt1, altEquals, EditKey::beep);   // Alt+1..Alt+0, Alt+-, Alt+=
  mark(shiftF1, altF10, EditKey::beep);   // Shift, Ctrl, Alt with F1..F10
  mark(shiftF11, altF12, EditKey::beep);  // Shift, Ctrl, Alt with F11, F12
  // F1..F10, F11, F12 carry no text and stay ignored.
  return table;
}();

// Maps a key word from the keyboard to its action.
EditKey classify(KeyWord key) {
  // The separate cursor block of an enhanced keyboard marks its keys with E0h.
  bool withoutCharacter =
      key.character == 0 || (key.character == 0xE0 && key.scan != ScanCode::none);
  if (withoutCharacter)
    return key.scan == ScanCode::none ? EditKey::breakKey
                                      : scanTable[static_cast<uint8_t>(key.scan)];
  if (key.character < 32) return controlTable[key.character];
  if (key.character == 253) return EditKey::ignored;
  return EditKey::ordinary;
}

bool isWordCharacter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

LineEditor::LineEditor(Screen& screen) : screen_(screen) {}

void LineEditor::start(bool echo) {
  line_ = LineBuffer{};
  echo_ = echo;
  screenIndex_ = 0;
  screen_.hideCursor();
  // A prompt that ended in the last column leaves the line to start on the next row.
  if (echo_ && screen_.state().cursorColumn > screen_.state().width) {
    screen_.putGlyph(' ');
    screen_.cursorBack();
  }
}

std::string LineEditor::text() const {
  return std::string(reinterpret_cast<const char*>(line_.text), line_.length);
}

uint8_t LineEditor::cellByte(int index) const {
  return index < line_.length ? line_.text[index] : uint8_t{' '};
}

// Moves the screen cursor to the cell of line index `target`; forward by writing the cells
// again (which costs nothing on the display when they are unchanged), back cell by cell.
void LineEditor::moveEcho(int target) {
  if (!echo_) {
    screenIndex_ = target;
    return;
  }
  while (screenIndex_ > target) {
    screen_.cursorBack();
    --screenIndex_;
  }
  while (screenIndex_ < target) screen_.putGlyph(cellByte(screenIndex_++));
}

// A cursor left just beyond the last column goes to column 1 of the next row, so that it
// always stands on the cell where the next character appears.
void LineEditor::settleEcho() {
  if (!echo_ || screen_.state().cursorColumn <= screen_.state().width) return;
  screen_.putGlyph(cellByte(screenIndex_));
  screen_.cursorBack();
}

// Redraws from the first changed position to the end of the line, blanks the cells the line
// no longer covers, and puts the screen cursor back on the cursor index.
void LineEditor::redraw(int firstChanged, int oldLength) {
  if (echo_) {
    moveEcho(firstChanged);
    int covered = std::max(line_.length, oldLength);
    while (screenIndex_ < covered) screen_.putGlyph(cellByte(screenIndex_++));
  }
  moveEcho(line_.cursor);
  settleEcho();
}

// Puts the characters into the line at the cursor, or refuses them all with one bell.
void LineEditor::insertCharacters(const uint8_t* characters, int count) {
  if (count == 0) return;
  LineBuffer& b = line_;
  int oldLength = b.length;
  int start = b.cursor;
  if (b.insertMode) {
    if (b.length + count > 255) {
      screen_.bell();
      return;
    }
    std::memmove(b.text + start + count, b.text + start, b.length - start);
    b.length += count;
  } else {
    int grown = std::max(0, start + count - b.length);
    if (b.length + grown > 255) {
      screen_.bell();
      return;
    }
    b.length += grown;
  }
  std::memcpy(b.text + start, characters, count);
  b.text[b.length] = 0;
  b.cursor = start + count;
  redraw(start, oldLength);
}

void LineEditor::flushPending() {
  int count = std::exchange(line_.pendingCount, 0);
  insertCharacters(line_.pending, count);
}

void LineEditor::addPending(uint8_t c) {
  if (line_.pendingCount == 16) flushPending();
  line_.pending[line_.pendingCount++] = c;
}

// Blanks put in as if typed (Tab, Right at the end of the line).
void LineEditor::typeBlanks(int count) {
  uint8_t blanks[8];
  std::memset(blanks, ' ', sizeof blanks);
  insertCharacters(blanks, count);
}

// Removes `count` characters at `index` and redraws from there.
void LineEditor::removeCharacters(int index, int count) {
  LineBuffer& b = line_;
  int oldLength = b.length;
  std::memmove(b.text + index, b.text + index + count, b.length - index - count);
  b.length -= count;
  b.text[b.length] = 0;
  redraw(index, oldLength);
}

void LineEditor::moveCursor(int index) {
  line_.cursor = index;
  moveEcho(index);
  settleEcho();
}

void LineEditor::moveToEnd() {
  flushPending();
  moveCursor(line_.length);
}

size_t LineEditor::feedText(const uint8_t* characters, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (classify(KeyWord{characters[i], ScanCode::none}) != EditKey::ordinary) return i;
    addPending(characters[i]);
  }
  return count;
}

EditStep LineEditor::feed(KeyWord keyWord) {
  LineBuffer& b = line_;
  EditKey key = classify(keyWord);
  if (key == EditKey::ordinary) {
    addPending(keyWord.character);
    return EditStep::more;
  }
  if (key == EditKey::ignored) return EditStep::more;
  flushPending();

  switch (key) {
    case EditKey::enter: {
      moveCursor(b.length);
      // With standard output elsewhere, the accepted line is what it receives.
      if (!screen_.outputIsConsole())
        screen_.putScreenText(
            std::string_view(reinterpret_cast<const char*>(b.text), static_cast<size_t>(b.length)));
      b.insertMode = false;
      return EditStep::done;
    }
    case EditKey::eraseLine: {
      int oldLength = b.length;
      b.length = 0;
      b.cursor = 0;
      b.text[0] = 0;
      redraw(0, oldLength);
      break;
    }
    case EditKey::eraseToEnd: {
      int oldLength = b.length;
      b.length = b.cursor;
      b.text[b.length] = 0;
      redraw(b.cursor, oldLength);
      break;
    }
    case EditKey::home:
      moveCursor(0);
      break;
    case EditKey::end:
      moveCursor(b.length);
      break;
    case EditKey::left:
      if (b.cursor > 0) moveCursor(b.cursor - 1);
      break;
    case EditKey::right:
      if (b.cursor < b.length)
        moveCursor(b.cursor + 1);
      else
        typeBlanks(1);
      break;
    case EditKey::wordLeft: {
      int i = b.cursor;
      while (i > 0 && !isWordCharacter(b.text[i - 1])) --i;
      while (i > 0 && isWordCharacter(b.text[i - 1])) --i;
      moveCursor(i);
      break;
    }
    case EditKey::wordRight: {
      int i = b.cursor;
      while (i < b.length && isWordCharacter(b.text[i])) ++i;
      while (i < b.length && !isWordCharacter(b.text[i])) ++i;
      moveCursor(i);
      break;
    }
    case EditKey::breakKey:
      moveCursor(b.length);
      return EditStep::breakStop;
    case EditKey::nothing:
      break;
    case EditKey::backspace:
      if (b.cursor > 0) {
        --b.cursor;
        removeCharacters(b.cursor, 1);
      } else if (b.length > 0) {
        removeCharacters(0, 1);
      }
      break;
    case EditKey::deleteChar:
      if (b.cursor < b.length) removeCharacters(b.cursor, 1);
      break;
    case EditKey::tab:
      typeBlanks(8 - b.cursor % 8);
      break;
    case EditKey::toggleInsert:
      b.insertMode = !b.insertMode;
      break;
    case EditKey::functionKeyLine:
      screen_.setFunctionKeyLine(!screen_.state().functionKeyLine);
      break;
    case EditKey::beep:
      screen_.bell();
      break;
    case EditKey::ordinary:
    case EditKey::ignored:
      break;
  }
  // The movement and erasing keys end insert mode; the others leave it as it was.
  switch (key) {
    case EditKey::backspace:
    case EditKey::deleteChar:
    case EditKey::tab:
    case EditKey::toggleInsert:
    case EditKey::functionKeyLine:
    case EditKey::beep:
      break;
    default:
      b.insertMode = false;
  }
  return EditStep::more;
}

}  // namespace tw
