// A run of the checkbook in its own directory, with its printers on files there, and the
// steps that most tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness.h"

namespace tw::e2e {

// The program's questions, as the screen shows them.
inline constexpr std::string_view pressAnyKey = "Press any key to continue...";
inline constexpr std::string_view hardCopyQuestion = "Print HardCopy? (Y/N, ENTER = NO):? ";
inline constexpr std::string_view portQuestion = "Output to LPT1, LPT2 or LPT3? (ENTER = LPT1):";
inline constexpr std::string_view exitQuestion = "Exit to DOS? (Y/N, ENTER = NO):? ";

// The hard copy of the worked example, byte for byte.
inline const std::string workedExamplePage =
    "CREDIT:     $50.00   BALANCE:     $150.00\r\n"
    " DEBIT:    -$20.50   BALANCE:     $129.50\r\n"
    "\r\n" +
    std::string(77, '-') +
    "\r\n"
    "Total CREDITS: 1 \r\n"
    " Total DEBITS: 1 \r\n"
    "\r\n"
    "FINAL BALANCE:     $129.50\r\n"
    "\f\r\n";

class CheckbookTest : public ::testing::Test {
 public:
  TemporaryDirectory directory;
  std::filesystem::path printerFile(int number) const {
    return directory.path() / ("printer" + std::to_string(number) + ".txt");
  }
  std::filesystem::path spoolFile() const { return directory.path() / "TWS-PRT.246"; }

  Options options() const {
    Options o;
    o.binary = TALLYWISE_BINARY;
    o.workingDirectory = directory.path();
    for (int n = 1; n <= 3; ++n)
      o.environment["TALLYWISE_LPT" + std::to_string(n)] = printerFile(n).string();
    return o;
  }

  // Starts the program and passes its title screen.
  Session& start(Options o) {
    session = std::make_unique<Session>(std::move(o));
    session->start();
    EXPECT_TRUE(session->waitForText("Press any key to continue...", 18, 25)) << screen();
    session->send("x");
    EXPECT_TRUE(session->waitForText("Type STARTING BALANCE, then press <ENTER>: ", 1, 1))
        << screen();
    return *session;
  }
  Session& start() { return start(options()); }

  // Types a line and Enter, then waits until the program is ready for more.
  void typeLine(std::string_view text, std::string_view expectNext) {
    session->send(text);
    session->send("\r");
    EXPECT_TRUE(session->waitForTextAnywhere(expectNext)) << "after " << text << "\n" << screen();
  }

  // The prompt for amount number `number`.
  static std::string amountPrompt(int number) {
    std::string prompt(1, ' ');
    prompt += std::to_string(number);
    prompt += " ) Enter Transaction Amount: $ ";
    return prompt;
  }

  // The worked example: starting balance 100, amounts 50 and -20.5, then an empty answer.
  void enterWorkedExample() {
    typeLine("100", " 1 ) Enter Transaction Amount: $ ");
    typeLine("50", " 2 ) Enter Transaction Amount: $ ");
    typeLine("-20.5", " 3 ) Enter Transaction Amount: $ ");
    typeLine("", "Final Balance:");
  }

  // The colours of the cells from `column` for `length` cells, all expected to be `colour`.
  ::testing::AssertionResult colourRun(int row, int column, int length, int colour) {
    for (int c = column; c < column + length; ++c) {
      int shown = session->cell(row, c).foreground;
      if (shown != colour)
        return ::testing::AssertionFailure()
               << "row " << row << " column " << c << " has colour " << shown << ", not " << colour
               << "\n"
               << screen();
    }
    return ::testing::AssertionSuccess();
  }

  std::string screen() { return session ? session->screenText() : std::string(); }

  std::unique_ptr<Session> session;
};

}  // namespace tw::e2e
