// The hard copy, the exit question, the error screen and the delete command at both ends.
#include <fstream>

#include "tests/e2e/checkbook_session.h"

namespace tw::e2e {
namespace {

using HardCopyTest = CheckbookTest;

// The rows of the error screen for `code`.
void expectErrorScreen(CheckbookTest& test, Session& s, int code) {
  // A failed ASSERT leaves only this helper, so the calling test goes on to its own checks after
  // it.
  ASSERT_TRUE(s.waitForText("AN ERROR HAS OCCURED... EXITING TO DOS!", 2, 1)) << s.screenText();
  EXPECT_TRUE(test.colourRun(2, 1, 39, 15));
  // The number is followed by a space that is compared but not coloured: for 27 the text is 16
  // columns and the colour run covers 15.
  std::string codeText = "ERROR CODE:  " + std::to_string(code) + " ";
  EXPECT_EQ(s.textAt(4, 1, static_cast<int>(codeText.size())), codeText);
  EXPECT_TRUE(test.colourRun(4, 1, static_cast<int>(codeText.size()) - 1, 12));
  EXPECT_EQ(s.textAt(5, 1, 16), "LINE NUMBER:  0 ");
  EXPECT_TRUE(test.colourRun(5, 1, 15, 11));
  EXPECT_EQ(s.rowText(1), std::string(80, ' '));
  EXPECT_EQ(s.rowText(3), std::string(80, ' '));
}

TEST_F(HardCopyTest, WorkedExampleGoesToLpt1ByteForByte) {
  Session& s = start();
  enterWorkedExample();
  s.send("x");
  typeLine("y", portQuestion);
  // Waiting for this prompt also orders the read below: the printer is closed before the next pass
  // begins, so its file is then complete.
  typeLine("", "Input NEW STARTING BALANCE?");  // a hard copy starts the next pass at once
  // The carried balance is the example's result: 100.00 + 50.00 - 20.50 = 129.50.
  EXPECT_TRUE(s.waitForText("STARTING BALANCE:     $129.50", 1, 1)) << screen();
  EXPECT_EQ(readFileBytes(printerFile(1)), workedExamplePage);
}

TEST_F(HardCopyTest, PortAnswersChooseOrAreRefused) {
  Session& s = start();
  enterWorkedExample();
  s.send("x");
  typeLine("Y", portQuestion);
  // The name after the last printer, a number, and a DOS device that is no printer here.
  const std::string unknownPrinter = "LPT" + std::to_string(std::size(printerPorts) + 1);
  // The views point into `unknownPrinter`, which therefore has to outlive the loop.
  for (std::string_view refused :
       {std::string_view(unknownPrinter), std::string_view("1"), std::string_view("PRN")}) {
    s.send(refused);
    s.send("\r");
    EXPECT_TRUE(s.waitUntil([&] {
      // Rows are counted from the cursor, read afresh at each look, because the question is asked
      // again lower down after a refusal.
      int row = s.cursor().row;
      return s.textAt(row - 1, 1, 28) == "ERROR IN INPUT, Try Again..." &&
             s.textAt(row, 1, static_cast<int>(portQuestion.size())) == portQuestion;
    })) << refused
        << "\n"
        << screen();
  }
  // Lower case is accepted too. Index 2 is the third port, so its output is in printerFile(3).
  typeLine(lowerCase(printerPorts[2].name), "STARTING BALANCE: ");
  EXPECT_EQ(readFileBytes(printerFile(3)), workedExamplePage);
  // LPT1 is the default, so a refused answer that fell back to it would have left this file.
  EXPECT_FALSE(std::filesystem::exists(printerFile(1)));
}

TEST_F(HardCopyTest, SecondPassOffersTheCarriedBalance) {
  Session& s = start();
  enterWorkedExample();
  s.send("x");
  typeLine("", exitQuestion);
  typeLine("n", "Input NEW STARTING BALANCE? (Y/N, NO=Default) ? ");
  EXPECT_EQ(s.textAt(1, 1, 29), "STARTING BALANCE:     $129.50");
  // The label fills columns 1 to 18 and the amount's field the next 11, which together make the 29
  // columns compared above.
  EXPECT_TRUE(colourRun(1, 1, 18, 9));
  EXPECT_TRUE(colourRun(1, 19, 11, 15));
  EXPECT_EQ(s.textAt(3, 1, 48), "Input NEW STARTING BALANCE? (Y/N, NO=Default) ? ");
  EXPECT_TRUE(colourRun(3, 1, 48, 11));
  // Any answer but Y keeps the balance.
  typeLine("yes", limitNotice);
  // No amount is entered in this pass, so the final balance equals the carried one.
  typeLine("", "Final Balance:     $129.50");
}

TEST_F(HardCopyTest, DeclineAndExitLeavesTheScreenAndNoSpoolFile) {
  Session& s = start();
  enterWorkedExample();
  s.send("x");
  ASSERT_TRUE(s.waitForTextAnywhere(hardCopyQuestion)) << screen();
  typeLine("n", exitQuestion);
  // Sent without typeLine, as no further prompt follows this answer.
  s.send("Y\r");
  std::optional<ExitStatus> status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_FALSE(std::filesystem::exists(spoolFile()));
  EXPECT_NE(s.screenText().find("Final Balance:     $129.50"), std::string::npos);
  EXPECT_NE(s.screenText().find("Exit to DOS? (Y/N, ENTER = NO):? Y"), std::string::npos);
  EXPECT_EQ(s.currentModes(), s.initialModes()) << describeModes(s.currentModes());
}

TEST_F(HardCopyTest, PrinterFailuresEndInTheErrorScreen) {
  struct Case {
    const char* what;
    const char* variable;  // the printer's setting
    const char* setting;
    const char* port;  // the answer to the port question
    int error;
  };
  // Writes to /dev/full fail with ENOSPC, which gives error 27 on the default port. The command in
  // the second case reads everything and then exits with 1, so only its exit status tells of the
  // failure, as error 57.
  const Case cases[] = {
      {"a full device is out of paper", "TALLYWISE_LPT1", "/dev/full", "", 27},
      {"a spooler that fails", "TALLYWISE_LPT2", "|cat >/dev/null; exit 1", "LPT2", 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh options for each case keep one printer's setting out of the next run.
    Options o = options();
    o.environment[c.variable] = c.setting;
    Session& s = start(o);
    enterWorkedExample();
    s.send("x");
    typeLine("y", portQuestion);
    s.send(c.port);
    s.send("\r");
    expectErrorScreen(*this, s, c.error);
    std::optional<ExitStatus> status = s.waitForExit();
    ASSERT_TRUE(status);
    // A trapped error still ends with status 0, and the work file is removed on this path as well.
    EXPECT_EQ(status->code, 0);
    EXPECT_FALSE(std::filesystem::exists(spoolFile()));
  }
}

TEST_F(HardCopyTest, MissingInterpreterShowsTheErrorScreenThenTheUntrappedReport) {
  Options o = options();
  // The start-up delete runs through COMSPEC, so a path that does not exist makes it fail before
  // the title, with error 5.
  o.environment["COMSPEC"] = (directory.path() / "no-such-shell").string();
  // The session is made directly because start() goes on past the title, which this run does not
  // reach.
  session = std::make_unique<Session>(o);
  Session& s = *session;
  s.start();
  expectErrorScreen(*this, s, 5);
  ASSERT_TRUE(s.waitForTextAnywhere("Hit any key to return to system")) << screen();
  EXPECT_NE(s.screenText().find("Illegal function call in line No line number in module TWS"
                                "      at address "),
            std::string::npos)
      << screen();
  EXPECT_FALSE(s.waitForExit(milliseconds{300}));  // it waits for a key
  s.send("x");
  std::optional<ExitStatus> status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

// The work file left by an earlier run goes before the title; the same name in lower case is
// another file of the user's, and stays as it is.
TEST_F(HardCopyTest, LeftoverSpoolFileIsDeletedBeforeTheTitle) {
  // Each temporary stream closes at the end of its statement, so both files are fully written
  // before the program starts.
  std::ofstream(spoolFile()) << "left over\r\n";
  std::ofstream(directory.path() / lowerCase(spoolFileName)) << "the user's\n";
  session = std::make_unique<Session>(options());
  session->start();
  // The title is still waiting for its key here, so a file gone by now was deleted before it.
  ASSERT_TRUE(session->waitForText("Press any key to continue...", 18, 25)) << screen();
  EXPECT_FALSE(std::filesystem::exists(spoolFile()));
  EXPECT_EQ(readFileBytes(directory.path() / lowerCase(spoolFileName)), "the user's\n");
}

}  // namespace
}  // namespace tw::e2e
