// The frame difference: exact bytes for small changes, the colour and glyph tables, clipping,
// and random frame sequences replayed on a small model of a terminal; the terminal's own scroll,
// first frames and small terminals replayed on libvterm, a real terminal emulator.
#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_input.h"
#include "tests/support/emulated_terminal.h"

namespace tw {
namespace {

// A blank image with the cursor at 1,1, hidden.
ScreenImage blankImage() {
  return ScreenImage{};
}

// A state in which the terminal is known to show `image` exactly.
FrameState shownState(const ScreenImage& image, const TerminalGeometry& geometry = {}) {
  return newFrame(FrameState{}, image, geometry).state;
}

void putText(ScreenImage& image, int row, int column, std::string_view text, uint8_t attribute) {
  for (char c : text) {
    image.cells[row - 1][column - 1] = Cell{static_cast<uint8_t>(c), attribute};
    ++column;
  }
}

// Just enough of an xterm to replay what newFrame sends: cursor moves (backspace and back along
// the row too), SGR colours, clear,
// cursor shape and visibility, UTF-8 glyphs with a pending wrap at the last column. It notes
// every escape that changes nothing and every byte it does not understand.
class ModelTerminal {
 public:
  struct Pen {
    int foreground = -1;  // SGR code 30..37/90..97, -1 default
    int background = -1;  // SGR code 40..47, -1 default
    bool blink = false;
    bool operator==(const Pen&) const = default;
  };
  struct ModelCell {
    char32_t character = ' ';
    Pen pen;
  };

  ModelTerminal(int rows, int columns) : rows_(rows), columns_(columns), cells_(rows * columns) {}

  void feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      unsigned char b = bytes[i];
      if (b == 0x1b) {
        i = escape(bytes, i + 1);
      } else if (b == '\r') {
        if (column_ == 1 && !pending_) ++uselessEscapes;
        column_ = 1;
        pending_ = false;
        ++i;
      } else if (b == '\b') {
        if (column_ == 1 || pending_) ++uselessEscapes;  // nothing to go back to, or unsafe
        column_ = std::max(column_ - 1, 1);
        ++i;
      } else if (b == '\n') {
        if (row_ == rows_) ++scrolls;
        row_ = std::min(row_ + 1, rows_);
        pending_ = false;
        ++i;
      } else {
        i = glyph(bytes, i);
      }
    }
  }

  const ModelCell& at(int row, int column) const {
    return cells_[(row - 1) * columns_ + (column - 1)];
  }
  int row() const { return row_; }
  int column() const { return column_; }

  // Makes the settings unknown, as they are to a sender that forgot what it sent.
  void forgetSettings() {
    visible.reset();
    shape = -1;
  }

  std::optional<bool> visible = true;
  int shape = 0;           // the last CSI n SP q
  int uselessEscapes = 0;  // moves and colour changes that changed nothing
  int unknownBytes = 0;
  int scrolls = 0;
  int wraps = 0;

 private:
  size_t escape(const std::string& bytes, size_t i) {
    if (i >= bytes.size() || bytes[i] != '[') {
      ++unknownBytes;
      return i;
    }
    ++i;
    std::string parameters;
    while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) parameters += bytes[i++];
    if (i >= bytes.size()) {
      ++unknownBytes;
      return i;
    }
    char final = bytes[i++];
    std::vector<int> numbers;
    bool question = !parameters.empty() && parameters[0] == '?';
    std::string digits = question ? parameters.substr(1) : parameters;
    bool space = !digits.empty() && digits.back() == ' ';
    if (space) digits.pop_back();
    if (!digits.empty()) {
      size_t start = 0;
      while (true) {
        size_t semicolon = digits.find(';', start);
        std::string part = digits.substr(start, semicolon - start);
        numbers.push_back(part.empty() ? 0 : std::stoi(part));
        if (semicolon == std::string::npos) break;
        start = semicolon + 1;
      }
    }
    auto number = [&](size_t k, int otherwise) {
      return k < numbers.size() && numbers[k] != 0 ? numbers[k] : otherwise;
    };
    if (final == 'H' && !question) {
      int row = number(0, 1), column = number(1, 1);
      // The first move after a clear is fine: the sender could not know where the cursor was.
      if (row == row_ && column == column_ && !pending_ && !justCleared_) ++uselessEscapes;
      justCleared_ = false;
      row_ = std::min(row, rows_);
      column_ = std::min(column, columns_);
      pending_ = false;
    } else if (final == 'C' && !question) {
      column_ = std::min(column_ + number(0, 1), columns_);
      pending_ = false;
    } else if (final == 'D' && !question) {
      if (pending_) ++uselessEscapes;  // from a pending wrap, terminals differ
      column_ = std::max(column_ - number(0, 1), 1);
    } else if (final == 'J' && numbers == std::vector<int>{2}) {
      for (auto& cell : cells_) cell = ModelCell{' ', pen_};
      justCleared_ = true;
    } else if (final == 'm') {
      Pen before = pen_;
      if (numbers.empty()) numbers.push_back(0);
      for (int n : numbers) {
        if (n == 0) {
          pen_ = Pen{};
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
          pen_.foreground = n;
        } else if (n >= 40 && n <= 47) {
          pen_.background = n;
        } else if (n == 5 || n == 25) {
          pen_.blink = n == 5;
        } else {
          ++unknownBytes;
        }
      }
      if (pen_ == before && numbers != std::vector<int>{0}) ++uselessEscapes;
    } else if (final == 'q' && space) {
      if (number(0, 0) == shape) ++uselessEscapes;
      shape = number(0, 0);
    } else if ((final == 'h' || final == 'l') && question && numbers == std::vector<int>{25}) {
      if (visible == (final == 'h')) ++uselessEscapes;
      visible = final == 'h';
    } else {
      ++unknownBytes;
    }
    return i;
  }

  size_t glyph(const std::string& bytes, size_t i) {
    unsigned char b = bytes[i];
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
    if (b < 0x20) ++unknownBytes;
    if (pending_) {
      ++wraps;
      column_ = 1;
      row_ = std::min(row_ + 1, rows_);
      pending_ = false;
    }
    cells_[(row_ - 1) * columns_ + (column_ - 1)] = ModelCell{c, pen_};
    if (column_ == columns_) {
      pending_ = true;
    } else {
      ++column_;
    }
    return i + length;
  }

  int rows_, columns_;
  std::vector<ModelCell> cells_;
  int row_ = 1, column_ = 1;
  bool pending_ = false;
  bool justCleared_ = false;
  Pen pen_;
};

// The pen a PC attribute should give.
ModelTerminal::Pen penOf(uint8_t attribute) {
  static const int foregrounds[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                      90, 94, 92, 96, 91, 95, 93, 97};
  static const int backgrounds[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  return {foregrounds[attribute & 15], backgrounds[(attribute >> 4) & 7], (attribute & 0x80) != 0};
}

// The PC's glyphs, 32 codes a row: the pictures of the control codes 1..31 and 127, then the
// letters, lines and symbols of 128..255 as the IBM437 character set has them. Code 0 is written
// as a blank here; 255 is the no-break space.
constexpr const char* expectedGlyphRows[8] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./0123456789:;<=>?",
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_", "`abcdefghijklmnopqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

// The printable stand-ins outside a UTF-8 locale, 32 codes a row.
constexpr const char* expectedAsciiRows[8] = {
    " oO*****#o#mfdd*><|!PS-|^v><L-^v",  " !\"#$%&'()*+,-./0123456789:;<=>?",
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_", "`abcdefghijklmnopqrstuvwxyz{|}~^",
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf",  "aiounNao?--%%!<>###|++++++|+++++",
    "++++-++++++++=+++++++++++++#####",  "aBGpSsutFTOd8fen=+><||/~o..vn2# ",
};

// The Unicode character of each code, read from the rows above.
const std::array<char32_t, 256>& expectedGlyphs() {
  static const std::array<char32_t, 256> glyphs = [] {
    std::array<char32_t, 256> table{};
    int code = 0;
    for (const char* row : expectedGlyphRows) {
      for (const char* p = row; *p != 0;) {
        auto lead = static_cast<unsigned char>(*p);
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
        table[code++] = c;
        p += length;
      }
    }
    table[0] = 0;
    return table;
  }();
  return glyphs;
}

// The character the model should hold for a code.
char32_t expectedCharacter(uint8_t code, bool utf8) {
  if (code == 0 || code == 255) return ' ';
  return utf8 ? expectedGlyphs()[code]
              : static_cast<char32_t>(expectedAsciiRows[code / 32][code % 32]);
}

// Checks that the visible part of the model shows the image and its cursor. A terminal smaller
// than 80x24 shows the size notice in inverse on its last row, the grid above it, and the cursor
// only where it stands on the grid.
void expectModelShows(const ModelTerminal& model, const ScreenImage& image, int rows, int columns,
                      bool utf8) {
  bool small = rows < 24 || columns < 80;
  int gridRows = std::min(small ? rows - 1 : rows, 25);
  for (int r = 1; r <= gridRows; ++r) {
    for (int c = 1; c <= std::min(columns, 80); ++c) {
      const Cell& cell = image.cells[r - 1][c - 1];
      const auto& shown = model.at(r, c);
      ASSERT_EQ(shown.character, expectedCharacter(cell.code, utf8)) << "row " << r << " col " << c;
      ASSERT_TRUE(shown.pen == penOf(cell.attribute)) << "row " << r << " col " << c;
    }
  }
  if (small) {
    std::string notice = sizeNotice(TerminalGeometry{rows, columns, utf8});
    ASSERT_FALSE(notice.empty());
    for (int c = 1; c <= int(notice.size()); ++c) {
      ASSERT_EQ(model.at(rows, c).character, char32_t(notice[c - 1])) << "notice col " << c;
      ASSERT_TRUE(model.at(rows, c).pen == penOf(0x70)) << "notice col " << c;
    }
  }
  EXPECT_EQ(model.row(), std::min(image.cursorRow, std::min(rows, 25)));
  EXPECT_EQ(model.column(), std::min({image.cursorColumn, 80, columns}));
  bool onGrid = image.cursorRow <= gridRows && std::min(image.cursorColumn, 80) <= columns;
  EXPECT_EQ(model.visible, image.cursor != CursorShape::hidden && onGrid);
  if (image.cursor != CursorShape::hidden && onGrid) {
    EXPECT_EQ(model.shape, image.cursor == CursorShape::underline ? 3 : 1);
  }
}

TEST(TerminalFrame, OneChangedCellSendsAMoveAColourAndTheGlyph) {
  ScreenImage image = blankImage();
  FrameState state = shownState(image);
  image.cells[4][24] = Cell{'A', 14};  // yellow on black
  Frame frame = newFrame(state, image, {});
  // To the cell, yellow (93; black background unchanged), the glyph, back to the cursor.
  EXPECT_EQ(frame.bytes, "\x1b[5;25H\x1b[93mA\x1b[H");
  EXPECT_EQ(newFrame(frame.state, image, {}).bytes, "");
}

TEST(TerminalFrame, AnUnchangedFrameSendsNothing) {
  ScreenImage image = blankImage();
  putText(image, 5, 25, "TALLYWISE", 0x1F);
  image.cursorRow = 10;
  image.cursorColumn = 81;
  image.cursor = CursorShape::underline;
  FrameState state = shownState(image);
  EXPECT_EQ(newFrame(state, image, {}).bytes, "");
}

TEST(TerminalFrame, ARunOfOneColourSetsTheColourOnce) {
  ScreenImage image = blankImage();
  FrameState state = shownState(image);
  putText(image, 3, 1, "HELLO", 10);
  putText(image, 3, 10, "AGAIN", 10);
  Frame frame = newFrame(state, image, {});
  EXPECT_EQ(frame.bytes, "\x1b[3H\x1b[92mHELLO\x1b[4CAGAIN\x1b[H");
  // Only the background changes: only the background is sent.
  putText(image, 3, 1, "H", 0x4A);
  EXPECT_EQ(newFrame(frame.state, image, {}).bytes, "\x1b[3H\x1b[41mH\x1b[H");
}

// Each run of changed cells is drawn from its first cell to its last, wherever it starts and
// ends among the cells the frame compares a word at a time; a short gap of unchanged cells in
// the colours set between two runs is drawn again, where a move over it (CSI n C) costs more.
TEST(TerminalFrame, RunsAreDrawnFromTheirFirstChangedCellToTheirLast) {
  constexpr int row = 3;
  constexpr int longestStart = 9;  // two words of four cells and one cell more
  constexpr int longestRun = 9;
  constexpr int longestGapDrawn = 4;  // a move over five cells, CSI 5 C, is shorter
  constexpr int longestGap = 6;
  const uint8_t plain = Cell{}.attribute;  // the colours a first frame leaves set
  auto moveTo = [](int column) {
    return column == 1 ? "\x1b[" + std::to_string(row) + "H"
                       : "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  };
  for (int start = 1; start <= longestStart; ++start) {
    for (int length = 1; length <= longestRun; ++length) {
      SCOPED_TRACE("a run of " + std::to_string(length) + " from column " + std::to_string(start));
      ScreenImage image = blankImage();
      FrameState state = shownState(image);
      putText(image, row, start, std::string(length, 'x'), plain);
      EXPECT_EQ(newFrame(state, image, {}).bytes,
                moveTo(start) + std::string(length, 'x') + "\x1b[H");
    }
  }
  for (int start = 1; start <= longestStart; ++start) {
    for (int gap = 1; gap <= longestGap; ++gap) {
      SCOPED_TRACE("two runs of three " + std::to_string(gap) + " apart from column " +
                   std::to_string(start));
      ScreenImage image = blankImage();
      FrameState state = shownState(image);
      putText(image, row, start, "xxx", plain);
      putText(image, row, start + 3 + gap, "yyy", plain);
      std::string between =
          gap <= longestGapDrawn ? std::string(gap, ' ') : "\x1b[" + std::to_string(gap) + "C";
      EXPECT_EQ(newFrame(state, image, {}).bytes, moveTo(start) + "xxx" + between + "yyy\x1b[H");
    }
  }
}

TEST(TerminalFrame, ColourTable) {
  struct Case {
    uint8_t attribute;
    const char* sgr;  // from light grey on black
  };
  const Case cases[] = {
      {0x00, "30"}, {0x01, "34"},   {0x02, "32"},    {0x03, "36"}, {0x04, "31"}, {0x05, "35"},
      {0x06, "33"}, {0x08, "90"},   {0x09, "94"},    {0x0A, "92"}, {0x0B, "96"}, {0x0C, "91"},
      {0x0D, "95"}, {0x0E, "93"},   {0x0F, "97"},    {0x17, "44"}, {0x47, "41"}, {0x67, "43"},
      {0x87, "5"},  {0x8C, "91;5"}, {0x70, "30;47"},
  };
  ScreenImage image = blankImage();
  FrameState state = shownState(image);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.attribute));
    ScreenImage next = image;
    next.cells[0][1] = Cell{'x', c.attribute};
    // One column right, the colour, the glyph, and a carriage return home.
    EXPECT_EQ(newFrame(state, next, {}).bytes, std::string("\x1b[C\x1b[") + c.sgr + "mx\r");
  }
  // Blink off again is SGR 25, without touching the colours.
  image.cells[0][1] = Cell{'x', 0x87};
  FrameState blinking = newFrame(state, image, {}).state;
  image.cells[0][2] = Cell{'y', 0x07};
  EXPECT_EQ(newFrame(blinking, image, {}).bytes, "\x1b[2C\x1b[25my\r");
}

TEST(TerminalFrame, FullRedrawClearsAndDrawsEveryCell) {
  ScreenImage image = blankImage();
  putText(image, 5, 25, "TALLYWISE", 0x0E);
  Frame frame = newFrame(FrameState{}, image, {});
  EXPECT_EQ(frame.bytes.rfind("\x1b[0m\x1b[2J\x1b[H\x1b[37;40m ", 0), 0u);
  ModelTerminal model(25, 80);
  model.feed(frame.bytes);
  expectModelShows(model, image, 25, 80, true);
  EXPECT_EQ(model.wraps, 0);
  EXPECT_EQ(model.scrolls, 0);
  EXPECT_EQ(model.uselessEscapes, 0);
  // The same image after forgetting is drawn again in full.
  FrameState forgotten = frame.state;
  forgotten.forget();
  EXPECT_EQ(newFrame(forgotten, image, {}).bytes.substr(0, 8), "\x1b[0m\x1b[2J");
}

TEST(TerminalFrame, SmallerTerminalsClipTheGrid) {
  ScreenImage image = blankImage();
  TerminalGeometry short24{24, 80, true};
  FrameState state = shownState(image, short24);
  putText(image, 25, 1, "STATUS", 7 | 0x10);
  EXPECT_EQ(newFrame(state, image, short24).bytes, "");
  // A cursor on hidden row 25 stands on the last row there is.
  image.cursorRow = 25;
  image.cursorColumn = 3;
  EXPECT_EQ(newFrame(state, image, short24).bytes, "\x1b[24;3H");

  TerminalGeometry narrow{10, 40, true};
  ScreenImage wide = blankImage();
  putText(wide, 2, 38, "ABCDEF", 7);
  wide.cursorRow = 12;
  wide.cursorColumn = 81;
  Frame frame = newFrame(FrameState{}, wide, narrow);
  ModelTerminal model(10, 40);
  model.feed(frame.bytes);
  expectModelShows(model, wide, 10, 40, true);
  EXPECT_EQ(model.at(2, 40).character, U'C');
  EXPECT_EQ(model.wraps, 0);
  EXPECT_EQ(model.scrolls, 0);
}

TEST(TerminalFrame, GlyphsInUtf8AndAscii) {
  struct Case {
    uint8_t code;
    const char* utf8;
    char ascii;
  };
  const Case cases[] = {
      {'A', "A", 'A'},       {0, " ", ' '},         {255, " ", ' '},       {1, "\u263A", 'o'},
      {8, "\u25D8", '#'},    {13, "\u266A", 'd'},   {27, "\u2190", '<'},   {127, "\u2302", '^'},
      {0x82, "\u00E9", 'e'}, {0xB3, "\u2502", '|'}, {0xC4, "\u2500", '-'}, {0xDB, "\u2588", '#'},
      {0xE1, "\u00DF", 'B'}, {0x9B, "\u00A2", 'c'},
  };
  ScreenImage image = blankImage();
  FrameState utf8 = shownState(image, {25, 80, true});
  FrameState ascii = shownState(image, {25, 80, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    ScreenImage next = image;
    next.cells[0][1] = Cell{c.code, 7};
    if (c.code == ' ' || c.code == 0 || c.code == 255) continue;
    EXPECT_EQ(newFrame(utf8, next, {25, 80, true}).bytes, std::string("\x1b[C") + c.utf8 + "\r");
    EXPECT_EQ(newFrame(ascii, next, {25, 80, false}).bytes, std::string("\x1b[C") + c.ascii + "\r");
  }
  // The blanks 0 and 255 still replace what was there.
  image.cells[0][1] = Cell{'x', 7};
  FrameState withX = shownState(image);
  image.cells[0][1] = Cell{255, 7};
  EXPECT_EQ(newFrame(withX, image, {}).bytes, "\x1b[C \r");
}

TEST(TerminalFrame, CursorShapeAndVisibilityOnlyWhenTheyChange) {
  struct Step {
    CursorShape shape;
    const char* xterm;
    const char* linuxConsole;  // its own escapes for the shape
  };
  const Step steps[] = {
      {CursorShape::underline, "\x1b[3 q\x1b[?25h", "\x1b[?2c\x1b[?25h"},
      {CursorShape::underline, "", ""},
      {CursorShape::block, "\x1b[1 q", "\x1b[?4c"},
      {CursorShape::hidden, "\x1b[?25l", "\x1b[?25l"},
      {CursorShape::block, "\x1b[?25h", "\x1b[?25h"},
  };
  for (bool linuxConsole : {false, true}) {
    SCOPED_TRACE(linuxConsole ? "linux console" : "xterm");
    TerminalGeometry geometry{25, 80, true, linuxConsole};
    ScreenImage image = blankImage();
    FrameState state = shownState(image, geometry);  // hidden
    for (const Step& step : steps) {
      image.cursor = step.shape;
      Frame frame = newFrame(state, image, geometry);
      EXPECT_EQ(frame.bytes, linuxConsole ? step.linuxConsole : step.xterm);
      state = frame.state;
    }
    image.cursorRow = 6;
    EXPECT_EQ(newFrame(state, image, geometry).bytes, "\x1b[6H");
  }
}

TEST(TerminalFrame, RandomFramesReplayOnAModelTerminal) {
  const TerminalGeometry geometries[] = {
      {25, 80, true}, {24, 80, true}, {30, 100, false}, {12, 50, true}, {25, 81, true}};
  std::mt19937 random(2024);
  for (const TerminalGeometry& geometry : geometries) {
    SCOPED_TRACE(std::to_string(geometry.rows) + "x" + std::to_string(geometry.columns));
    ModelTerminal model(geometry.rows, geometry.columns);
    FrameState state;
    ScreenImage image = blankImage();
    for (int step = 0; step < 200; ++step) {
      int changes = random() % 4 == 0 ? 300 : random() % 8;
      for (int k = 0; k < changes; ++k) {
        int row = random() % 25, column = random() % 80;
        int length = 1 + random() % 12;
        uint8_t attribute = random() % 3 == 0 ? random() % 256 : 7;
        for (int c = column; c < std::min(80, column + length); ++c) {
          image.cells[row][c] = Cell{static_cast<uint8_t>(random() % 256), attribute};
        }
      }
      image.cursorRow = 1 + random() % 25;
      image.cursorColumn = 1 + random() % 81;
      image.cursor = static_cast<CursorShape>(random() % 3);
      bool full = step == 0 || random() % 50 == 0;
      if (full) state.forget();
      Frame frame = newFrame(state, image, geometry);
      if (full) model.forgetSettings();
      model.feed(frame.bytes);
      state = frame.state;
      ASSERT_NO_FATAL_FAILURE(
          expectModelShows(model, image, geometry.rows, geometry.columns, geometry.utf8));
      ASSERT_EQ(newFrame(state, image, geometry).bytes, "") << "step " << step;
    }
    EXPECT_EQ(model.uselessEscapes, 0);
    EXPECT_EQ(model.unknownBytes, 0);
    EXPECT_EQ(model.wraps, 0);
    EXPECT_EQ(model.scrolls, 0);
  }
}

using tw::testing_support::EmulatedTerminal;

// The ANSI index a PC colour 0..15 is shown in.
int ansiIndexOf(int pc) {
  return ansiColour(pc & 7) + (pc & 8);
}

// Whether an emulated cell shows a PC cell: its glyph, its colours and its blink.
testing::AssertionResult showsCell(const VTermScreenCell& shown, const Cell& cell, int row,
                                   int column) {
  char32_t expected = expectedCharacter(cell.code, true);
  char32_t character = shown.chars[0] == 0 ? U' ' : static_cast<char32_t>(shown.chars[0]);
  bool foregroundRight =
      VTERM_COLOR_IS_INDEXED(&shown.fg) && shown.fg.indexed.idx == ansiIndexOf(cell.attribute & 15);
  bool backgroundRight = VTERM_COLOR_IS_INDEXED(&shown.bg) &&
                         shown.bg.indexed.idx == ansiColour((cell.attribute >> 4) & 7);
  bool blinkRight = (shown.attrs.blink != 0) == ((cell.attribute & 0x80) != 0);
  if (character == expected && foregroundRight && backgroundRight && blinkRight) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "row " << row << " column " << column << ": U+" << std::hex << int(character) << " fg "
         << (VTERM_COLOR_IS_INDEXED(&shown.fg) ? int(shown.fg.indexed.idx) : -1) << " bg "
         << (VTERM_COLOR_IS_INDEXED(&shown.bg) ? int(shown.bg.indexed.idx) : -1) << ", expected U+"
         << int(expected) << " attribute " << int(cell.attribute);
}

// Checks that the emulated terminal shows exactly what the image should give at its size: the
// clipped grid, the size notice on the last row of a small terminal, the cursor where it stands
// on the grid and hidden elsewhere.
void expectTerminalShows(const EmulatedTerminal& terminal, const ScreenImage& image) {
  int rows = terminal.rows(), columns = terminal.columns();
  std::string notice = sizeNotice(TerminalGeometry{rows, columns});
  int gridRows = std::min(notice.empty() ? rows : rows - 1, 25);
  int gridColumns = std::min(columns, 80);
  for (int r = 1; r <= gridRows; ++r) {
    for (int c = 1; c <= gridColumns; ++c) {
      ASSERT_TRUE(showsCell(terminal.cell(r, c), image.cells[r - 1][c - 1], r, c))
          << "row text: " << terminal.text(r);
    }
  }
  for (int c = 1; c <= int(notice.size()); ++c) {
    ASSERT_TRUE(showsCell(terminal.cell(rows, c), Cell{uint8_t(notice[c - 1]), 0x70}, rows, c));
  }
  // Outside the grid (and its notice) the terminal keeps its own colours: an erase or a scroll
  // in black must not reach there.
  for (int r = 1; r <= rows; ++r) {
    if (!notice.empty() && r == rows) continue;
    for (int c = r <= gridRows ? gridColumns + 1 : 1; c <= columns; ++c) {
      VTermScreenCell cell = terminal.cell(r, c);
      ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
          << "painted outside the grid at row " << r << " column " << c;
    }
  }
  bool onGrid = image.cursorRow <= gridRows && std::min(image.cursorColumn, 80) <= gridColumns;
  EXPECT_EQ(terminal.cursorVisible(), onGrid && image.cursor != CursorShape::hidden);
  if (onGrid) {
    EXPECT_EQ(terminal.cursor(), std::make_pair(image.cursorRow, std::min(image.cursorColumn, 80)));
  }
}

// The entry prompt of line `line`.
std::string promptLine(int line) {
  std::string text(1, ' ');
  text += std::to_string(line);
  text += " ) Enter Transaction Amount: $ ";
  return text;
}

// A screen of 24 different lines in several colours over a blank fill, and a status text on
// row 25.
ScreenImage linesImage(int first = 1) {
  ScreenImage image = blankImage();
  for (int row = 1; row <= 24; ++row) {
    int line = first + row - 1;
    putText(image, row, 1, promptLine(line), uint8_t(9 + line % 6));
    putText(image, row, 50, "BALANCE: " + std::to_string(line * 7), 13);
  }
  putText(image, 25, 1, "1       2       3       STATUS", 7);
  return image;
}

// Moves rows 1..24 up by `lines` and writes new lines into the rows that come in, whose blanks
// have `fill`, as the console's scroll does; row 25 stays. `changes` are told so.
void scrollImage(ScreenImage& image, int lines, uint8_t fill, int firstNewLine,
                 ScreenChanges& changes) {
  changes.scroll(lines);
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      image.cells[row - 1][column - 1] =
          row + lines <= 24 ? image.cells[row + lines - 1][column - 1] : Cell{' ', fill};
    }
  }
  for (int k = 0; k < lines; ++k) {
    putText(image, 24 - lines + 1 + k, 1, promptLine(firstNewLine + k), fill);
  }
}

// Whether the bytes set a scroll region (CSI top ; bottom r).
bool setsScrollRegion(const std::string& bytes) {
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && bytes[end] == 'r' && end > at + 2) return true;
  }
  return false;
}

// Draws `image` as a first frame on `terminal`, and gives the state it leaves.
FrameState drawFirst(EmulatedTerminal& terminal, const ScreenImage& image,
                     const TerminalGeometry& geometry) {
  Frame frame = newFrame(FrameState{}, image, geometry);
  terminal.feed(frame.bytes, geometry.lineFeedReturns);
  return frame.state;
}

TEST(TerminalFrameScroll, RowsMovedUpAreScrolledByTheTerminal) {
  struct Case {
    const char* name;
    TerminalGeometry geometry;
    int lines;
    const char* region;  // the scroll region that must be set; "" for none
  };
  const Case cases[] = {
      {"by one", {25, 80, true, false, true, true}, 1, "\x1b[1;24r"},
      {"by three", {25, 80, true, false, true, true}, 3, "\x1b[1;24r"},
      {"without bce", {25, 80, true, false, false, false}, 1, "\x1b[1;24r"},
      {"24 rows: the whole terminal", {24, 80, true, false, true, true}, 1, ""},
      {"20 rows: above the notice", {20, 80, true, false, true, true}, 2, "\x1b[1;19r"},
      {"30 rows and 100 columns", {30, 100, true, false, true, false}, 1, "\x1b[1;24r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatedTerminal terminal(c.geometry.rows, c.geometry.columns);
    ScreenImage image = linesImage();
    image.cursorRow = 24;
    image.cursorColumn = 35;
    image.cursor = CursorShape::underline;
    FrameState state = drawFirst(terminal, image, c.geometry);
    ASSERT_NO_FATAL_FAILURE(expectTerminalShows(terminal, image));

    ScreenChanges changes;
    scrollImage(image, c.lines, 0x0A, 25, changes);
    Frame frame = newFrame(state, image, changes, c.geometry);
    terminal.feed(frame.bytes, c.geometry.lineFeedReturns);
    ASSERT_NO_FATAL_FAILURE(expectTerminalShows(terminal, image));
    if (*c.region != '\0') {
      EXPECT_NE(frame.bytes.find(c.region), std::string::npos)
          << testing::PrintToString(frame.bytes);
      // The region stays set for the next scroll, which sends only its line feeds and the rows
      // that came in.
      EXPECT_EQ(frame.bytes.find("\x1b[r"), std::string::npos);
      EXPECT_NE(frame.state.scrollRegion, 0);
      ScreenImage again = image;
      ScreenChanges moreChanges;
      scrollImage(again, 1, 0x0A, 25 + c.lines, moreChanges);
      Frame next = newFrame(frame.state, again, moreChanges, c.geometry);
      EXPECT_FALSE(setsScrollRegion(next.bytes)) << testing::PrintToString(next.bytes);
      terminal.feed(next.bytes, c.geometry.lineFeedReturns);
      ASSERT_NO_FATAL_FAILURE(expectTerminalShows(terminal, again));
      // Given back, the whole terminal scrolls again.
      FrameState released = next.state;
      EXPECT_EQ(releaseScrollRegion(released), "\x1b[r");
      EXPECT_EQ(released.scrollRegion, 0);
      EXPECT_EQ(releaseScrollRegion(released), "");
    } else {
      EXPECT_FALSE(setsScrollRegion(frame.bytes)) << testing::PrintToString(frame.bytes);
    }
    EXPECT_EQ(terminal.wire().find("\r\r\n"), std::string::npos);
    // Only the new lines are drawn: far less than the rows that moved.
    EXPECT_LT(frame.bytes.size(), 70u * c.lines + (c.geometry.backColourErase ? 40u : 120u))
        << testing::PrintToString(frame.bytes);
    EXPECT_EQ(newFrame(frame.state, image, c.geometry).bytes, "");
    EXPECT_EQ(newFrame(frame.state, image, ScreenChanges{}, c.geometry).bytes, "");
  }
}

// The rows that come in with the terminal's scroll are blank in the colours most of their
// blanks have, the lowest attribute on a tie, wherever in the rows those blanks stand: the frame
// sets those colours before its line feeds.
TEST(TerminalFrameScroll, TheRowsThatComeInTakeTheColoursOfMostOfTheirBlanks) {
  constexpr uint8_t onBlue = 0x17;        // light grey on blue
  constexpr uint8_t onGreen = 0x27;       // light grey on green
  const std::string toBlue = "\x1b[44m";  // each from light grey on black, set by the first frame
  const std::string toGreen = "\x1b[42m";
  struct Case {
    const char* name;
    int lines;        // rows that come in
    int blueColumns;  // of the last row, the first so many blanks are on blue, the rest on
                      // green; the rows above it are all on green
    const std::string* expected;
  };
  const Case cases[] = {
      {"most on the left", 1, 50, &toBlue},
      {"most on the right", 1, 30, &toGreen},
      {"as many of each", 1, 40, &toBlue},
      {"most in the row above", 2, 60, &toGreen},
  };
  const TerminalGeometry geometry{25, 80, true, false, true, true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatedTerminal terminal(geometry.rows, geometry.columns);
    ScreenImage image = linesImage();
    FrameState state = drawFirst(terminal, image, geometry);
    ScreenChanges changes;
    changes.scroll(c.lines);
    for (int row = 1; row <= scrollingRows; ++row) {
      for (int column = 1; column <= screenColumns; ++column) {
        bool cameIn = row > scrollingRows - c.lines;
        bool blue = row == scrollingRows && column <= c.blueColumns;
        image.cells[row - 1][column - 1] = cameIn ? Cell{' ', blue ? onBlue : onGreen}
                                                  : image.cells[row + c.lines - 1][column - 1];
      }
    }
    Frame frame = newFrame(state, image, changes, geometry);
    EXPECT_EQ(frame.bytes.rfind(*c.expected, 0), 0u) << testing::PrintToString(frame.bytes);
    terminal.feed(frame.bytes, geometry.lineFeedReturns);
    ASSERT_NO_FATAL_FAILURE(expectTerminalShows(terminal, image));
  }
}

TEST(TerminalFrameScroll, ASingleLineFeedMovesDownWhereTheLineDisciplineAddsTheReturn) {
  ScreenImage image = blankImage();
  FrameState plain = shownState(image);
  TerminalGeometry returning{25, 80, true, false, false, true};
  FrameState withReturns = shownState(image, returning);
  putText(image, 3, 1, "ABC", 7);
  putText(image, 4, 1, "DEF", 7);
  EXPECT_EQ(newFrame(plain, image, {}).bytes, "\x1b[3HABC\r\nDEF\x1b[H");
  EXPECT_EQ(newFrame(withReturns, image, returning).bytes, "\x1b[3HABC\nDEF\x1b[H");
  // From column 1 the line feed alone is right either way.
  putText(image, 4, 1, "   ", 7);
  putText(image, 3, 1, "A", 7);
  image.cursorRow = 4;
  FrameState atStart = newFrame(plain, image, {}).state;
  putText(image, 5, 1, "G", 7);
  image.cursorRow = 5;
  image.cursorColumn = 2;
  EXPECT_EQ(newFrame(atStart, image, {}).bytes, "\nG");
}

TEST(TerminalFrameScroll, RandomScrollsAndChangesReplayOnLibvterm) {
  const TerminalGeometry geometries[] = {
      {25, 80, true, false, true, true},   {25, 80, true, false, false, true},
      {24, 80, true, false, true, false},  {20, 80, true, false, true, true},
      {12, 50, true, false, false, false}, {30, 100, true, false, true, false},
      {40, 120, true, false, true, true},
  };
  std::mt19937 random(1988);
  for (const TerminalGeometry& geometry : geometries) {
    SCOPED_TRACE(std::to_string(geometry.rows) + "x" + std::to_string(geometry.columns) +
                 (geometry.backColourErase ? " bce" : "") +
                 (geometry.lineFeedReturns ? " onlcr" : ""));
    EmulatedTerminal terminal(geometry.rows, geometry.columns);
    ScreenImage image = linesImage();
    FrameState state = drawFirst(terminal, image, geometry);
    int nextLine = 25;
    int scrolledFrames = 0;
    for (int step = 0; step < 150; ++step) {
      ScreenChanges changes;
      if (random() % 2 == 0) {
        int lines = 1 + random() % 4;
        scrollImage(image, lines, static_cast<uint8_t>(random() % 16), nextLine, changes);
        nextLine += lines;
      }
      for (int k = random() % 4; k > 0; --k) {
        int row = 1 + random() % 25, column = 1 + random() % 70;
        std::string text(1, 'x');
        text += std::to_string(random() % 1000);
        putText(image, row, column, text, static_cast<uint8_t>(random() % 256));
        changes.write(row);
      }
      image.cursorRow = 1 + random() % 25;
      image.cursorColumn = 1 + random() % 81;
      image.cursor = static_cast<CursorShape>(random() % 3);
      Frame frame = newFrame(state, image, changes, geometry);
      terminal.feed(frame.bytes, geometry.lineFeedReturns);
      // Told of the scroll, the frame lets the terminal scroll where drawing the rows costs more.
      if (frame.bytes.size() < newFrame(state, image, geometry).bytes.size()) ++scrolledFrames;
      state = frame.state;
      ASSERT_NO_FATAL_FAILURE(expectTerminalShows(terminal, image)) << "step " << step;
      ASSERT_EQ(terminal.wire().find("\r\r\n"), std::string::npos);
    }
    EXPECT_GT(scrolledFrames, 0);
  }
}

TEST(TerminalFrameEnd, ASmallTerminalEndsWithTheRowsUpToTheCursorAndNoNotice) {
  TerminalGeometry geometry{20, 70, true, false, true, true};
  EmulatedTerminal terminal(geometry.rows, geometry.columns);
  ScreenImage image = linesImage();
  image.cursorRow = 22;
  image.cursorColumn = 1;
  FrameState state = drawFirst(terminal, image, geometry);
  ASSERT_NE(terminal.text(20).find("needs"), std::string::npos);
  Frame frame = endFrame(state, image, geometry);
  terminal.feed(frame.bytes, geometry.lineFeedReturns);
  // Rows 3..22 of the grid on the terminal's 20 rows, the cursor on the last of them.
  for (int row = 1; row <= geometry.rows; ++row) {
    for (int column = 1; column <= geometry.columns; ++column) {
      ASSERT_TRUE(
          showsCell(terminal.cell(row, column), image.cells[row + 1][column - 1], row, column));
    }
  }
  EXPECT_EQ(terminal.cursor(), std::make_pair(20, 1));
  EXPECT_TRUE(frame.state.notice.empty());
  // A terminal large enough ends as any other frame does.
  TerminalGeometry large{25, 80, true, false, true, true};
  FrameState shown = newFrame(FrameState{}, image, large).state;
  EXPECT_EQ(endFrame(shown, image, large).bytes, newFrame(shown, image, large).bytes);
}

TEST(TerminalFrame, NoCursorShapeWhereItCannotBeGivenBack) {
  TerminalGeometry geometry{25, 80, true, false, true, true};
  geometry.cursorShapes = false;
  ScreenImage image = blankImage();
  FrameState state;
  std::string bytes;
  for (CursorShape shape :
       {CursorShape::underline, CursorShape::block, CursorShape::hidden, CursorShape::underline}) {
    image.cursor = shape;
    Frame frame = newFrame(state, image, geometry);
    bytes += frame.bytes;
    state = frame.state;
  }
  EXPECT_EQ(bytes.find(" q"), std::string::npos) << testing::PrintToString(bytes);
  // The cursor is still shown and hidden.
  EXPECT_NE(bytes.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[?25l"), std::string::npos);
}

TEST(TerminalFrameFirst, ErasesInBlackWithBackColourEraseAndDrawsOnlyWhatIsNotBlank) {
  ScreenImage image = blankImage();
  putText(image, 5, 25, "Tallywise - Version 1.0", 10);
  putText(image, 18, 25, "Press any key to continue...", 15);
  image.cursorRow = 20;
  struct Case {
    const char* name;
    TerminalGeometry geometry;
    const char* start;  // how the frame begins
    size_t mostBytes;
  };
  const Case cases[] = {
      {"bce", {25, 80, true, false, true, true}, "\x1b[0;37;40m\x1b[2J", 120},
      // Without bce an erase would leave the terminal's own colours: the blanks are drawn.
      {"no bce", {25, 80, true, false, false, true}, "\x1b[0m\x1b[2J", 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool afterForget : {false, true}) {
      SCOPED_TRACE(afterForget ? "after forget" : "first");
      EmulatedTerminal terminal(25, 80);
      // What was on the terminal before: the shell's text, or what a child program drew.
      terminal.feed("\x1b[0m$ ./tallywise\r\nsome child output\x1b[7;3Hthere");
      FrameState state;
      if (afterForget) {
        ScreenImage before = linesImage();
        state = drawFirst(terminal, before, c.geometry);
        terminal.feed("\x1b[0m\x1b[12;1Hwritten by a child program");
        state.forget();
      }
      Frame frame = newFrame(state, image, c.geometry);
      EXPECT_EQ(frame.bytes.rfind(c.start, 0), 0u) << testing::PrintToString(frame.bytes);
      EXPECT_LE(frame.bytes.size(), c.mostBytes);
      if (c.geometry.backColourErase) {
        // Not one blank is drawn: the text runs alone, and the erase already made them black.
        EXPECT_EQ(frame.bytes.find("  "), std::string::npos) << testing::PrintToString(frame.bytes);
        EmulatedTerminal erased(25, 80);
        erased.feed(frame.bytes.substr(0, std::strlen(c.start)));
        for (int row = 1; row <= 25; ++row) {
          ASSERT_TRUE(showsCell(erased.cell(row, 80), Cell{' ', 7}, row, 80));
        }
      }
      terminal.feed(frame.bytes, c.geometry.lineFeedReturns);
      ASSERT_NO_FATAL_FAILURE(expectTerminalShows(terminal, image));
    }
  }
}

TEST(TerminalFrameSmall, NoticeOfTheSizeNeeded) {
  struct Case {
    int rows, columns;
    const char* notice;
  };
  const Case cases[] = {
      {25, 80, ""},
      {24, 80, ""},
      {50, 132, ""},
      {20, 60, "Tallywise needs 80x24; this terminal is 60x20"},
      {23, 80, "Tallywise needs 80x24; this terminal is 80x23"},
      {10, 40, "Tallywise needs 80x24, has 40x10"},
      {30, 79, "Tallywise needs 80x24; this terminal is 79x30"},
      {5, 22, "Needs 80x24, has 22x5"},
      {3, 12, "Needs 80x24,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    EXPECT_EQ(sizeNotice(TerminalGeometry{c.rows, c.columns}), c.notice);
  }
}

TEST(TerminalFrameSmall, GridAboveTheNoticeCursorHiddenOffItAndAResizeRestoresAll) {
  ScreenImage image = linesImage();
  image.cursorRow = 24;
  image.cursorColumn = 35;
  image.cursor = CursorShape::underline;
  struct Size {
    int rows, columns;
  };
  // From the full size down to small ones, and back: each resize starts from a forgotten state.
  const Size sizes[] = {{25, 80}, {20, 60}, {10, 40}, {30, 79}, {24, 80}, {25, 80}};
  EmulatedTerminal terminal(25, 80);
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    terminal.resize(size.rows, size.columns);
    TerminalGeometry geometry{size.rows, size.columns, true, false, true, true};
    FrameState state = drawFirst(terminal, image, geometry);
    ASSERT_NO_FATAL_FAILURE(expectTerminalShows(terminal, image));
    // The cursor moves onto the grid and off it again; keys go on meanwhile, so frames do too.
    for (int row : {3, 24, 25}) {
      image.cursorRow = row;
      putText(image, row, 1, "#", 14);
      Frame frame = newFrame(state, image, geometry);
      terminal.feed(frame.bytes, geometry.lineFeedReturns);
      state = frame.state;
      ASSERT_NO_FATAL_FAILURE(expectTerminalShows(terminal, image)) << "cursor row " << row;
    }
  }
}

// The answers to the program's questions at the front of the terminal's bytes: whole ones are
// taken, with what they said; starts of them wait while they are owed; anything else is left
// for the keys.
TEST(TerminalInput, AnswersAreFoundAtTheFrontOfTheTerminalsBytes) {
  constexpr std::optional<int> noShape;
  constexpr std::optional<std::pair<int, int>> noPosition;
  struct Case {
    std::string answer;        // a whole answer at the front, or empty
    std::string after;         // the bytes after it
    bool partial;              // with no whole answer: the bytes start an answer owed
    std::optional<int> shape;  // what a shape answer said
    std::optional<std::pair<int, int>> position;  // what a position answer said
  };
  const Case cases[] = {
      {"\x1bP1$r2 q\x1b\\", "", false, 2, noPosition},
      {"\x1bP1$r4 q\x1b\\", "\x1b[3;4R", false, 4, noPosition},
      {"\x1bP0$r\x1b\\", "", false, noShape, noPosition},     // the question refused
      {"\x1bP1$r9 q\x1b\\", "", false, noShape, noPosition},  // no shape of DECSCUSR
      {"", "\x1bP1$r2 q", true, noShape, noPosition},         // not finished yet
      {"", "\x1bP", true, noShape, noPosition},
      {"", "\x1bPq", false, noShape, noPosition},  // Alt+P and q
      {"\x1b[7;3R", "", false, noShape, std::pair{7, 3}},
      {"\x1b[12;80R", "c", false, noShape, std::pair{12, 80}},
      {"\x1b[1;1R", "", false, noShape, std::pair{1, 1}},
      {"", "\x1b[12;", true, noShape, noPosition},          // the answer's first half
      {"", "\x1b[A\x1b[1;1R", false, noShape, noPosition},  // an Up typed before it
      {"", "\x1b[1;5D", false, noShape, noPosition},        // Ctrl+Left
      {"", "\x1b[;5R", false, noShape, noPosition},
      {"", "ab", false, noShape, noPosition},
  };
  for (const Case& c : cases) {
    std::string bytes = c.answer + c.after;
    SCOPED_TRACE(testing::PrintToString(bytes));
    TerminalAnswers answers;
    answers.asked(true);
    TerminalAnswers::Found found = answers.look(bytes);
    EXPECT_EQ(found.length, c.answer.size());
    EXPECT_EQ(found.partial, c.partial);
    EXPECT_EQ(answers.take(bytes), c.answer.size());
    bool shapeAnswer = !c.answer.empty() && !c.position;
    EXPECT_EQ(answers.shape().has_value(), shapeAnswer);
    if (answers.shape()) {
      EXPECT_EQ(answers.shape()->shape, c.shape);
    }
    EXPECT_EQ(answers.position(), c.position);
    // The position's answer comes last: after it, nothing is owed.
    EXPECT_EQ(answers.owed(), !c.position);
  }
}

// What is no longer owed is no answer: its bytes are keys' (ESC [ 1 ; 5 R is Ctrl+F3 in xterm,
// ESC P is Alt+P), and no start of one waits. The shape's answer is owed only where it was asked.
TEST(TerminalInput, NothingIsAnAnswerWhenNoneIsOwed) {
  const std::string shapeAnswer = "\x1bP1$r2 q\x1b\\";
  TerminalAnswers answers;
  EXPECT_FALSE(answers.owed());
  EXPECT_EQ(answers.take(shapeAnswer), 0u);
  EXPECT_EQ(answers.take("\x1b[1;5R"), 0u);
  EXPECT_FALSE(answers.look("\x1b[1;").partial);
  EXPECT_FALSE(answers.look("\x1bP1$").partial);
  answers.asked(false);
  EXPECT_EQ(answers.take(shapeAnswer), 0u);
  EXPECT_FALSE(answers.look("\x1bP1$").partial);
  EXPECT_TRUE(answers.look("\x1b[1;").partial);
}

TEST(TerminalInput, LineEndsOfLinuxAndPcTextGiveTheSameLines) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\nb\n", "a\rb\r"}, {"a\r\nb\r\n", "a\rb\r"}, {"\n\n", "\r\r"},
      {"\r\r\n", "\r\r"},   {"a\rb", "a\rb"},         {"\r\n\n", "\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    LineEndAdapter adapter;
    std::string delivered;
    for (char byte : c.in) {
      if (auto out = adapter.adapt(static_cast<uint8_t>(byte)))
        delivered += static_cast<char>(*out);
    }
    EXPECT_EQ(delivered, c.out);
  }
}

TEST(Cp437, EveryCodeHasItsGlyphAndStandIn) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(cp437ToUnicode(static_cast<uint8_t>(code)), expectedGlyphs()[code]);
    EXPECT_EQ(cp437ToAscii(static_cast<uint8_t>(code)), expectedAsciiRows[code / 32][code % 32]);
  }
}

TEST(Cp437, ReverseMapAndUtf8) {
  for (int code = 1; code < 255; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(code))), code);
  }
  EXPECT_EQ(unicodeToCp437(U'\u00E9'), 0x82);
  EXPECT_EQ(unicodeToCp437(U'\u00A0'), 255);
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), -1);  // the euro sign came later
  EXPECT_EQ(unicodeToCp437(U'\U0001F600'), -1);
  std::string bytes;
  for (char32_t c : {U'A', U'\u00E9', U'\u2302', U'\U0001F600', char32_t(0xD800)}) {
    appendUtf8(bytes, c);
  }
  EXPECT_EQ(bytes, "A\u00E9\u2302\U0001F600\uFFFD");
}

}  // namespace
}  // namespace tw
