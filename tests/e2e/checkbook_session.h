// A run of the checkbook in its own directory, with its printers on files there, and the
// steps that most tests share.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/checkbook_state.h"
#include "tests/e2e/harness.h"

namespace tw::e2e {

// The program's questions, as the screen shows them.
inline constexpr std::string_view pressAnyKey = "Press any key to continue...";
inline constexpr std::string_view startingBalancePrompt =
    "Type STARTING BALANCE, then press <ENTER>: ";
inline constexpr std::string_view hardCopyQuestion = "Print HardCopy? (Y/N, ENTER = NO):? ";
// A name in lower case, as a user might type it or an earlier run might have left it.
inline std::string lowerCase(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// "*** Limit 60 Transactions per Pass ***", with the pass limit.
inline const std::string limitNotice =
    "*** Limit " + std::to_string(entriesPerPass) + " Transactions per Pass ***";

// The listing lines after which a full pass waits for a key: every `linesPerPause` lines while
// more follow, and the last line.
inline std::vector<int> fullPassPauses() {
  std::vector<int> pauses;
  for (int line = linesPerPause; line < entriesPerPass; line += linesPerPause)
    pauses.push_back(line);
  pauses.push_back(entriesPerPass);
  return pauses;
}

// "Output to LPT1, LPT2 or LPT3? (ENTER = LPT1):", with the names of the printer table.
inline const std::string portQuestion = [] {
  std::string question = "Output to ";
  for (size_t i = 0; i < std::size(printerPorts); ++i) {
    if (i > 0) question += i + 1 == std::size(printerPorts) ? " or " : ", ";
    question += printerPorts[i].name;
  }
  return question + "? (ENTER = " + std::string(printerPorts[0].name) + "):";
}();
inline constexpr std::string_view exitQuestion = "Exit to DOS? (Y/N, ENTER = NO):? ";

// The hard copy of the worked example, byte for byte.
inline const std::string workedExamplePage =
    "CREDIT:     $50.00   BALANCE:     $150.00\r\n"
    " DEBIT:    -$20.50   BALANCE:     $129.50\r\n"
    "\r\n" +
    std::string(ruleWidth, '-') +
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
  std::filesystem::path spoolFile() const { return directory.path() / spoolFileName; }

  Options options() const {
    Options o;
    o.binary = TALLYWISE_BINARY;
    o.workingDirectory = directory.path();
    for (const PrinterPort& port : printerPorts)
      o.environment[std::string(port.setting)] = printerFile(port.number).string();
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

  // From the wait after the final balance: no hard copy, then the exit; the run ends with 0.
  void exitFromTheFinalWait() {
    session->send("x");
    typeLine("", exitQuestion);
    session->send("y\r");
    std::optional<ExitStatus> status = session->waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
  }

  // The colours of the cells from `column` for `length` cells, all expected to be `colour`.
  ::testing::AssertionResult colourRun(int row, int column, int length, int colour) {
    for (int c = column; c < column + length; ++c) {
      int shown = session->cell(row, c).foreground;
      if (shown != colour)
        return ::testing::AssertionFailure() << "row " << row << " column " << c << " has colour "
                                             << shown << ", not " << colour << "\n"
                                             << screen();
    }
    return ::testing::AssertionSuccess();
  }

  std::string screen() { return session ? session->screenText() : std::string(); }

  std::unique_ptr<Session> session;
};

}  // namespace tw::e2e
