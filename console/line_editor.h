// The line editor as a step machine: started once per line and fed one key word at a time, as
// linenoise's editor is. Its whole state, the echo on the screen included, lives in its record,
// so a test or a fuzzer drives it without a keyboard.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen.h"
#include "errors/errors.h"
#include "platform/platform.h"

namespace tw {

// The most characters a line holds.
inline constexpr int maxLineLength = 255;
// The most typed characters held back before they go into the line together.
inline constexpr int pendingGroup = 16;

// The line buffer of the editor.
struct LineBuffer {
  uint8_t text[maxLineLength + 1] = {};  // up to maxLineLength bytes and a zero
  int cursor = 0;                        // 0..length: where the next character goes
  int length = 0;                        // 0..maxLineLength
  bool insertMode = false;               // off (overwrite) at the start of every line
  uint8_t pending[pendingGroup] = {};    // typed characters not yet put into the line
  int pendingCount = 0;                  // 0..pendingGroup
};

// What one key word did to the line.
enum class EditStep {
  more,       // the line goes on
  done,       // Enter accepted it
  breakStop,  // Ctrl+C (or the key word 0): the break; the cursor stands after the text
};

class LineEditor {
 public:
  explicit LineEditor(Screen& screen);

  // Starts a new, empty line at the screen's cursor. `echo` shows it on the screen as it is typed.
  void start(bool echo);
  // Takes one key word and says what it did to the line.
  EditStep feed(KeyWord key);
  // Takes the characters of `characters` that feed would take as ordinary typed characters, as
  // the key words of them would be taken, up to the first that is not; gives how many it took.
  size_t feedText(const uint8_t* characters, size_t count);
  // Takes a whole line typed onto an empty one without echo: `count` characters and then Enter,
  // with the line and its state just as feeding them key by key leaves them, and says so; or
  // takes nothing and says false where that could differ (the echo on the screen, a line not
  // empty, a character that is not an ordinary one, more than a line holds). Kept for speed: about
  // 150 instructions fewer a transaction of a redirected run (bench_session.py).
  bool acceptTypedLine(const uint8_t* characters, size_t count);
  // Puts the characters typed ahead into the line and shows them; the caller does it once the
  // keyboard is quiet, so a burst of typing is drawn once.
  void flushPending();
  bool hasPending() const { return line_.pendingCount > 0; }
  // Puts what is pending into the line and the screen cursor after its last character (the end
  // of redirected input, a break from outside).
  void moveToEnd();

  // The line typed so far (the accepted line once feed said done), until the next change.
  std::string_view text() const;
  const LineBuffer& buffer() const { return line_; }

 private:
  uint8_t cellByte(int index) const;
  void moveEcho(int target);
  void settleEcho();
  void redraw(int firstChanged, int oldLength);
  void insertCharacters(const uint8_t* characters, int count);
  void addPending(uint8_t c);
  void typeBlanks(int count);
  void removeCharacters(int index, int count);
  void moveCursor(int index);

  Screen& screen_;
  LineBuffer line_;      // the one line buffer
  bool echo_ = true;     // the line being edited is shown on the screen
  int screenIndex_ = 0;  // the line index whose cell the screen cursor is on
};

}  // namespace tw
