// The user's terminal while the program runs and after it ends: only the 80x25 screen is
// painted, the end gives the terminal back in its own colours on a fresh line, the keypad is
// in transmit mode only while the program runs, a cursor shape is changed only where it can be
// given back, and a terminal too small for the screen ends with the last answers on it.
#include <signal.h>
#include <vterm.h>

#include <fstream>
#include <regex>

#include "platform/platform.h"
#include "tests/e2e/checkbook_session.h"

namespace tw::e2e {
namespace {

// The program's screen.
constexpr int gridRows = screenRows;
constexpr int gridColumns = screenColumns;

// terminfo's keypad-transmit strings of xterm-256color and st-256color.
constexpr std::string_view keypadTransmit = "\x1b[?1h\x1b=";
constexpr std::string_view keypadLocal = "\x1b[?1l\x1b>";

class TerminalSettingsTest : public CheckbookTest {
 public:
  // The worked example's answers, up to the exit question answered yes.
  void runWorkedExampleToTheEnd() {
    enterWorkedExample();
    session->send(" ");
    EXPECT_TRUE(session->waitForTextAnywhere("Print HardCopy?")) << screen();
    session->send(keys::enter);
    EXPECT_TRUE(session->waitForTextAnywhere("Exit to DOS?")) << screen();
    session->send("y\r");
  }

  // Where a cell outside the program's screen shows a colour other than the terminal's own.
  std::string paintedOutsideTheScreen() {
    for (int row = 1; row <= session->cursor().row + 100 && row <= rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        if (row <= gridRows && column <= gridColumns) continue;
        if (session->cell(row, column).background != -1)
          return "row " + std::to_string(row) + " column " + std::to_string(column);
      }
    }
    return {};
  }

  Options sized(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    Options o = options();
    o.rows = rows;
    o.columns = columns;
    return o;
  }

 private:
  int rows_ = gridRows;
  int columns_ = gridColumns;
};

// Every DECSCUSR (cursor shape) escape in the bytes.
int shapeChanges(const std::string& bytes) {
  static const std::regex shape("\x1b\\[[0-9]* q");
  return static_cast<int>(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), shape),
                                        std::sregex_iterator()));
}

// How often `needle` stands in `bytes`.
int occurrences(const std::string& bytes, std::string_view needle) {
  int count = 0;
  for (size_t at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1))
    ++count;
  return count;
}

TEST_F(TerminalSettingsTest, OnlyTheScreenIsPaintedOnALargerTerminal) {
  Session& s = start(sized(40, 120));
  EXPECT_EQ(paintedOutsideTheScreen(), "") << "at the balance prompt\n" << screen();
  // Enough amounts to scroll the screen, so that the terminal's own scroll is used too.
  typeLine("100", amountPrompt(1));
  for (int n = 1; n <= 26; ++n) typeLine("1", amountPrompt(n + 1));
  EXPECT_EQ(paintedOutsideTheScreen(), "") << "after scrolled entries\n" << screen();
  typeLine("", pressAnyKey);
  EXPECT_EQ(paintedOutsideTheScreen(), "") << "after the listing\n" << screen();
  // The black screen is there all the same.
  EXPECT_EQ(s.cell(gridRows - 1, gridColumns).background, 0);
  s.signal(SIGTERM);
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(paintedOutsideTheScreen(), "") << "after the end\n" << screen();
}

TEST_F(TerminalSettingsTest, TheEndResetsTheColoursAndErasesBelowTheCursor) {
  Session& s = start();
  runWorkedExampleToTheEnd();
  ASSERT_TRUE(s.waitForExit());
  // The program's screen stays above the cursor; from the cursor down the terminal has its own
  // colours again, and what the shell writes next is in them.
  CursorView cursor = s.cursor();
  EXPECT_EQ(cursor.column, 1);
  ASSERT_GT(cursor.row, 1);
  EXPECT_NE(s.rowText(cursor.row - 1).find("Exit to DOS?"), std::string::npos) << screen();
  EXPECT_EQ(s.cell(cursor.row - 1, 1).background, 0);
  for (int row = cursor.row; row <= gridRows; ++row)
    for (int column = 1; column <= gridColumns; ++column)
      ASSERT_EQ(s.cell(row, column).background, -1) << "row " << row << " column " << column;
  s.feedTerminal("$ ");
  EXPECT_EQ(s.cell(cursor.row, 1).foreground, -1);
  EXPECT_EQ(s.cell(cursor.row, 1).background, -1);
  EXPECT_EQ(s.textAt(cursor.row, 1, 2), "$ ");
}

TEST_F(TerminalSettingsTest, ASignalDuringAnEntryEndsOnAFreshLine) {
  Session& s = start();
  s.send("12");
  ASSERT_TRUE(s.waitForText("Type STARTING BALANCE, then press <ENTER>: 12", 1, 1)) << screen();
  s.signal(SIGTERM);
  ASSERT_TRUE(s.waitForExit());
  CursorView cursor = s.cursor();
  EXPECT_EQ(cursor.row, 2) << screen();
  EXPECT_EQ(cursor.column, 1);
  // The typed line stays as it was.
  EXPECT_EQ(s.textAt(1, 1, 45), "Type STARTING BALANCE, then press <ENTER>: 12");
  EXPECT_EQ(s.cell(2, 1).background, -1);
}

// A terminal that does not answer the question for its cursor's shape (st, urxvt) never sees
// the shape changed, whichever entry its TERM names; one that answers gets its shape back.
struct ShapeCase {
  const char* name;
  const char* term;
  bool answers;
};

void PrintTo(const ShapeCase& c, std::ostream* out) {
  *out << c.name;
}

class CursorShapeTest : public TerminalSettingsTest,
                        public testing::WithParamInterface<ShapeCase> {};

TEST_P(CursorShapeTest, ChangesOnlyWhatCanBeGivenBack) {
  Options o = options();
  o.environment["TERM"] = GetParam().term;
  o.answersStatusRequests = GetParam().answers;
  Session& s = start(o);
  // Overwrite and insert mode: the two shapes the editor would show.
  ASSERT_TRUE(s.waitUntil([&] { return s.cursor().visible; }));
  s.send(keys::insert);
  s.send("5");
  ASSERT_TRUE(s.waitForText("Type STARTING BALANCE, then press <ENTER>: 5", 1, 1)) << screen();
  s.send(keys::insert);
  s.signal(SIGTERM);
  ASSERT_TRUE(s.waitForExit());
  if (GetParam().answers) {
    EXPECT_GT(shapeChanges(s.rawOutput()), 0);
  } else {
    EXPECT_EQ(shapeChanges(s.rawOutput()), 0) << testing::PrintToString(s.rawOutput());
  }
  EXPECT_EQ(s.cursor().shape, CursorShape::block);
  EXPECT_TRUE(s.cursor().visible);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursorShapeTest,
                         testing::Values(ShapeCase{"StNoAnswer", "st-256color", false},
                                         ShapeCase{"UrxvtNoAnswer", "rxvt-unicode-256color", false},
                                         ShapeCase{"XtermNoAnswer", "xterm-256color", false},
                                         ShapeCase{"XtermAnswers", "xterm-256color", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// st sends Del and Ins as terminfo says only in keypad-transmit mode: the program is in it
// while it runs, hands the terminal to a child out of it, and leaves it at the end.
TEST_F(TerminalSettingsTest, KeypadTransmitModeHoldsWhileTheProgramRuns) {
  Options o = options();
  o.environment["TERM"] = "st-256color";
  // The delete command runs as a child only through an interpreter that COMSPEC names.
  o.environment["COMSPEC"] = TALLYWISE_COMMAND;
  Session& s = start(o);
  EXPECT_EQ(s.keyBytes(VTERM_KEY_UP), "\x1bOA");
  EXPECT_EQ(s.keyBytes(VTERM_KEY_KP_ENTER), "\x1bOM");
  // Del and Ins as the terminal sends them now.
  s.send("ABC");
  s.send(keys::home);
  s.send(s.keyBytes(VTERM_KEY_DEL));
  s.send(s.keyBytes(VTERM_KEY_INS));
  s.send("X");
  s.send(s.keyBytes(VTERM_KEY_KP_ENTER));
  // "XBC" is no amount: the prompt comes again after "Redo from start".
  ASSERT_TRUE(s.waitForTextAnywhere("Redo from start")) << screen();
  EXPECT_EQ(s.textAt(1, 44, 4), "XBC ") << screen();
  s.signal(SIGTERM);
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.keyBytes(VTERM_KEY_UP), "\x1b[A");
  // Out of the mode for each delete command (at start and at the end) and at the end itself.
  const std::string& sent = s.rawOutput();
  EXPECT_GE(occurrences(sent, keypadTransmit), 2);
  EXPECT_EQ(occurrences(sent, keypadTransmit), occurrences(sent, keypadLocal));
  EXPECT_GT(sent.rfind(keypadLocal), sent.rfind(keypadTransmit));
}

// rxvt-unicode draws its cursor in its foreground colour, black on its own light theme: the
// cursor is light grey while the program runs and gets the foreground's palette colour back,
// around the delete command's child as at the end. A foreground that is no palette colour is
// left alone, as is any other terminal.
TEST_F(TerminalSettingsTest, TheCursorColourChangesOnlyWhereItWouldBeLostAndGoesBack) {
  struct Case {
    const char* term;
    const char* colourFgBg;
    const char* back;  // nullptr: never changed
  };
  const Case cases[] = {
      {"rxvt-unicode-256color", "0;default;15", "\x1b]12;0\x07"},
      {"rxvt-unicode-256color", "default;default;0", nullptr},
      {"xterm-256color", "0;15", nullptr},
  };
  const std::string lightGrey = "\x1b]12;7\x07";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.colourFgBg);
    Options o = options();
    o.environment["TERM"] = c.term;
    o.environment["COLORFGBG"] = c.colourFgBg;
    // The delete command's child at both ends, which gets the terminal as the user had it.
    o.environment["COMSPEC"] = TALLYWISE_COMMAND;
    Session& s = start(o);
    s.signal(SIGTERM);
    ASSERT_TRUE(s.waitForExit());
    const std::string& sent = s.rawOutput();
    if (c.back == nullptr) {
      EXPECT_EQ(sent.find("\x1b]12;"), std::string::npos) << testing::PrintToString(sent);
      continue;
    }
    EXPECT_GE(occurrences(sent, lightGrey), 2);
    EXPECT_EQ(occurrences(sent, lightGrey), occurrences(sent, c.back));
    EXPECT_GT(sent.rfind(c.back), sent.rfind(lightGrey));
  }
}

TEST_F(TerminalSettingsTest, TheEndOnASmallTerminalLeavesTheLastAnswersAndNoNotice) {
  Session& s = start(sized(20, 70));
  ASSERT_TRUE(s.waitForTextAnywhere("needs 80x24")) << screen();
  enterWorkedExample();
  // The two questions stand below the terminal's last row: each answer waits for its question
  // by the keys the program takes, as a user typing ahead would.
  s.send(" ");
  s.pump(milliseconds{300});
  s.send(keys::enter);
  s.pump(milliseconds{300});
  s.send("y\r");
  ASSERT_TRUE(s.waitForExit());
  std::string shown = screen();
  EXPECT_EQ(shown.find("needs"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("70x20"), std::string::npos) << shown;
  CursorView cursor = s.cursor();
  EXPECT_EQ(cursor.column, 1);
  ASSERT_GT(cursor.row, 2);
  EXPECT_NE(s.rowText(cursor.row - 1).find("Exit to DOS? (Y/N, ENTER = NO):? y"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Print HardCopy?"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Final Balance:"), std::string::npos) << shown;
}

}  // namespace
}  // namespace tw::e2e
