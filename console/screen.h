// The PC text screen: a 25x80 cell grid with cursor, pending wrap and a scrolling region of rows
// 1 to 24, the redirected-output byte stream, and the key poll.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/errors.h"
#include "platform/platform.h"

namespace tw {

struct ScreenState {
  uint8_t cursorRow = 1;                             // 1..25
  uint8_t cursorColumn = 1;                          // 1..81; 81 is a pending wrap
  uint8_t rows = 25;                                 // rows of the grid
  uint8_t width = 80;                                // columns of the grid
  uint8_t regionTop = 1;                             // first row that scrolls
  uint8_t regionBottom = scrollingRows;              // last row that scrolls; row 25 never does
  uint8_t foreground = 7;                            // last colour set, 0..31
  uint8_t background = 0;                            // never changed
  uint8_t textAttribute = 7;                         // given to every character written
  uint8_t fillAttribute = 7;                         // given to blanks of clearing and scrolling
  bool cursorVisible = false;                        // shown only while a line is typed
  CursorShape cursorShape = CursorShape::underline;  // shape while visible
  bool functionKeyLine = false;                      // row 25 shows the function-key labels
  bool scrollPending = false;                        // started with the host cursor on row 25
  ScreenImage image;  // the cells; cursor fields are filled in at a flush
};

// Whether `colour` is a foreground setForeground takes: 0 to 15, and 16 to 31 for the same
// colours blinking.
constexpr bool isForegroundColour(int16_t colour) {
  return colour >= 0 && colour <= 31;
}

class Screen {
 public:
  Screen(Platform& platform, Errors& errors);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The state, with the cursor where the host had it at start until something moves it.
  const ScreenState& state() {
    takeStartCursor();
    settleRows();
    return state_;
  }
  // The state as it stands, for a look from where nothing may change.
  const ScreenState& state() const {
    settleRows();
    return state_;
  }
  // Whether the cursor stands just beyond the last column, where the next glyph wraps; asked
  // at every line and key, so the grid is not put in order for it.
  bool cursorBeyondWidth() {
    takeStartCursor();
    return state_.cursorColumn > state_.width;
  }
  // One cell of the grid (1-based), for filling the grid directly without moving the cursor.
  Cell& cell(int row, int column) {
    settleRows();
    changes_.write(row, column, column);
    return state_.image.cells[row - 1][column - 1];
  }

  // Whether standard input / output are the console, fixed at start.
  bool inputIsConsole() const { return inputIsConsole_; }
  bool outputIsConsole() const { return outputIsConsole_; }

  // One character code at the cursor, with the control codes, wrap and scroll. With standard
  // output redirected the character goes to standard output instead.
  void putScreenChar(uint8_t c);
  // The characters of `text` in order, exactly as putScreenChar writes each; runs of plain
  // glyphs go into a row, or out to redirected standard output, in one step.
  void putScreenText(std::string_view text);
  // The same for text known to hold no byte below 32, which is never a control code: on
  // redirected output it goes out as it is, unread.
  void putPlainScreenText(std::string_view text);
  // Text known to hold no byte below 32 and the line end after it, as putPlainScreenText and
  // putScreenChar(13) write them.
  void putPlainLine(std::string_view text);
  // A glyph into the cells whatever the code (the line editor's echo); never redirected.
  void putGlyph(uint8_t c);
  // The newline step on the cells: column 1, next row or a scroll of the region.
  void newline();
  // A character the way the PC teletype writes it to the cells: CR to column 1, LF one row down
  // (scrolling the whole screen at the bottom), BEL sounds, everything else a glyph with an
  // immediate wrap at column 80. Used for reports and for what a child program prints.
  void teletype(uint8_t c);

  void clearScreen();
  void setForeground(int16_t colour);
  void locate(int16_t row, int16_t column);
  void bell();

  // The column counter of the redirected byte stream (1-based), or cursorColumn.
  int outputColumn();

  // Sends the grid to the host display (a flush point).
  void present();

  // Function-key line of row 25 (Ctrl+T).
  void setFunctionKeyLine(bool on);

  // One cell back for the line editor's echo: from column 1 to the last column of the row above.
  void cursorBack();
  // The cursor is shown in `shape` at the next flush point (while a line is typed), or hidden.
  void showCursor(CursorShape shape);
  void hideCursor();

  // The key poll: empty, one character byte, or 0 and a scan code. A stop request, or the end
  // of redirected input, ends the run from here.
  std::string pollKey();
  // The next key word for the line editor, waiting for it or for a stop request (console input
  // only); the line editor decides what a stop request does to its line.
  KeyWait waitKeyWord();
  // The key word typed ahead and waiting in the keyboard buffer, without taking it: ready,
  // nothing or a stop request.
  KeyWait peekKeyWord();
  // One byte of redirected standard input, its end, or a stop request.
  ByteWait readInputByte();
  // Printable bytes of redirected standard input that are at hand (see StandardHandles).
  size_t readInputSpan(uint8_t* into, size_t most);

 private:
  // Takes the host's cursor at start as the cursor, the first time the cursor matters; a
  // screen cleared first never needs it, so the host need not wait for it before the title.
  void takeStartCursor();
  // The grid in order, with the cursor filled in: the image the terminal is given.
  const ScreenImage& readyImage();
  void startingScroll();
  void scrollRegion();
  // Row `row` (1-based) of the grid where it lies while the region's rows are turned.
  Cell* gridRow(int row);
  // Puts the region's rows back in their order in the grid, as the image shows them.
  void settleRows() const {
    if (rowsTurned_ != 0) putTurnedRowsInOrder();
  }
  void putTurnedRowsInOrder() const;
  void writeFunctionKeyLine();
  void writeRedirected(uint8_t c);
  // Bytes to redirected standard output; a stop request answered there ends the run.
  void sendRedirected(const uint8_t* bytes, size_t count);
  void writeRedirectedText(std::string_view text);
  // The same for text with control codes in it: plain runs in one piece, the codes one by one.
  void writeRedirectedControls(std::string_view text);

  Platform& platform_;
  Errors& errors_;
  // Mutable: putting the turned rows back in order changes nothing the state shows.
  mutable ScreenState state_;
  // A scroll of the region turns its rows instead of moving them: the grid's region row
  // (r + rowsTurned_) % height holds region row r, until the grid is looked at as a whole
  // (the image presented, the state read), which puts them back in order in one move.
  mutable int rowsTurned_ = 0;
  // What changed since the host was last given the image; the host has been given none yet.
  ScreenChanges changes_ = ScreenChanges::everything();
  bool inputIsConsole_;
  bool outputIsConsole_;
  int redirectedColumn_ = 1;    // column counter of the redirected byte stream
  bool startCursorDue_ = true;  // the cursor is still to be taken from the host's at start
};

// Whether a key word belongs to the key poll's table of keys without a character.
bool isPolledScanCode(ScanCode scan);

}  // namespace tw
