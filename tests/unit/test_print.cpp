// Print statements: the item placement rule on the screen and on a channel, line ends and
// statement ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

// ---- A statement put together beforehand, against the same statement item by item ----

// Where a statement goes.
enum class Target { screen, redirected, channel };

// One part of a statement: a colour set, a text item, or a template filled with `value`.
struct Part {
  enum Kind { setColour, textItem, formatted } kind;
  int16_t colour = 0;
  std::string text;  // the text item, or the template
  float value = 0;
};

// The parts of the listing's screen line, for an amount and the balance after it.
std::vector<Part> listingLine(float amount, float balance) {
  return {{Part::setColour, amount < 0 ? int16_t{12} : int16_t{10}, "", 0},
          {Part::formatted, 0, amount < 0 ? " DEBIT: $$#####.##" : "CREDIT: $$#####.##", amount},
          {Part::textItem, 0, std::string(31, ' '), 0},
          {Part::setColour, 13, "", 0},
          {Part::formatted, 0, std::string(8, ' ') + "BALANCE: $$######.##", balance}};
}

// A print target with everything a statement can change, and the error it raised.
struct Rig {
  explicit Rig(Target target) {
    host.handles.outputConsole = target != Target::redirected;
    channels.output = target == Target::channel;
    errors.setConverting(true);  // raised errors reach the test
    screen.clearScreen();
  }
  fake::FakePlatform host;
  Errors errors{host.platform};
  Screen screen{host.platform, errors};
  fake::FakeChannels channels;
  Print print{screen, channels, errors};
  std::optional<ErrorNumber> raised;

  // Runs `body`, keeping the error it raises.
  template <typename Body>
  void run(Body body) {
    try {
      body();
    } catch (const RaisedError& error) {
      raised = error.number;
    }
  }
};

// The statement printed part by part with the print operations.
void printPartByPart(Rig& rig, const std::vector<Part>& parts, Ending ending) {
  rig.run([&] {
    for (const Part& part : parts) {
      if (part.kind == Part::setColour) rig.screen.setForeground(part.colour);
      if (part.kind == Part::textItem) rig.print.printText(part.text, Ending::open);
      if (part.kind == Part::formatted)
        rig.print.printFormatted(CompiledTemplate(part.text), part.value, Ending::open);
    }
    if (ending == Ending::ended) rig.print.endLine();
  });
}

// The same statement put together first and printed as one line.
void printAsOneLine(Rig& rig, const std::vector<Part>& parts, Ending ending) {
  std::vector<CompiledTemplate> templates;
  templates.reserve(parts.size());
  PrintLine line;
  for (const Part& part : parts) {
    if (part.kind == Part::setColour) line.setForeground(part.colour);
    if (part.kind == Part::textItem) line.addText(part.text);
    if (part.kind == Part::formatted) {
      templates.emplace_back(part.text);
      line.addFormatted(templates.back(), part.value);
    }
  }
  rig.run([&] { rig.print.printLine(line, ending); });
}

// Everything the two rigs show: the screen's cells, cursor and colours, standard output, the
// channel's bytes and statement ends, and the error raised.
void expectSameEffects(Rig& expected, Rig& actual) {
  const ScreenState& want = expected.screen.state();
  const ScreenState& got = actual.screen.state();
  for (int r = 0; r < screenRows; ++r)
    for (int c = 0; c < screenColumns; ++c)
      ASSERT_EQ(got.image.cells[r][c], want.image.cells[r][c])
          << "row " << r + 1 << " column " << c + 1;
  EXPECT_EQ(got.cursorRow, want.cursorRow);
  EXPECT_EQ(got.cursorColumn, want.cursorColumn);
  EXPECT_EQ(got.foreground, want.foreground);
  EXPECT_EQ(got.textAttribute, want.textAttribute);
  EXPECT_EQ(actual.screen.outputColumn(), expected.screen.outputColumn());
  EXPECT_EQ(actual.host.handles.output, expected.host.handles.output);
  EXPECT_EQ(actual.channels.bytes, expected.channels.bytes);
  EXPECT_EQ(actual.channels.statementEnds, expected.channels.statementEnds);
  EXPECT_EQ(actual.channels.outputSelected(), expected.channels.outputSelected());
  EXPECT_EQ(actual.raised, expected.raised);
}

TEST(PrintLines, PrintAsTheirPartsOneByOne) {
  struct Case {
    const char* name;
    std::vector<Part> parts;
  };
  const std::vector<Case> cases = {
      {"a credit line", listingLine(50, 150)},
      {"a debit line", listingLine(-20.5f, 129.5f)},
      {"amounts too wide for their fields", listingLine(1e10f, -1e12f)},
      {"literal text around the field",
       {{Part::formatted, 0, "AMOUNT: $$#####.## DOLLARS", 12.34f}}},
      {"a control code in a text item",
       {{Part::textItem, 0, "a\tb", 0}, {Part::setColour, 14, "", 0}}},
      {"a colour out of range after text",
       {{Part::textItem, 0, "before", 0},
        {Part::setColour, 32, "", 0},
        {Part::textItem, 0, "after", 0}}},
      {"a template without a field",
       {{Part::setColour, 10, "", 0},
        {Part::formatted, 0, "no field", 1},
        {Part::textItem, 0, "never", 0}}},
      {"a string field given a number", {{Part::formatted, 0, "ab! cd", 1}}},
      {"a field too wide behind the first",
       {{Part::formatted, 0, "## then " + std::string(25, '#'), 7}}},
      {"an item that does not fit the rest of the row",
       {{Part::formatted, 0, std::string(60, '-') + "$$#####.##", 5},
        {Part::textItem, 0, std::string(15, 'x'), 0}}},
      {"a line longer than the row", {{Part::textItem, 0, std::string(100, 'y'), 0}}},
      {"nothing at all", {}},
  };
  const int startColumns[] = {1, 40, 80};
  for (const Case& c : cases)
    for (Target target : {Target::screen, Target::redirected, Target::channel})
      for (int startColumn : startColumns)
        for (Ending ending : {Ending::open, Ending::ended}) {
          SCOPED_TRACE(testing::Message()
                       << c.name << ", target " << static_cast<int>(target) << ", column "
                       << startColumn << (ending == Ending::ended ? ", ended" : ", open"));
          Rig expected(target);
          Rig actual(target);
          for (Rig* rig : {&expected, &actual}) {
            rig->screen.locate(3, static_cast<int16_t>(startColumn));
            // The redirected stream's column comes from what it was given.
            if (target == Target::redirected)
              rig->print.printText(std::string(startColumn - 1, '.'), Ending::open);
            rig->channels.column = startColumn - 1;
          }
          printPartByPart(expected, c.parts, ending);
          printAsOneLine(actual, c.parts, ending);
          expectSameEffects(expected, actual);
        }
}

TEST(PrintLines, AListingLineGoesToAChannelInOnePiece) {
  Rig rig(Target::channel);
  const CompiledTemplate amount("CREDIT: $$#####.##");
  const CompiledTemplate balance("   BALANCE: $$######.##");
  PrintLine line;
  line.addFormatted(amount, 50);
  line.addFormatted(balance, 150);
  rig.print.printLine(line, Ending::ended);
  EXPECT_EQ(rig.channels.bytes, "CREDIT:     $50.00   BALANCE:     $150.00\r\n");
  EXPECT_EQ(rig.channels.textCalls, 1);
}

// A number formatted once lays into every template with its field, and a template with another
// field formats it for its own.
TEST(PrintLines, ANumberFormattedOnceShowsAsEachTemplateWouldShowIt) {
  const CompiledTemplate onScreen(std::string(8, ' ') + "BALANCE: $$######.##");
  const CompiledTemplate inFile(std::string(3, ' ') + "BALANCE: $$######.##");
  const CompiledTemplate narrower("$$#####.##");
  const CompiledTemplate stars("**$##.##");
  for (float value : {0.0f, 129.5f, -20.5f, 1234567.89f, 1e10f}) {
    SCOPED_TRACE(value);
    const FilledField filled = onScreen.fillField(value);
    for (const CompiledTemplate* compiled : {&onScreen, &inFile, &narrower, &stars}) {
      PrintLine once;
      once.addFormatted(*compiled, filled);
      PrintLine own;
      own.addFormatted(*compiled, value);
      EXPECT_EQ(once.text(), own.text());
      EXPECT_EQ(once.text(), compiled->fillNumber(value).text);
    }
  }
}

// The short copies a line is put together with copy every byte of their run and touch nothing
// beside it, whatever its length.
TEST(PrintLines, ShortCopiesCopyTheirRunAndNothingElse) {
  constexpr size_t kLongest = 40;  // past the runs copied in words
  constexpr char kUntouched = '#';
  std::string source;
  for (size_t i = 0; i < kLongest; ++i) source += static_cast<char>('a' + i % 26);
  for (size_t count = 0; count <= kLongest; ++count) {
    SCOPED_TRACE(count);
    std::string target(kLongest + 2, kUntouched);
    copyBytes(target.data() + 1, source.data(), count);
    EXPECT_EQ(target, kUntouched + source.substr(0, count) +
                          std::string(kLongest + 1 - count, kUntouched));
  }
}

}  // namespace
}  // namespace tw
