// The listing with its running balance, the spool file and the pauses.
#include "tests/e2e/checkbook_session.h"

namespace tw::e2e {
namespace {

using ListingTest = CheckbookTest;

TEST_F(ListingTest, WorkedExampleOnTheScreenAndInTheSpoolFile) {
  Session& s = start();
  enterWorkedExample();
  // Rows 8 to 10 hold the three prompts; the listing follows.
  EXPECT_EQ(s.textAt(11, 1, ruleWidth), std::string(ruleWidth, '='));
  EXPECT_TRUE(colourRun(11, 1, ruleWidth, 7));
  struct Line {
    int row;
    std::string_view amount, balance;
    int colour;
  } lines[] = {
      {12, "CREDIT:     $50.00", "        BALANCE:     $150.00", 10},
      {13, " DEBIT:    -$20.50", "        BALANCE:     $129.50", 12},
  };
  // Each listing line fills 77 columns: 18 for the amount, 31 blanks and 28 for the balance. The
  // amount's colour runs on through the blanks to column 49. From a start of 100 the balances are
  // 100 + 50 = 150 and 150 - 20.50 = 129.50.
  for (const Line& line : lines) {
    SCOPED_TRACE(line.amount);
    EXPECT_EQ(s.textAt(line.row, 1, 18), line.amount);
    EXPECT_EQ(s.textAt(line.row, 19, 31), std::string(31, ' '));
    EXPECT_EQ(s.textAt(line.row, 50, 28), line.balance);
    EXPECT_TRUE(colourRun(line.row, 1, 49, line.colour));
    EXPECT_TRUE(colourRun(line.row, 50, 28, 13));
  }
  EXPECT_EQ(s.rowText(14), std::string(80, ' '));
  EXPECT_EQ(s.textAt(15, 1, ruleWidth), std::string(ruleWidth, '-'));
  EXPECT_TRUE(colourRun(15, 1, ruleWidth, 15));
  EXPECT_EQ(s.textAt(16, 1, 77), std::string(51, ' ') + "Final Balance:     $129.50");
  EXPECT_TRUE(colourRun(16, 1, 77, 10));
  EXPECT_EQ(s.textAt(17, 1, 28), "Press any key to continue...");

  // The spool file is complete once the hard-copy offer has closed it.
  s.send("x");
  ASSERT_TRUE(s.waitForTextAnywhere("Print HardCopy? (Y/N, ENTER = NO):? ")) << screen();
  // The spool lines are narrower than the screen's, with 3 blanks between amount and balance
  // instead of 39, and end in CR LF.
  EXPECT_EQ(readFileBytes(spoolFile()),
            "CREDIT:     $50.00   BALANCE:     $150.00\r\n"
            " DEBIT:    -$20.50   BALANCE:     $129.50\r\n");
}

// The final balance is green from zero up and red below it, also where both show as zero
// cents; and the pass after a final balance of exactly zero asks for a starting balance as the
// first pass does, while one after any other offers the balance it carries.
TEST_F(ListingTest, FinalBalanceIsGreenFromZeroUpAndRedBelowIt) {
  constexpr int green = 10, red = 12;
  struct Case {
    std::string_view starting, amount;  // typed
    std::string_view shown;             // the final balance's field
    int colour;
    bool exactlyZero;
  } cases[] = {
      {"10", "-20", "    -$10.00", red, false},   {"10", "-10", "      $0.00", green, true},
      {"0", "-0.001", "     -$0.00", red, false}, {"0", "0.001", "      $0.00", green, false},
      {"0", "0.01", "      $0.01", green, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.starting) + " " + std::string(c.amount));
    Session& s = start();
    typeLine(c.starting, amountPrompt(1));
    typeLine(c.amount, amountPrompt(2));
    typeLine("", "Final Balance:");
    int row = 0;
    for (int r = 1; r <= screenRows && row == 0; ++r)
      if (s.rowText(r).find("Final Balance:") != std::string::npos) row = r;
    ASSERT_NE(row, 0) << screen();
    EXPECT_EQ(s.textAt(row, 52, 26), "Final Balance: " + std::string(c.shown));
    EXPECT_TRUE(colourRun(row, 1, 77, c.colour));

    // The next pass, with neither a hard copy nor the exit.
    s.send("x");
    typeLine("", exitQuestion);
    s.send("\r");
    if (c.exactlyZero) {
      EXPECT_TRUE(s.waitForText("Type STARTING BALANCE, then press <ENTER>: ", 1, 1)) << screen();
    } else {
      EXPECT_TRUE(s.waitForText("STARTING BALANCE: " + std::string(c.shown), 1, 1)) << screen();
      EXPECT_TRUE(s.waitForTextAnywhere("Input NEW STARTING BALANCE?")) << screen();
    }
    session.reset();
  }
}

// Enters `count` amounts of 1 from a starting balance of 0.
void enterOnes(CheckbookTest& test, Session& s, int count) {
  test.typeLine("0", " 1 ) Enter Transaction Amount: $ ");
  // The last amount is sent separately because what follows it depends on the count. For 20
  // amounts the loop enters 19 and waits for prompts 2 to 20.
  for (int n = 1; n < count; ++n) test.typeLine("1", CheckbookTest::amountPrompt(n + 1));
  s.send("1\r");
  if (count < entriesPerPass) {
    // Below the limit another prompt follows, and an empty entry ends it; at the limit a notice
    // waits for a key instead.
    s.send("\r");
  } else {
    EXPECT_TRUE(s.waitForTextAnywhere("Last transaction entered for this pass!"));
    s.send("x");
  }
}

// Whether the program waits at a pause whose last listing line shows the balance `after`.
bool pausedAfter(Session& s, int after) {
  return s.waitUntil(
      [&] {
        int row = s.cursor().row;
        // From row 4 on, row - 3 is a real screen row. Returning false only means that the wait
        // looks again.
        if (row < 4 || s.textAt(row - 2, 1, 28) != "Press any key to continue...") return false;
        // Amounts of 1 from a balance of 0 make the balance equal the line count. The dollar sign
        // keeps 20 from matching inside $120.00.
        std::string balance = std::string("$").append(std::to_string(after)).append(".00");
        return s.rowText(row - 3).find("BALANCE:") != std::string::npos &&
               s.rowText(row - 3).find(balance) != std::string::npos;
      },
      milliseconds{3000});
}

TEST_F(ListingTest, PausesEveryTwentyLines) {
  struct Case {
    int amounts;
    std::vector<int> pauses;
  } cases[] = {{linesPerPause, {}},
               {linesPerPause + 1, {linesPerPause}},
               {2 * linesPerPause, {linesPerPause}},
               {entriesPerPass, fullPassPauses()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amounts);
    Session& s = start();
    enterOnes(*this, s, c.amounts);
    for (int after : c.pauses) {
      ASSERT_TRUE(pausedAfter(s, after)) << screen();
      s.send("x");
    }
    // An unexpected further pause would hold back the final balance and make this wait fail.
    ASSERT_TRUE(s.waitForTextAnywhere("Final Balance:")) << screen();
    // The six blanks fit totals of two digits, such as $20.00; a third digit would take one of
    // them.
    std::string final = "Final Balance:      $" + std::to_string(c.amounts) + ".00";
    EXPECT_TRUE(s.waitForTextAnywhere(final)) << screen();
    // This destroys the session before the next case starts its own, so the reference s must not
    // be used after it.
    session.reset();
  }
}

}  // namespace
}  // namespace tw::e2e
