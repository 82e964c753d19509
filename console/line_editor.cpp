#include "console/line_editor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "console/key_bindings.h"

namespace tw {

namespace {

// The editor's dispatch, built from the key bindings: an action for every control character
// and for every scan code, and what each action leaves of insert mode.
struct Dispatch {
  std::array<EditKey, 32> control{};       // control characters 0..31
  std::array<EditKey, 256> scan{};         // key words without a character, by scan code
  std::array<bool, 256> endsInsertMode{};  // by action
  bool boundTwice = false;                 // a key word reaches two rows
};

constexpr Dispatch dispatch = [] {
  Dispatch d;
  // A control character without a row is typed into the line; byte 0 reaches the editor only
  // as a key word without a character.
  d.control.fill(EditKey::ordinary);
  d.scan.fill(EditKey::ignored);
  std::array<bool, 32> controlBound{};
  std::array<bool, 256> scanBound{};
  for (const KeyBinding& binding : keyBindings) {
    d.endsInsertMode[static_cast<uint8_t>(binding.action)] = binding.endsInsertMode;
    for (char c : binding.characters) {
      auto code = static_cast<uint8_t>(c);
      if (code >= 32 || controlBound[code]) d.boundTwice = true;
      if (code >= 32) continue;
      controlBound[code] = true;
      d.control[code] = binding.action;
    }
    for (ScanRange range : binding.scans)
      for (int s = static_cast<int>(range.first); s <= static_cast<int>(range.last); ++s) {
        if (scanBound[s]) d.boundTwice = true;
        scanBound[s] = true;
        d.scan[s] = binding.action;
      }
  }
  return d;
}();
static_assert(!dispatch.boundTwice, "a key is bound twice, or a row names a printable character");

// Maps a key word from the keyboard to its action.
constexpr EditKey classify(KeyWord key) {
  // The separate cursor block of an enhanced keyboard marks its keys with E0h.
  bool withoutCharacter =
      key.character == 0 || (key.character == 0xE0 && key.scan != ScanCode::none);
  if (withoutCharacter) return dispatch.scan[static_cast<uint8_t>(key.scan)];
  if (key.character < 32) return dispatch.control[key.character];
  if (key.character == 253) return EditKey::ignored;
  return EditKey::ordinary;
}

// Whether a character byte on its own, as redirected input brings it, is typed into the line.
constexpr std::array<bool, 256> typedCharacter = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = classify(KeyWord{static_cast<uint8_t>(c), ScanCode::none}) == EditKey::ordinary;
  return table;
}();

bool isWordCharacter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

LineEditor::LineEditor(Screen& screen) : screen_(screen) {}

void LineEditor::start(bool echo) {
  // An empty line; the bytes behind the end of a line are never read, so they stay as they are.
  line_.text[0] = 0;
  line_.cursor = 0;
  line_.length = 0;
  line_.insertMode = false;
  line_.pendingCount = 0;
  echo_ = echo;
  screenIndex_ = 0;
  screen_.hideCursor();
  // A prompt that ended in the last column leaves the line to start on the next row.
  if (echo_ && screen_.cursorBeyondWidth()) {
    screen_.putGlyph(' ');
    screen_.cursorBack();
  }
}

std::string_view LineEditor::text() const {
  return {reinterpret_cast<const char*>(line_.text), static_cast<size_t>(line_.length)};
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
  if (!echo_ || !screen_.cursorBeyondWidth()) return;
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
    if (b.length + count > maxLineLength) {
      screen_.bell();
      return;
    }
    std::memmove(b.text + start + count, b.text + start, b.length - start);
    b.length += count;
  } else {
    int grown = std::max(0, start + count - b.length);
    if (b.length + grown > maxLineLength) {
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
  if (line_.pendingCount == pendingGroup) flushPending();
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
    if (!typedCharacter[characters[i]]) return i;
    addPending(characters[i]);
  }
  return count;
}

bool LineEditor::acceptTypedLine(const uint8_t* characters, size_t count) {
  LineBuffer& b = line_;
  // An empty line takes up to a full line of ordinary characters whole, in either mode, and
  // without echo the groups they would come in leave nothing behind.
  if (echo_ || b.length != 0 || b.pendingCount != 0 || count > static_cast<size_t>(maxLineLength))
    return false;
  for (size_t i = 0; i < count; ++i)
    if (!typedCharacter[characters[i]]) return false;
  std::memcpy(b.text, characters, count);
  b.length = static_cast<int>(count);
  b.text[b.length] = 0;
  // What Enter does: the cursor to the end, which without echo has no cell to pass.
  b.cursor = b.length;
  screenIndex_ = b.length;
  b.insertMode = false;
  return true;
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
    case EditKey::enter:
      moveCursor(b.length);
      b.insertMode = false;
      return EditStep::done;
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
  if (dispatch.endsInsertMode[static_cast<uint8_t>(key)]) b.insertMode = false;
  return EditStep::more;
}

}  // namespace tw
