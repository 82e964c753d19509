// Entering the starting balance and the amounts, as a user sees it.
#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "tests/e2e/checkbook_session.h"

namespace tw::e2e {
namespace {

using EntryTest = CheckbookTest;

TEST_F(EntryTest, FirstPassFromTheTitleToTheFourthPrompt) {
  Session& s = start();
  EXPECT_TRUE(colourRun(1, 1, 43, 11));
  typeLine("100", " 1 ) Enter Transaction Amount: $ ");
  EXPECT_EQ(s.textAt(1, 1, 46), "Type STARTING BALANCE, then press <ENTER>: 100");
  const int noticeLength = static_cast<int>(limitNotice.size());
  EXPECT_EQ(s.textAt(2, 1, noticeLength), limitNotice);
  EXPECT_TRUE(colourRun(2, 1, noticeLength, 12));
  EXPECT_EQ(s.rowText(3), std::string(80, ' '));
  EXPECT_EQ(s.rowText(4), std::string(80, ' '));
  EXPECT_EQ(s.textAt(5, 1, 74),
            "Transaction Entry Options: ##### credits, -##### debits, <ENTER> subtotals");
  // The header line's four colour runs.
  EXPECT_TRUE(colourRun(5, 1, 27, 11));
  EXPECT_TRUE(colourRun(5, 28, 15, 10));
  EXPECT_TRUE(colourRun(5, 43, 15, 12));
  EXPECT_TRUE(colourRun(5, 58, 17, 15));
  EXPECT_EQ(s.textAt(6, 1, 50), "Note: Don't forget to enter a - for debit entries!");
  EXPECT_TRUE(colourRun(6, 1, 50, 15));
  EXPECT_EQ(s.rowText(7), std::string(80, ' '));
  EXPECT_EQ(s.textAt(8, 1, 33), " 1 ) Enter Transaction Amount: $ ");
  EXPECT_TRUE(colourRun(8, 1, 33, 15));
  typeLine("1", " 2 ) Enter Transaction Amount: $ ");
  typeLine("2", " 3 ) Enter Transaction Amount: $ ");
  typeLine("3", " 4 ) Enter Transaction Amount: $ ");
  EXPECT_EQ(s.textAt(11, 1, 33), " 4 ) Enter Transaction Amount: $ ");
  EXPECT_TRUE(s.waitUntil([&] { return s.cursor().row == 11 && s.cursor().column == 34; }))
      << "cursor " << s.cursor().row << "," << s.cursor().column;
  EXPECT_TRUE(s.cursor().visible);
}

TEST_F(EntryTest, RefusedLinesAskAgainWithTheBlankPromptOnly) {
  Session& s = start();
  typeLine("100", " 1 ) Enter Transaction Amount: $ ");
  typeLine("12x", "Redo from start");
  EXPECT_EQ(s.textAt(8, 1, 36), " 1 ) Enter Transaction Amount: $ 12x");
  EXPECT_EQ(s.rowText(9), std::string(80, ' '));
  EXPECT_EQ(s.textAt(10, 1, 15), "Redo from start");
  EXPECT_TRUE(s.waitUntil([&] { return s.cursor().row == 11 && s.cursor().column == 2; }));
  s.send("1e39\r");
  EXPECT_TRUE(s.waitForText("Overflow", 13, 1)) << screen();
  EXPECT_EQ(s.textAt(11, 1, 5), " 1e39");
  EXPECT_EQ(s.rowText(12), std::string(80, ' '));
  EXPECT_TRUE(s.waitForText("Redo from start", 14, 1)) << screen();
  // The amount is accepted on the next try, and the entry goes on with prompt 2.
  typeLine("7", " 2 ) Enter Transaction Amount: $ ");
  EXPECT_EQ(s.textAt(16, 1, 33), " 2 ) Enter Transaction Amount: $ ");
}

TEST_F(EntryTest, AFullPassEndsWithTheNoticeAndTheWait) {
  Session& s = start();
  typeLine("0", " 1 ) Enter Transaction Amount: $ ");
  for (int n = 1; n < entriesPerPass; ++n) typeLine("1", amountPrompt(n + 1));
  s.send("1\r");
  ASSERT_TRUE(s.waitForTextAnywhere("Last transaction entered for this pass!")) << screen();
  ASSERT_TRUE(s.waitForTextAnywhere("Press any key to continue...")) << screen();
  // Rows from the bottom: the notice, an empty line, the wait, an empty line, the cursor.
  int row = s.cursor().row;
  EXPECT_EQ(s.textAt(row - 2, 1, 28), "Press any key to continue...");
  EXPECT_EQ(s.textAt(row - 4, 1, 39), "Last transaction entered for this pass!");
  EXPECT_TRUE(colourRun(row - 4, 1, 39, 12));
  EXPECT_EQ(s.rowText(row - 5), std::string(80, ' '));
  EXPECT_NE(
      s.rowText(row - 6).find(std::to_string(entriesPerPass) + " ) Enter Transaction Amount: $ 1"),
      std::string::npos);
  EXPECT_EQ(s.screenText().find(std::to_string(entriesPerPass + 1) + " )"), std::string::npos);
}

// One amount short of a full pass: the empty answer at the last prompt ends the entry with no
// notice and no wait (the listing's rule follows with no key typed), and the notice never
// reached the terminal.
TEST_F(EntryTest, OneShortOfAFullPassEndsWithoutTheNotice) {
  Session& s = start();
  typeLine("0", amountPrompt(1));
  for (int n = 1; n < entriesPerPass; ++n) typeLine("1", amountPrompt(n + 1));
  typeLine("", std::string(ruleWidth, '='));
  EXPECT_EQ(s.rawOutput().find("Last transaction entered for this pass!"), std::string::npos)
      << screen();
}

// The option header stands directly above the first prompt and above every prompt that follows
// a multiple of `entriesPerHeader` amounts, and above no other.
TEST_F(EntryTest, TheOptionHeaderComesAgainAfterEveryTwentyPrompts) {
  Session& s = start();
  const std::vector<int> headedPrompts = {1, entriesPerHeader + 1, 2 * entriesPerHeader + 1};
  auto headed = [&](int prompt) {
    return std::find(headedPrompts.begin(), headedPrompts.end(), prompt) != headedPrompts.end();
  };
  typeLine("0", amountPrompt(1));
  for (int prompt = 1; prompt <= headedPrompts.back() + 1; ++prompt) {
    SCOPED_TRACE(prompt);
    if (prompt > 1) typeLine("1", amountPrompt(prompt));
    std::string shown = amountPrompt(prompt);
    ASSERT_TRUE(s.waitUntil([&] {
      return s.textAt(s.cursor().row, 1, static_cast<int>(shown.size())) == shown;
    })) << screen();
    int row = s.cursor().row;
    bool header =
        s.textAt(row - 3, 1, 27) == "Transaction Entry Options: " &&
        s.textAt(row - 2, 1, 50) == "Note: Don't forget to enter a - for debit entries!" &&
        s.rowText(row - 1) == std::string(screenColumns, ' ');
    EXPECT_EQ(header, headed(prompt)) << screen();
    if (!headed(prompt)) {
      EXPECT_NE(s.rowText(row - 1).find(amountPrompt(prompt - 1)), std::string::npos) << screen();
    }
  }
}

TEST_F(EntryTest, InsertModeShowsABlockCursorAndHomeEndsIt) {
  Session& s = start();
  s.send("ABCD");
  s.send(keys::home);
  s.send("X");
  ASSERT_TRUE(s.waitForText("XBCD", 1, 44)) << screen();
  EXPECT_EQ(s.cursor().shape, CursorShape::underline);
  s.send(keys::insert);
  s.send("X");
  ASSERT_TRUE(s.waitForText("XXBCD", 1, 44)) << screen();
  EXPECT_TRUE(s.waitUntil([&] { return s.cursor().shape == CursorShape::block; }));
  s.send(keys::home);
  EXPECT_TRUE(s.waitUntil([&] { return s.cursor().shape == CursorShape::underline; }));
  s.send("Y");
  ASSERT_TRUE(s.waitForText("YXBCD ", 1, 44)) << screen();
}

TEST_F(EntryTest, BreakFromOutsideWhileEditingWritesAfterTheText) {
  Session& s = start();
  s.send("12345");
  ASSERT_TRUE(s.waitForText("12345", 1, 44)) << screen();
  s.send(keys::home);
  ASSERT_TRUE(s.waitUntil([&] { return s.cursor().column == 44; })) << screen();
  s.signal(SIGINT);
  ASSERT_TRUE(s.waitForText("Type STARTING BALANCE, then press <ENTER>: 12345*Break*", 1, 1))
      << screen();
  ASSERT_TRUE(s.waitForText("Hit any key to return to system", 2, 1)) << screen();
  s.pump(milliseconds{500});  // keys typed during the pause before the wait are discarded
  s.send("x");
  std::optional<ExitStatus> status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

// Typed bytes 128..255 in a single-byte locale: a character the PC has goes into the line as
// its PC code, one it lacks sounds the bell.
TEST_F(EntryTest, SingleByteLocaleTypingBecomesThePcsCodes) {
  struct Case {
    const char* locale;   // LANG and LC_ALL for the program
    const char* charmap;  // for localedef; empty: a locale that is always there
    std::string typed;
    std::string echoed;  // what the ASCII stand-ins show after the prompt
    int bells;
  };
  // Latin-1's pound sign is the PC's 0x9C, shown as "L" outside UTF-8; its currency sign has no
  // PC code. In the C locale no byte above 127 is a character; a UTF-8 terminal sends é as two
  // bytes there, one character and one bell.
  const Case cases[] = {
      {"en_US.ISO-8859-1", "ISO-8859-1", "1\xa3\xa4", "1L", 1},
      {"C", "", "1\xa3\xa4", "1", 2},
      {"C", "", "1\xc3\xa9\xc3\xa9", "1", 2},
  };
  TemporaryDirectory locales;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    Options o = options();
    o.environment["LANG"] = c.locale;
    o.environment["LC_ALL"] = c.locale;
    if (*c.charmap) {
      std::string make = "localedef -i en_US -f " + std::string(c.charmap) + " '" +
                         (locales.path() / c.locale).string() + "' 2>/dev/null";
      if (std::system(make.c_str()) != 0) {
        ADD_FAILURE() << "localedef could not make " << c.locale << " (package locales)";
        continue;
      }
      o.environment["LOCPATH"] = locales.path().string();
    }
    Session& s = start(o);
    int bellsBefore = s.bellCount();
    s.send(c.typed);
    std::string expected = "Type STARTING BALANCE, then press <ENTER>: " + c.echoed;
    EXPECT_TRUE(s.waitForText(expected, 1, 1)) << screen();
    EXPECT_TRUE(s.waitUntil([&] { return s.bellCount() - bellsBefore == c.bells; }))
        << s.bellCount() - bellsBefore << " bells";
    s.pump(milliseconds{50});
    EXPECT_EQ(s.bellCount() - bellsBefore, c.bells);
    EXPECT_EQ(s.textAt(1, 44 + static_cast<int>(c.echoed.size()), 1), " ");
  }
}

}  // namespace
}  // namespace tw::e2e
