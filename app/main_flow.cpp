// The top of the checkbook: the title screen and the endless loop of passes.
#include "app/checkbook_state.h"

namespace tw {

namespace {
constexpr std::string_view rightsNotice = "(C) 2026 Tallywise. All rights kept.";
static_assert(rightsNotice.size() == 36);
}  // namespace

bool answeredYes(Program& program, const StringVariable& answer) {
  TempString upper = program.console.strings.toUpper(answer.text());
  return StringSpace::compareStrings(upper.text(), "Y") == 0;
}

void runProgram(Program& program) {
  program.errors.runTrapped([&program] {
    beginRun(program);
    showTitleScreen(program);
    for (;;) runPass(program);
  });
}

void showTitleScreen(Program& program) {
  Screen& screen = program.console.screen;
  Print& print = program.console.print;
  screen.clearScreen();
  struct TitleLine {
    int16_t row, column, colour;
    std::string_view text;
  };
  const TitleLine lines[] = {
      {5, 25, 10, "Tallywise - Version 1.0"},
      {6, 21, 14, rightsNotice},
      {9, 22, 9, "... a simple checkbook program ..."},
  };
  for (const TitleLine& line : lines) {
    screen.locate(line.row, line.column);
    screen.setForeground(line.colour);
    print.printText(line.text, Ending::ended);
  }
  screen.locate(18, 25);
  waitForKey(program);
}

void runPass(Program& program) {
  CheckbookState& state = program.state;
  program.console.screen.clearScreen();
  state.creditCount = 0;
  state.debitCount = 0;
  askStartingBalance(program);
  program.console.screen.setForeground(12);
  program.console.print.printText("*** Limit 60 Transactions per Pass ***", Ending::ended);
  program.console.print.printText("", Ending::ended);
  enterTransactions(program);
  listTransactions(program);
  offerHardCopy(program);
}

void waitForKey(Program& program) {
  program.console.screen.setForeground(15);
  program.console.print.printText("Press any key to continue...", Ending::ended);
  program.console.print.printText("", Ending::ended);
  while (program.console.screen.pollKey().empty()) {
  }
}

}  // namespace tw
