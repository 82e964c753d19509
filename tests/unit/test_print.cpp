// Print statements: the item placement rule on the screen and on a channel, line ends and
// statement ends.
#include <gtest/gtest.h>

#include "console/print.h"
#include "tests/fake/fake_channels.h"
#include "tests/fake/fake_platform.h"

namespace tw {
namespace {

// Prints through a real Screen over the fake platform, so tests can check both the cursor state
// and the cells shown. The member order matters: members are built as declared, and each one here
// takes references to earlier ones.
class PrintTest : public ::testing::Test {
 protected:
  fake::FakePlatform host;
  Errors errors{host.platform};
  Screen screen{host.platform, errors};
  fake::FakeChannels channels;
  Print print{screen, channels, errors};

  int column() const { return screen.state().cursorColumn; }
  int row() const { return screen.state().cursorRow; }
  // host.row() reads what the terminal was last shown, so the screen must be presented first. Rows
  // count from 1, but substr() on the result counts from 0: column 25 is index 24.
  std::string shownRow(int r) {
    screen.present();
    return host.row(r);
  }
};

TEST_F(PrintTest, ItemsThatDoNotFitStartOnANewLine) {
  struct Case {
    int startColumn;
    size_t length;
    int expectedRow, expectedColumn;
  } cases[] = {
      {19, 31, 5, 50},  // 18 + 31 columns fit
      {75, 10, 6, 11},  // preceded by a line end
      {75, 6, 5, 81},   // fits exactly, pending wrap
      {1, 100, 6, 21},  // longer than a line: written on from column 1
      {1, 0, 5, 1},     // the empty text always fits
  };
  // Each case starts again from a cleared screen at row 5. From column 75, ten characters would
  // need 74 + 10 = 84 columns, so they move to row 6 and end at column 11. The 100 characters fill
  // row 5 and leave 20 for row 6, hence column 21.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startColumn << "+" << c.length);
    screen.clearScreen();
    screen.locate(5, static_cast<int16_t>(c.startColumn));
    print.printText(std::string(c.length, 'x'), Ending::open);
    EXPECT_EQ(row(), c.expectedRow);
    EXPECT_EQ(column(), c.expectedColumn);
  }
}

TEST_F(PrintTest, EndedTextIsFollowedByOneLineEnd) {
  screen.clearScreen();
  screen.locate(5, 25);
  print.printText("Tallywise - Version 1.0", Ending::ended);
  EXPECT_EQ(row(), 6);
  EXPECT_EQ(column(), 1);
  // An empty ended item still writes its line end, so the cursor goes from row 6 to row 7.
  print.printText("", Ending::ended);
  EXPECT_EQ(row(), 7);
  EXPECT_EQ(shownRow(5).substr(24, 23), "Tallywise - Version 1.0");
}

TEST_F(PrintTest, NumberItemsCountTheirSignAndTrailingBlank) {
  screen.clearScreen();
  print.printNumber(int16_t{7}, Ending::open);
  EXPECT_EQ(column(), 4);
  print.printText(") Enter", Ending::open);
  EXPECT_EQ(shownRow(1).substr(0, 10), " 7 ) Enter");
  screen.locate(2, 78);
  print.printNumber(int16_t{60}, Ending::open);  // " 60 " needs 4 columns, 3 are left
  EXPECT_EQ(row(), 3);
  EXPECT_EQ(shownRow(3).substr(0, 4), " 60 ");
}

TEST_F(PrintTest, TemplatedPrintsAreNeverMovedToANewLine) {
  screen.clearScreen();
  screen.locate(1, 70);
  // The template is 11 characters wide, so from column 70 it fills the row through column 80 and
  // leaves the wrap pending at 81. "$1234.50" has 8 characters, which gives three blanks in front.
  print.printFormatted("$$######.##", 1234.5f, Ending::open);
  EXPECT_EQ(shownRow(1).substr(69, 11), "   $1234.50");
  EXPECT_EQ(column(), 81);
}

TEST_F(PrintTest, ChannelStatementsNeverBreakAndEndWithTheHook) {
  channels.output = true;
  print.printText(std::string(200, 'a'), Ending::open);
  print.printText(std::string(100, 'b'), Ending::ended);
  EXPECT_EQ(channels.bytes, std::string(200, 'a') + std::string(100, 'b') + "\r\n");
  // The open item does not run the hook; only the ended one does, so two prints count as one
  // statement.
  EXPECT_EQ(channels.statementEnds, 1);
  EXPECT_FALSE(channels.outputSelected());  // later output goes to the screen
}

TEST_F(PrintTest, EndStatementWritesNothing) {
  screen.clearScreen();
  screen.locate(3, 9);
  print.endStatement();
  EXPECT_EQ(row(), 3);
  EXPECT_EQ(column(), 9);
  EXPECT_EQ(shownRow(3), std::string(80, ' '));
}

TEST_F(PrintTest, TemplateErrorsKeepWhatWasWritten) {
  screen.clearScreen();
  errors.setConverting(true);  // raised errors reach the test
  try {
    // The template's literal text is written before the missing field raises the error, and it
    // stays on the screen.
    print.printFormatted("no field", 1.0f, Ending::ended);
    FAIL() << "a template without a field raises 5";
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.number, ErrorNumber::illegalFunctionCall);
  }
  EXPECT_EQ(shownRow(1).substr(0, 8), "no field");
}

TEST(RedirectedPrint, PlacementUsesTheByteStreamColumn) {
  fake::FakePlatform host;
  host.handles.outputConsole = false;
  Errors errors{host.platform};
  Screen screen{host.platform, errors};
  NoChannels channels;
  Print print{screen, channels, errors};
  print.printText(std::string(75, 'x'), Ending::open);
  // After 75 characters only 5 of the 80 columns are left, so a line end goes into the stream
  // before the ten digits.
  print.printText("0123456789", Ending::ended);
  EXPECT_EQ(host.handles.output, std::string(75, 'x') + "\r\n0123456789\r\n");
}

}  // namespace
}  // namespace tw
