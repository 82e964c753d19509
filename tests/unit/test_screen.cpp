// The cell grid: placement, pending wrap, control codes, scrolling, locate and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/screen.h"
#include "tests/fake/fake_platform.h"

namespace tw {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  fake::FakePlatform host;
  Errors errors{host.platform};
  Screen screen{host.platform, errors};

  void write(std::string_view text) {
    for (char c : text) screen.putScreenChar(static_cast<uint8_t>(c));
  }
  std::string row(int r) {
    screen.present();
    return host.row(r);
  }
  int cursorRow() const { return screen.state().cursorRow; }
  int cursorColumn() const { return screen.state().cursorColumn; }
  // The error number that `action` raises, or 0.
  template <typename F>
  int raised(F&& action) {
    errors.setConverting(true);
    try {
      action();
    } catch (const RaisedError& error) {
      return numberOf(error.number);
    }
    return 0;
  }
};

TEST_F(ScreenTest, EightyCharactersAndALineEndLeaveNoEmptyRow) {
  screen.clearScreen();
  write(std::string(80, 'x'));
  EXPECT_EQ(cursorColumn(), 81);  // pending wrap
  EXPECT_EQ(cursorRow(), 1);
  write("\r");
  EXPECT_EQ(cursorRow(), 2);
  EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ScreenTest, AGlyphAfterColumnEightyWrapsFirst) {
  screen.clearScreen();
  // Appended: GCC 12 takes a std::string + a literal for a copy out of bounds (-Warray-bounds).
  std::string text(80, 'x');
  text += 'y';
  write(text);
  EXPECT_EQ(row(2)[0], 'y');
  EXPECT_EQ(cursorColumn(), 2);
}

TEST_F(ScreenTest, LineEndOnRow24ScrollsTheRegionAndKeepsRow25) {
  screen.clearScreen();
  screen.locate(1, 1);
  write("top");
  screen.locate(25, 1);
  write("status");
  screen.locate(24, 1);
  screen.setForeground(12);
  write("bottom\r");
  EXPECT_EQ(cursorRow(), 24);
  EXPECT_EQ(row(23).substr(0, 6), "bottom");
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(host.terminal.shown.cells[23][0].attribute, 12);  // fill takes the new colour
  EXPECT_EQ(row(25).substr(0, 6), "status");
  EXPECT_NE(row(1).substr(0, 3), "top");
}

TEST_F(ScreenTest, LineEndOnRow25ScrollsAndContinuesOnRow24) {
  screen.clearScreen();
  screen.locate(25, 10);
  write("\r");
  EXPECT_EQ(cursorRow(), 24);
  EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ScreenTest, ControlCodes) {
  screen.clearScreen();
  screen.locate(3, 3);
  write("\t");
  EXPECT_EQ(cursorColumn(), 9);
  write("\t");
  EXPECT_EQ(cursorColumn(), 17);
  write("\x07");
  EXPECT_EQ(host.terminal.bells, 1);
  EXPECT_EQ(cursorColumn(), 17);
  write("\x08");  // backspace is a glyph
  EXPECT_EQ(cursorColumn(), 18);
  EXPECT_EQ(row(3)[16], '\x08');
  write("\x1d\x1d");  // cursor left twice
  EXPECT_EQ(cursorColumn(), 16);
  write("\x1e");  // up
  EXPECT_EQ(cursorRow(), 2);
  write("\x1f\x1f");  // down
  EXPECT_EQ(cursorRow(), 4);
  screen.locate(1, 1);
  write("\x1d\x1e");  // left and up stop at the top of the region
  EXPECT_EQ(cursorRow(), 1);
  EXPECT_EQ(cursorColumn(), 1);
  screen.locate(2, 80);
  write("\x1c");  // right from column 80 goes to the next row
  EXPECT_EQ(cursorRow(), 3);
  EXPECT_EQ(cursorColumn(), 1);
  write("\x1d");  // left from column 1 goes to column 80 of the row above
  EXPECT_EQ(cursorRow(), 2);
  EXPECT_EQ(cursorColumn(), 80);
  screen.locate(25, 5);
  write("\x1e\x1c");  // outside the region: up does nothing
  EXPECT_EQ(cursorRow(), 25);
  write("\x0b");  // vertical tab: home of the region
  EXPECT_EQ(cursorRow(), 1);
  EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ScreenTest, FormFeedClearsTheRegionOnly) {
  screen.clearScreen();
  screen.locate(25, 1);
  write("kept");
  screen.locate(10, 10);
  write("gone\x0c");
  EXPECT_EQ(row(10), std::string(80, ' '));
  EXPECT_EQ(row(25).substr(0, 4), "kept");
  EXPECT_EQ(cursorRow(), 1);
}

TEST_F(ScreenTest, LocateRangesRaiseFiveAndLeaveTheCursor) {
  screen.locate(4, 7);
  struct Case {
    int16_t row, column;
    int expected;
  } cases[] = {{25, 1, 0}, {26, 1, 5}, {0, 5, 5}, {5, 0, 5}, {5, 81, 5}, {-1, 1, 5}, {1, 80, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    screen.locate(4, 7);
    EXPECT_EQ(raised([&] { screen.locate(c.row, c.column); }), c.expected);
    if (c.expected) {
      EXPECT_EQ(cursorRow(), 4);
      EXPECT_EQ(cursorColumn(), 7);
    }
  }
}

TEST_F(ScreenTest, ForegroundRangeAndAttributes) {
  EXPECT_EQ(raised([&] { screen.setForeground(31); }), 0);
  EXPECT_EQ(screen.state().textAttribute, 128 + 15);
  EXPECT_EQ(raised([&] { screen.setForeground(32); }), 5);
  EXPECT_EQ(raised([&] { screen.setForeground(-1); }), 5);
  EXPECT_EQ(screen.state().foreground, 31);
  screen.setForeground(10);
  EXPECT_EQ(screen.state().textAttribute, 10);
  EXPECT_EQ(screen.state().fillAttribute, 10);
}

TEST_F(ScreenTest, StartOnRow25ScrollsAtTheFirstOperation) {
  fake::FakePlatform other;
  other.terminal.start = {25, 7};
  Errors otherErrors{other.platform};
  Screen started{other.platform, otherErrors};
  EXPECT_EQ(started.state().cursorRow, 24);
  started.cell(2, 1).code = 'a';
  started.putScreenChar('b');
  started.present();
  EXPECT_EQ(other.row(1)[0], 'a');
  EXPECT_EQ(other.row(24)[6], 'b');
}

TEST_F(ScreenTest, FunctionKeyLineSurvivesClearingAndBlocksRow25) {
  screen.setFunctionKeyLine(true);
  screen.clearScreen();
  std::string labels = row(25);
  for (int key = 1; key <= 9; ++key) EXPECT_EQ(labels[(key - 1) * 8], '0' + key);
  EXPECT_EQ(labels.substr(72, 2), "10");
  EXPECT_EQ(raised([&] { screen.locate(25, 1); }), 5);
  screen.setFunctionKeyLine(false);
  EXPECT_EQ(row(25), std::string(80, ' '));
}

TEST_F(ScreenTest, TeletypeWrapsAtOnceAndScrollsAllRows) {
  screen.clearScreen();
  screen.locate(25, 79);
  screen.teletype('a');
  screen.teletype('b');
  EXPECT_EQ(cursorRow(), 25);
  EXPECT_EQ(cursorColumn(), 1);
  EXPECT_EQ(row(24).substr(78, 2), "ab");  // the whole screen moved up
}

TEST(RedirectedScreen, CharactersBecomeAByteStream) {
  fake::FakePlatform host;
  host.handles.outputConsole = false;
  Errors errors{host.platform};
  Screen screen{host.platform, errors};
  for (char c : std::string_view("ab\rc\nd\0e\tf", 11))
    screen.putScreenChar(static_cast<uint8_t>(c));
  EXPECT_EQ(host.handles.output, std::string("ab\r\nc\r\nde\tf"));
  EXPECT_EQ(screen.outputColumn(), 10);  // the tab went to column 9, then f
  screen.present();
  EXPECT_EQ(fake::FakePlatform::rowOf(host.terminal.shown, 1), std::string(80, ' '));
}

TEST(KeyPoll, KeysAndScanCodes) {
  fake::FakePlatform host;
  Errors errors{host.platform};
  Screen screen{host.platform, errors};
  EXPECT_EQ(screen.pollKey(), "");
  using enum ScanCode;
  host.keyboard.keys = {{13, none}, {0, f1},     {0, up},   {0, x},
                        {2, none},  {0, ctrlUp}, {0, none}, {253, none}};
  EXPECT_EQ(screen.pollKey(), "\r");
  EXPECT_EQ(screen.pollKey(), std::string("\0\x3b", 2));
  EXPECT_EQ(screen.pollKey(), std::string("\0\x48", 2));
  EXPECT_EQ(screen.pollKey(), std::string("\0\x2d", 2));
  EXPECT_EQ(screen.pollKey(), "\x02");
  // Ctrl+Up, the Ctrl+Break word and 253 are consumed and give nothing.
  EXPECT_EQ(screen.pollKey(), "");
  EXPECT_TRUE(host.keyboard.keys.empty());
}

TEST(KeyPoll, CursorBlockKeysMarkedE0GiveTheirScanCodes) {
  fake::FakePlatform host;
  Errors errors{host.platform};
  Screen screen{host.platform, errors};
  // Up and Del of the separate cursor block, Ctrl+Up (not in the table), then a typed E0h.
  using enum ScanCode;
  host.keyboard.keys = {{0xE0, up}, {0xE0, del}, {0xE0, ctrlUp}, {0xE0, none}};
  EXPECT_EQ(screen.pollKey(), std::string("\0\x48", 2));
  EXPECT_EQ(screen.pollKey(), std::string("\0\x53", 2));
  EXPECT_EQ(screen.pollKey(), "\xE0");
  EXPECT_TRUE(host.keyboard.keys.empty());
}

TEST(KeyPoll, RedirectedInputReadsBytesAndEndsTheProgramAtItsEnd) {
  fake::FakePlatform host;
  host.handles.inputConsole = false;
  host.handles.input = "x";
  Errors errors{host.platform};
  Screen screen{host.platform, errors};
  EXPECT_EQ(screen.pollKey(), "x");
  EXPECT_EQ(errors.runTrapped([&] { screen.pollKey(); }), RunEnd::endOfInput);
}

// A stop request answered by the key poll's wait ends the run from the poll, before the key
// typed ahead is taken.
TEST(KeyPoll, AStopRequestEndsTheRunFromThePoll) {
  const std::pair<WaitEnd, RunEnd> cases[] = {{WaitEnd::stopRequested, RunEnd::terminate},
                                              {WaitEnd::breakRequested, RunEnd::breakStop}};
  for (auto [request, end] : cases) {
    fake::FakePlatform host;
    host.keyboard.type("x");
    host.control.pending = request;
    Errors errors{host.platform};
    Screen screen{host.platform, errors};
    EXPECT_EQ(errors.runTrapped([&] { screen.pollKey(); }), end);
    EXPECT_EQ(host.keyboard.keys.size(), 1u) << "the key stays typed";
  }
}

// A span is the same as its characters one at a time: the cells, the cursor, the bells, and the
// redirected byte stream with its column counter, from every start a case needs. A span with no
// byte below 32 is the same again written as plain text.
struct SpanCase {
  const char* name;
  int row, column;   // where the cursor starts
  bool redirected;   // standard output is not the console
  std::string text;  // the span
};

void PrintTo(const SpanCase& c, std::ostream* out) {
  *out << c.name;
}

class ScreenSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(ScreenSpan, WritesWhatItsCharactersWrite) {
  const SpanCase& c = GetParam();
  enum class Way { characters, span, plainSpan };
  // A screen prepared for the case, written to one way.
  struct Written {
    fake::FakePlatform host;
    Errors errors{host.platform};
    std::unique_ptr<Screen> screen;
  };
  auto write = [&c](Written& written, Way way) {
    written.host.handles.outputConsole = !c.redirected;
    written.screen = std::make_unique<Screen>(written.host.platform, written.errors);
    Screen& screen = *written.screen;
    screen.setForeground(11);
    // Rows that scroll carry text, so a scroll that moved them wrongly shows.
    for (int row = 1; row <= 25; ++row)
      screen.cell(row, 1) = Cell{static_cast<uint8_t>('A' + row), 7};
    screen.locate(static_cast<int16_t>(c.row), static_cast<int16_t>(c.column));
    switch (way) {
      case Way::characters:
        for (char ch : c.text) screen.putScreenChar(static_cast<uint8_t>(ch));
        break;
      case Way::span:
        screen.putScreenText(c.text);
        break;
      case Way::plainSpan:
        screen.putPlainScreenText(c.text);
        break;
    }
    screen.present();
  };
  Written byCharacter;
  write(byCharacter, Way::characters);
  Screen& characterScreen = *byCharacter.screen;
  std::vector<Way> ways = {Way::span};
  if (std::all_of(c.text.begin(), c.text.end(),
                  [](char ch) { return static_cast<uint8_t>(ch) >= ' '; }))
    ways.push_back(Way::plainSpan);
  for (Way way : ways) {
    SCOPED_TRACE(way == Way::span ? "span" : "plain span");
    Written bySpan;
    write(bySpan, way);
    Screen& spanScreen = *bySpan.screen;
    for (int row = 1; row <= 25; ++row) {
      SCOPED_TRACE(row);
      for (int column = 1; column <= 80; ++column)
        ASSERT_EQ(spanScreen.cell(row, column), characterScreen.cell(row, column)) << column;
    }
    EXPECT_EQ(spanScreen.state().cursorRow, characterScreen.state().cursorRow);
    EXPECT_EQ(spanScreen.state().cursorColumn, characterScreen.state().cursorColumn);
    EXPECT_EQ(spanScreen.outputColumn(), characterScreen.outputColumn());
    EXPECT_EQ(bySpan.host.terminal.bells, byCharacter.host.terminal.bells);
    EXPECT_EQ(bySpan.host.handles.output, byCharacter.host.handles.output);
  }
}

std::string repeated(int count, char c) {
  return std::string(static_cast<size_t>(count), c);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenSpan,
    ::testing::Values(
        SpanCase{"PlainTextInsideARow", 5, 25, false, "Tallywise - Version 1.0"},
        SpanCase{"EndsExactlyInColumn80", 3, 75, false, "123456"},
        SpanCase{"WrapsOntoTheNextRow", 3, 75, false, "1234567"},
        SpanCase{"FullRowThenMore", 2, 1, false, repeated(81, 'w')},
        SpanCase{"WrapOnRow24Scrolls", 24, 70, false, repeated(100, 's')},
        SpanCase{"RunsOverSeveralScrolls", 23, 1, false, repeated(400, 'r')},
        SpanCase{"WrapOnRow25ScrollsTheRegion", 25, 78, false, "xyz"},
        SpanCase{"ControlCodesBetweenRuns", 10, 70, false,
                 "ab\tcd\a\x1c\x1d\x1e\x1fz\x0bk\rnext\nline\x0cq"},
        SpanCase{"PendingWrapThenControl", 4, 80, false, "e\x1c\x1d" + repeated(3, 'f')},
        SpanCase{"GlyphsOfEveryOtherCode", 6, 1, false, std::string("\x01\x08\x1b\x7f\xff\x00", 6)},
        SpanCase{"RedirectedLineEndsAndTabs", 1, 1, true,
                 "a\tb\rc\nd\x0b"
                 "e\x0c"
                 "f"},
        SpanCase{"RedirectedZeroBytesAndBell", 1, 1, true, std::string("g\0h\ai", 5)},
        SpanCase{"RedirectedHasNoWrap", 1, 1, true, repeated(200, 'n') + "\t."},
        SpanCase{"RedirectedPlainText", 1, 1, true, "CREDIT:      $1.25" + repeated(31, ' ')}));

// A scroll turns the region's rows and a look at the grid puts them back in order: a screen
// looked at after every character (one move per scroll) and one looked at seldom or only at the
// end show the same cells at every look, whatever runs between the looks, and each look says
// truly what changed since the one before.
TEST(ScreenScrolling, TurnedRowsShowWhatMovedRowsShow) {
  struct Sample {
    fake::FakePlatform host;
    Errors errors{host.platform};
    Screen screen{host.platform, errors};
  };
  using Step = std::function<void(Screen&)>;
  auto text = [](std::string chars) {
    return Step([chars](Screen& screen) {
      for (char c : chars) screen.putScreenChar(static_cast<uint8_t>(c));
    });
  };
  auto typed = [](std::string chars) {
    return Step([chars](Screen& screen) {
      for (char c : chars) screen.teletype(static_cast<uint8_t>(c));
    });
  };
  auto span = [](std::string chars) {
    return Step([chars](Screen& screen) { screen.putScreenText(chars); });
  };
  std::vector<Step> steps;
  for (int line = 0; line < 60; ++line) {
    steps.push_back(span("entry " + std::to_string(line) + "\r"));
    if (line % 7 == 0) steps.push_back(text(std::string(85, 'w') += "\r"));  // a wrapped line
    if (line % 11 == 0) steps.push_back(text("\x1e\x1eup\x1f\x1c\x1d"));     // cursor keys
    if (line % 13 == 0) steps.push_back(typed("child says " + std::to_string(line) + "\r\n"));
    if (line == 30) steps.push_back(text("\x0c"));  // the region cleared
    if (line == 40) steps.push_back([](Screen& screen) { screen.setFunctionKeyLine(true); });
    if (line == 45) steps.push_back([](Screen& screen) { screen.locate(24, 70); });
    if (line == 50) steps.push_back([](Screen& screen) { screen.cell(3, 3).code = '#'; });
  }
  steps.push_back(span(std::string(200, 'z')));
  auto cellsOf = [](const ScreenImage& image) {
    return std::string(reinterpret_cast<const char*>(&image.cells[0][0]), sizeof image.cells);
  };
  for (size_t lookEvery : {size_t{2}, size_t{5}, size_t{23}, steps.size()}) {
    SCOPED_TRACE("a look every " + std::to_string(lookEvery) + " steps");
    Sample everyStep, seldom;
    everyStep.screen.clearScreen();
    seldom.screen.clearScreen();
    for (size_t i = 0; i < steps.size(); ++i) {
      steps[i](everyStep.screen);
      everyStep.screen.present();
      steps[i](seldom.screen);
      if ((i + 1) % lookEvery != 0 && i + 1 != steps.size()) continue;
      // Every way of looking: the presented image, the state, and one cell.
      seldom.screen.present();
      ASSERT_EQ(cellsOf(seldom.host.terminal.shown), cellsOf(everyStep.host.terminal.shown))
          << "step " << i;
      EXPECT_EQ(cellsOf(seldom.screen.state().image), cellsOf(everyStep.host.terminal.shown));
      EXPECT_EQ(seldom.screen.state().cursorRow, everyStep.screen.state().cursorRow);
    }
    // Each image came with a record that told what changed since the one before.
    EXPECT_EQ(everyStep.host.terminal.untoldChanges, 0);
    EXPECT_EQ(seldom.host.terminal.untoldChanges, 0);
  }
  // Not a screen of blanks: the last entry line and every one of the last glyphs are there.
  Sample last;
  last.screen.clearScreen();
  for (const Step& step : steps) step(last.screen);
  std::string shown;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column)
      shown += static_cast<char>(last.screen.cell(row, column).code);
  }
  EXPECT_NE(shown.find("entry 59"), std::string::npos);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 'z'), 200);
}

}  // namespace
}  // namespace tw
