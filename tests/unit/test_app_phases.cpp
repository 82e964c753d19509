// The phases of a pass, each on its main path, on the fake host: typed keys in, the screen's
// rows, the work file, the printer's bytes and the child programs asked for out.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/checkbook_state.h"
#include "tests/fake/fake_platform.h"

namespace tw {
namespace {

// The work file's canonical path, and the command that deletes it.
const std::string spool = "C:\\" + std::string(spoolFileName);
const std::string deleteCommand =
    "IF EXIST " + std::string(spoolFileName) + " DEL " + std::string(spoolFileName);

class AppPhaseTest : public ::testing::Test {
 protected:
  fake::FakePlatform host;
  Program program{host.platform};
  CheckbookState& state = program.state;
  // Every image the phases presented told truly what changed.
  void TearDown() override { EXPECT_EQ(host.terminal.untoldChanges, 0); }

  // The text of a row as the program last drew it, without its trailing blanks.
  std::string row(int r) {
    program.console.screen.present();
    std::string text = host.row(r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  int cursorRow() const { return program.console.screen.state().cursorRow; }
  // How often the delete command looked for the work file: once for each time it ran.
  int deleteCommands() const {
    std::vector<std::string> trace = host.files.fileTrace();
    return static_cast<int>(std::count_if(trace.begin(), trace.end(), [](const std::string& call) {
      return call.rfind("find " + spool, 0) == 0;
    }));
  }
};

TEST_F(AppPhaseTest, StartingBalanceAskedOnTheFirstPassAndOfferedLater) {
  program.console.screen.clearScreen();
  host.keyboard.type("100\r");
  askStartingBalance(program);
  EXPECT_EQ(state.balance, 100.0f);
  EXPECT_EQ(row(1), "Type STARTING BALANCE, then press <ENTER>: 100");

  program.console.screen.clearScreen();
  host.keyboard.type("y\r-5.25\r");
  askStartingBalance(program);
  EXPECT_EQ(state.balance, -5.25f);
  EXPECT_EQ(row(1), "STARTING BALANCE:     $100.00");
  EXPECT_EQ(row(3), "Input NEW STARTING BALANCE? (Y/N, NO=Default) ? y");
  EXPECT_EQ(row(5), "Enter NEW STARTING BALANCE, then press <ENTER>: -5.25");
}

TEST_F(AppPhaseTest, EntryTakesAmountsUntilAnEmptyAnswer) {
  program.console.screen.clearScreen();
  host.keyboard.type("50\r-20.5\r\r");
  enterTransactions(program);
  EXPECT_EQ(state.entryCount, 2);
  EXPECT_EQ(state.amounts[1], 50.0f);
  EXPECT_EQ(state.amounts[2], -20.5f);
  EXPECT_EQ(row(2), "Transaction Entry Options: ##### credits, -##### debits, <ENTER> subtotals");
  EXPECT_EQ(row(5), " 1 ) Enter Transaction Amount: $ 50");
  EXPECT_EQ(row(7), " 3 ) Enter Transaction Amount: $");
}

TEST_F(AppPhaseTest, AFullPassEndsWithTheNoticeAndAWait) {
  program.console.screen.clearScreen();
  for (int i = 1; i <= entriesPerPass; ++i) host.keyboard.type("1\r");
  host.keyboard.type("x");  // the key of the wait after the last amount
  enterTransactions(program);
  EXPECT_EQ(state.entryCount, entriesPerPass);
  EXPECT_TRUE(host.keyboard.keys.empty());
  EXPECT_EQ(row(cursorRow() - 4), "Last transaction entered for this pass!");
  EXPECT_EQ(row(cursorRow() - 2), "Press any key to continue...");
}

TEST_F(AppPhaseTest, ListingWritesTheScreenAndTheWorkFile) {
  program.console.screen.clearScreen();
  state.balance = 100;
  state.amounts[1] = 50;
  state.amounts[2] = -20.5f;
  state.entryCount = 2;
  host.keyboard.type("x");
  listTransactions(program);
  EXPECT_EQ(state.balance, 129.5f);
  EXPECT_EQ(state.creditCount, 1);
  EXPECT_EQ(state.debitCount, 1);
  // Put together piece by piece, as the hard copy's page below is, for GCC 12's false warning.
  std::string credit = "CREDIT:     $50.00";
  credit.append(31, ' ') += "        BALANCE:     $150.00";
  EXPECT_EQ(row(2), credit);
  std::string finalBalance(51, ' ');
  finalBalance += "Final Balance:     $129.50";
  EXPECT_EQ(row(6), finalBalance);
  program.channels.closeChannel({spoolChannel});
  EXPECT_EQ(host.files.contents(spool),
            "CREDIT:     $50.00   BALANCE:     $150.00\r\n"
            " DEBIT:    -$20.50   BALANCE:     $129.50\r\n");
}

TEST_F(AppPhaseTest, HardCopyCopiesTheWorkFileToThePrinter) {
  state.balance = 129.5f;
  state.creditCount = 1;
  state.debitCount = 1;
  host.files.putFile(spool, "CREDIT:     $50.00   BALANCE:     $150.00\r\n");
  host.keyboard.type("y\rlpt2\r");
  offerHardCopy(program);
  EXPECT_EQ(host.files.contents("LPT2"), "CREDIT:     $50.00   BALANCE:     $150.00\r\n\r\n" +
                                             std::string(ruleWidth, '-') +
                                             "\r\nTotal CREDITS: 1 \r\n Total DEBITS: 1 \r\n\r\n"
                                             "FINAL BALANCE:     $129.50\r\n\f\r\n");
  EXPECT_EQ(program.channels.find(spoolChannel), nullptr);
  EXPECT_EQ(program.channels.find(printerChannel), nullptr);
}

TEST_F(AppPhaseTest, TheRunDeletesTheWorkFileAtBothEnds) {
  // Without COMSPEC the program carries the delete command out itself; no child runs.
  host.files.putFile(spool, "left by an earlier run");
  host.files.putFile("C:\\KEEP.TXT", "the user's");
  beginRun(program);
  EXPECT_FALSE(host.files.exists(spool));
  program.channels.openChannel(spoolFileName, spoolChannel, -1, modeOutput);
  exitProgram(program);
  EXPECT_EQ(program.channels.find(spoolChannel), nullptr);
  EXPECT_FALSE(host.files.exists(spool));
  EXPECT_EQ(host.files.contents("C:\\KEEP.TXT"), "the user's");
  EXPECT_TRUE(host.process.runs.empty());
}

TEST_F(AppPhaseTest, WithComspecTheInterpreterDeletesTheWorkFileAtBothEnds) {
  host.process.env = {"COMSPEC=C:\\COMMAND.COM"};
  beginRun(program);
  ASSERT_EQ(host.process.runs.size(), 1u);
  EXPECT_EQ(host.process.runs[0].arguments, (std::vector<std::string>{"/C", deleteCommand}));
  program.channels.openChannel(spoolFileName, spoolChannel, -1, modeOutput);
  exitProgram(program);
  EXPECT_EQ(program.channels.find(spoolChannel), nullptr);
  ASSERT_EQ(host.process.runs.size(), 2u);
  EXPECT_EQ(host.process.runs[1].arguments, host.process.runs[0].arguments);
}

// The whole run through the top loop: the title's key, a pass without amounts, the listing's
// key, and then what `answers` says.
class TopLoopTest : public AppPhaseTest {
 protected:
  int run(std::string_view answers) {
    host.keyboard.type("x100\r\rx");
    host.keyboard.type(answers);
    return runProgram(program);
  }
};

TEST_F(TopLoopTest, TheExitQuestionsYesEndsThroughTheExitPath) {
  EXPECT_EQ(run("\ry\r"), 0);
  EXPECT_EQ(deleteCommands(), 2);  // the delete command at both ends
  EXPECT_TRUE(host.keyboard.keys.empty());
  EXPECT_EQ(program.errors.errorNumber(), ErrorNumber::none);
}

TEST_F(TopLoopTest, ErrorScreenReportsTheNumberAndEnds) {
  // The printer is out of paper at the first byte of the hard copy.
  HostStatus outOfPaper{HostFailure::critical, {critical::outOfPaper, true, false, false}};
  host.files.injections.emplace_back(fake::FileCall::write, 1, outOfPaper, std::nullopt, false,
                                     "LPT1");
  EXPECT_EQ(run("y\r\r"), 0);
  EXPECT_EQ(row(2), "AN ERROR HAS OCCURED... EXITING TO DOS!");
  EXPECT_EQ(row(4), "ERROR CODE:  27");
  EXPECT_EQ(row(5), "LINE NUMBER:  0");
  EXPECT_EQ(cursorRow(), 7);
  // The delete command at both ends, carried out in the program.
  EXPECT_TRUE(host.process.runs.empty());
  EXPECT_EQ(deleteCommands(), 2);
  EXPECT_EQ(row(9), "");  // no return prompt after the error screen
  ASSERT_FALSE(host.passes.kept.empty());
  EXPECT_EQ(host.passes.kept.back().kind, PassNote::Kind::errorShown);
  EXPECT_EQ(host.passes.kept.back().error, numberOf(ErrorNumber::outOfPaper));
}

// The notes of a pass: every amount as it is kept, the listing's start, lines and end with the
// running balance in cents, and the error screen's number; a host that keeps no notes is told
// nothing.
TEST(PassNotes, ThePassIsNotedInCents) {
  using Kind = PassNote::Kind;
  using Kept = fake::FakePassNotes::Kept;
  const std::vector<Kept> expected = {
      {Kind::entryAccepted, 1, "50.00", "", 0, 0, 0},
      {Kind::entryAccepted, 2, "-20.50", "", 0, 0, 0},
      {Kind::entryAccepted, 3, "0.00", "", 0, 0, 0},
      {Kind::listingStarted, 0, "", "100.00", 0, 0, 0},
      {Kind::lineListed, 1, "50.00", "150.00", 1, 0, 0},
      {Kind::lineListed, 2, "-20.50", "129.50", 1, 1, 0},
      {Kind::lineListed, 3, "0.00", "129.50", 2, 1, 0},
      {Kind::finalBalance, 0, "", "129.50", 2, 1, 0},
  };
  // The same pass on a host that keeps the notes and on one that keeps none.
  for (const bool listening : {true, false}) {
    fake::FakePlatform pass;
    pass.passes.keepsNotes = listening;
    Program passProgram{pass.platform};
    passProgram.console.screen.clearScreen();
    passProgram.state.balance = 100;
    pass.keyboard.type("50\r-20.5\r0.004\r\rx");
    enterTransactions(passProgram);
    listTransactions(passProgram);
    EXPECT_EQ(pass.passes.kept, listening ? expected : std::vector<Kept>{}) << listening;
  }
}

// A stop request from outside, answered by the wait at the exit question: a terminate request
// ends through the exit path as the question's yes does; a break writes "*Break*" there and ends
// without the delete command.
TEST_F(TopLoopTest, AStopRequestAtAPromptEndsTheRunFromTheTopLoop) {
  host.keyboard.stopWhenKeysRunOut = WaitEnd::stopRequested;
  EXPECT_EQ(run("\r"), 0);
  EXPECT_EQ(deleteCommands(), 2);
  EXPECT_EQ(host.control.accepted, 2);  // as the exit path begins, and again at the end
  EXPECT_EQ(program.errors.errorNumber(), ErrorNumber::none);
}

TEST_F(TopLoopTest, ABreakAtAPromptEndsWithoutTheExitPath) {
  host.keyboard.stopWhenKeysRunOut = WaitEnd::breakRequested;
  host.keyboard.arriving = {{'q', ScanCode::none}};  // the return prompt's key
  EXPECT_EQ(run("\r"), 0);
  EXPECT_EQ(deleteCommands(), 1);  // the delete command at the start only
  int at = cursorRow();
  EXPECT_EQ(row(at - 2), "Exit to DOS? (Y/N, ENTER = NO):? *Break*");
  EXPECT_EQ(row(at - 1), "Hit any key to return to system");
  EXPECT_TRUE(host.keyboard.arriving.empty() && host.keyboard.keys.empty());
  EXPECT_EQ(program.errors.errorNumber(), ErrorNumber::breakStop);
}

}  // namespace
}  // namespace tw
