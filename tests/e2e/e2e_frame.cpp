// The screen as the terminal receives it: a listing long enough to scroll ends on exactly the
// screen a full redraw gives, at 80x25 and at 80x24; the first frame erases in black once; a
// small terminal shows the size it needs, keys still work, and a resize restores the screen.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/checkbook_session.h"

namespace tw::e2e {
namespace {

using FrameTest = CheckbookTest;

// Everything the terminal shows, glyphs and colours, one row a line, for comparing screens.
std::string screenWithColours(Session& s, int rows, int columns) {
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      CellView cell = s.cell(row, column);
      text += cell.glyph;
      text += static_cast<char>('a' + cell.foreground + 1);
      text += static_cast<char>('a' + cell.background + 1);
      if (cell.blink) text += '*';
    }
    text += '\n';
  }
  return text;
}

// Makes the program draw its whole screen again (as after any resize) and waits until it has.
void redrawInFull(Session& s) {
  size_t before = s.rawOutput().size();
  s.signal(SIGWINCH);
  ASSERT_TRUE(s.waitUntil([&] {
    return s.rawOutput().find("\x1b[2J", before) != std::string::npos;
  })) << "no redraw after SIGWINCH";
  // The rest of the frame follows in the same write, or right after it.
  s.pump(milliseconds{200});
}

// Enters a starting balance of 0 and `count` amounts of 1, then the empty entry.
void enterOnes(FrameTest& test, int count) {
  test.typeLine("0", " 1 ) Enter Transaction Amount: $ ");
  for (int n = 1; n <= count; ++n) {
    test.typeLine("1", " " + std::to_string(n + 1) + " ) Enter Transaction Amount: $ ");
  }
  // The listing pauses after 20 lines.
  test.typeLine("", "Press any key to continue...");
}

struct ScrollCase {
  const char* name;
  int rows;
};

void PrintTo(const ScrollCase& c, std::ostream* out) {
  *out << c.name;
}

class ScrolledScreen : public FrameTest, public testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrolledScreen, EndsExactlyAsAFullRedrawDrawsIt) {
  Options o = options();
  o.rows = GetParam().rows;
  Session& s = start(o);
  enterOnes(*this, 30);
  // 31 prompts and their header have scrolled the screen; the pause waits after 20 lines.
  ASSERT_TRUE(s.waitForTextAnywhere("Press any key to continue...")) << screen();
  // The rest of the frame may still be on its way behind the text waited for.
  s.pump(milliseconds{200});
  // The region is set once and stays set: the line feeds after it are the scrolls.
  size_t scrolls = 0;
  size_t region = s.rawOutput().find("\x1b[1;24r");
  if (region != std::string::npos) {
    scrolls = static_cast<size_t>(std::count(
        s.rawOutput().begin() + static_cast<std::ptrdiff_t>(region), s.rawOutput().end(), '\n'));
  }
  std::string incremental = screenWithColours(s, o.rows, 80);
  redrawInFull(s);
  EXPECT_EQ(screenWithColours(s, o.rows, 80), incremental) << screen();

  // Listing on to its end scrolls again; its last screen is exact too.
  s.send("x");
  ASSERT_TRUE(s.waitForTextAnywhere("Final Balance:      $30.00")) << screen();
  ASSERT_TRUE(s.waitUntil([&] {
    int row = s.cursor().row;
    return row > 2 && s.textAt(row - 2, 1, 28) == "Press any key to continue...";
  })) << screen();
  s.pump(milliseconds{200});
  incremental = screenWithColours(s, o.rows, 80);
  redrawInFull(s);
  EXPECT_EQ(screenWithColours(s, o.rows, 80), incremental) << screen();

  // The terminal's own scroll did the moving, and no line move sent a carriage return twice.
  const std::string& raw = s.rawOutput();
  if (o.rows == 25) {
    EXPECT_GT(scrolls, 5u);
    EXPECT_NE(raw.find("\x1b[1;24r"), std::string::npos);
    // Set once while the screen scrolls inside it, not again for every scroll.
    EXPECT_EQ(raw.find("\x1b[1;24r", raw.find("\x1b[1;24r") + 1), std::string::npos)
        << testing::PrintToString(raw);
  }
  size_t twice = raw.find("\r\r\n");
  EXPECT_EQ(twice, std::string::npos)
      << testing::PrintToString(raw.substr(twice > 100 ? twice - 100 : 0, 200));
  // 80x24 is large enough: no size notice.
  EXPECT_EQ(raw.find("Tallywise needs"), std::string::npos);
  // Row 25, outside the scrolled rows, stays blank.
  if (o.rows == 25) {
    EXPECT_EQ(s.rowText(25), std::string(80, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScrolledScreen,
                         testing::Values(ScrollCase{"Rows25", 25}, ScrollCase{"Rows24", 24}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, StartUpErasesOnceInBlackAndChildProgramsBringNoWhiteClear) {
  Session& s = start();
  // Up to the title: one erase, made in black (TERM has bce). A screen cleared later may be
  // drawn on an erase as well, where that is shorter than drawing over the one before.
  auto erases = [&](size_t end) {
    std::vector<size_t> at;
    for (size_t p = s.rawOutput().find("\x1b[2J"); p < end;
         p = s.rawOutput().find("\x1b[2J", p + 1)) {
      at.push_back(p);
    }
    return at;
  };
  std::vector<size_t> atStart = erases(s.rawOutput().find(pressAnyKey));
  EXPECT_EQ(atStart.size(), 1u) << testing::PrintToString(s.rawOutput());
  // One pass and the exit question: the delete command runs again at the end.
  typeLine("5", " 1 ) Enter Transaction Amount: $ ");
  typeLine("", "Final Balance:");
  s.send("x");
  ASSERT_TRUE(s.waitForTextAnywhere("Print HardCopy?")) << screen();
  s.send("\r");
  ASSERT_TRUE(s.waitForTextAnywhere("Exit to DOS?")) << screen();
  s.send("y\r");
  ASSERT_TRUE(s.waitForExit().has_value());
  for (size_t at : erases(std::string::npos)) {
    std::string before = s.rawOutput().substr(at >= 12 ? at - 12 : 0, at >= 12 ? 12 : at);
    EXPECT_NE(before.find("40m"), std::string::npos)
        << "an erase without the black background: " << testing::PrintToString(before);
  }
}

// Starts the program on a terminal of `rows` by `columns`, at its title.
Session& startOnASmallTerminal(FrameTest& test, int rows, int columns) {
  Options o = test.options();
  o.rows = rows;
  o.columns = columns;
  test.session = std::make_unique<Session>(o);
  test.session->start();
  return *test.session;
}

TEST_F(FrameTest, SmallTerminalShowsTheSizeItNeedsKeysWorkAndAResizeRestoresTheScreen) {
  Session& s = startOnASmallTerminal(*this, 10, 40);
  // The title's last line is below the tenth row: the notice says why nothing seems to happen.
  ASSERT_TRUE(s.waitForText("Tallywise needs 80x24, has 40x10", 10, 1)) << screen();
  EXPECT_EQ(s.cell(10, 1).background, 7);
  EXPECT_EQ(s.textAt(5, 25, 16), "Tallywise - Vers");
  EXPECT_FALSE(s.cursor().visible);

  // A key still ends the wait; the prompt's cursor is past column 40, so it stays hidden.
  s.send("x");
  ASSERT_TRUE(s.waitForText("Type STARTING BALANCE, then press <ENT", 1, 1)) << screen();
  ASSERT_TRUE(s.waitForText("Tallywise needs 80x24, has 40x10", 10, 1)) << screen();
  s.pump(milliseconds{100});
  EXPECT_FALSE(s.cursor().visible);

  s.resize(20, 60);
  ASSERT_TRUE(s.waitForText("Tallywise needs 80x24; this terminal is 60x20", 20, 1)) << screen();

  // Back at full size the notice is gone and the screen is exactly the program's.
  s.resize(25, 80);
  ASSERT_TRUE(s.waitUntil([&] { return s.rowText(20) == std::string(80, ' '); })) << screen();
  s.pump(milliseconds{100});
  EXPECT_TRUE(s.cursor().visible);
  EXPECT_EQ(s.rowText(1), "Type STARTING BALANCE, then press <ENTER>: " + std::string(37, ' '));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.rowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(s.cursor().row, 1);
  EXPECT_EQ(s.cursor().column, 44);
  std::string shown = screenWithColours(s, 25, 80);
  redrawInFull(s);
  EXPECT_EQ(screenWithColours(s, 25, 80), shown);
  // And the keys typed go on as before.
  typeLine("100", " 1 ) Enter Transaction Amount: $ ");
}

// The size the notice says the program needs is the size from which it shows no notice: one
// column or one row less brings the notice on the last row back.
TEST_F(FrameTest, TheSizeNoticeComesAtOneColumnOrOneRowLessThanItNames) {
  constexpr int rows = 10, columns = 40;
  Session& s = startOnASmallTerminal(*this, rows, columns);
  ASSERT_TRUE(s.waitUntil([&] { return s.rowText(rows).find("eeds ") != std::string::npos; }))
      << screen();
  std::string notice = s.rowText(rows);
  int neededColumns = 0, neededRows = 0;
  ASSERT_EQ(
      std::sscanf(notice.c_str() + notice.find("eeds ") + 5, "%dx%d", &neededColumns, &neededRows),
      2)
      << notice;
  const std::string needs =
      "eeds " + std::to_string(neededColumns) + "x" + std::to_string(neededRows);
  struct Size {
    int rows, columns;
    bool notice;
  } sizes[] = {{neededRows, neededColumns - 1, true},
               {neededRows - 1, neededColumns, true},
               {neededRows, neededColumns, false},
               {neededRows - 1, neededColumns - 1, true}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    s.resize(size.rows, size.columns);
    if (size.notice) {
      EXPECT_TRUE(s.waitUntil([&] {
        return s.rowText(size.rows).find(needs) != std::string::npos;
      })) << screen();
    } else {
      // No row holds the notice, and the title's rows are whole.
      EXPECT_TRUE(s.waitUntil([&] { return s.screenText().find(needs) == std::string::npos; }))
          << screen();
      EXPECT_EQ(s.textAt(18, 25, static_cast<int>(pressAnyKey.size())), pressAnyKey) << screen();
    }
  }
}

// How a run that has left the scroll region set ends.
struct RegionEndCase {
  const char* name;
  int signal;  // 0: the exit question is answered
};

void PrintTo(const RegionEndCase& c, std::ostream* out) {
  *out << c.name;
}

class ScrollRegionAtTheEnd : public FrameTest, public testing::WithParamInterface<RegionEndCase> {};

TEST_P(ScrollRegionAtTheEnd, IsGivenBackAndTheCursorStaysWhereTheProgramLeftIt) {
  Session& s = start();
  typeLine("0", " 1 ) Enter Transaction Amount: $ ");
  for (int n = 1; n <= 26; ++n) typeLine("1", amountPrompt(n + 1));
  size_t set = s.rawOutput().rfind("\x1b[1;24r");
  ASSERT_NE(set, std::string::npos) << "the screen did not scroll in a region";
  // Still set while the program waits at the prompt.
  EXPECT_EQ(s.rawOutput().find("\x1b[r", set), std::string::npos);
  if (GetParam().signal == 0) {
    typeLine("", "Press any key to continue...");
    s.send("x");
    ASSERT_TRUE(s.waitForTextAnywhere("Press any key to continue...")) << screen();
    s.send("x");
    ASSERT_TRUE(s.waitForTextAnywhere(hardCopyQuestion)) << screen();
    s.send("\r");
    ASSERT_TRUE(s.waitForTextAnywhere(exitQuestion)) << screen();
    s.send("Y\r");
  } else {
    s.signal(GetParam().signal);
  }
  ASSERT_TRUE(s.waitForExit());
  const std::string& raw = s.rawOutput();
  size_t lastSet = raw.rfind("\x1b[1;24r");
  size_t given = raw.rfind("\x1b[r");
  ASSERT_NE(given, std::string::npos) << testing::PrintToString(raw.substr(lastSet));
  EXPECT_GT(given, lastSet);
  // Giving the region back homes the cursor: it is put back on the program's row.
  EXPECT_GT(s.cursor().row, 1) << screen();
}

INSTANTIATE_TEST_SUITE_P(Ends, ScrollRegionAtTheEnd,
                         testing::Values(RegionEndCase{"ExitQuestion", 0},
                                         RegionEndCase{"Terminate", SIGTERM},
                                         RegionEndCase{"Crash", SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw::e2e
