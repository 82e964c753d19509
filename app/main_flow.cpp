// The top of the checkbook: the title screen, the loop of passes, and the top loop that alone
// ends the program.
#include <string>

#include "app/checkbook_state.h"

namespace tw {

namespace {
constexpr std::string_view rightsNotice = "(C) 2026 Tallywise. All rights kept.";
static_assert(rightsNotice.size() == 36);
}  // namespace

Program::Program(Platform& host)
    : platform(host),
      notesKept(host.passes.keepsNotes),
      errors(host),
      channels(host, errors),
      console(host, errors, channels),
      state(console.strings) {
  Screen& screen = console.screen;
  errors.link({
      .endStatement = [this] { console.endStatement(); },
      .closeAllChannels = [this] { channels.closeAllChannels(); },
      // Reports go into the screen when standard output is the screen, else to standard output.
      .writeReport = screen.outputIsConsole() ? std::function<void(uint8_t)>(
                                                    [&screen](uint8_t c) { screen.teletype(c); })
                                              : nullptr,
      .presentScreen = [&screen] { screen.present(); },
  });
}

bool answeredYes(Program& program, const StringVariable& answer) {
  TempString upper = program.console.strings.toUpper(answer.text());
  return StringSpace::compareStrings(upper.text(), "Y") == 0;
}

int runProgram(Program& program) {
  Errors& errors = program.errors;
  RunEnd end = errors.runTrapped([&program] {
    beginRun(program);
    showTitleScreen(program);
    while (runPass(program)) {
    }
  });
  // The exit question's yes, the error screen and a terminate request lead into the exit path.
  // An error on the way out that the trap still takes shows the error screen, which leads into
  // the exit path once more; a stop request while it runs ends it.
  bool exitPathRan = false;
  while (end == RunEnd::handled ||
         (!exitPathRan && (end == RunEnd::finished || end == RunEnd::terminate))) {
    if (end == RunEnd::terminate) program.platform.control.acceptStopRequest();
    exitPathRan = true;
    end = errors.runTrapped([&program] { exitProgram(program); });
  }
  return errors.finishProgram(end);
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

bool runPass(Program& program) {
  CheckbookState& state = program.state;
  program.console.screen.clearScreen();
  state.creditCount = 0;
  state.debitCount = 0;
  askStartingBalance(program);
  program.console.screen.setForeground(12);
  program.console.print.printText(
      "*** Limit " + std::to_string(entriesPerPass) + " Transactions per Pass ***", Ending::ended);
  program.console.print.printText("", Ending::ended);
  enterTransactions(program);
  listTransactions(program);
  return offerHardCopy(program);
}

void waitForKey(Program& program) {
  program.console.screen.setForeground(15);
  program.console.print.printText("Press any key to continue...", Ending::ended);
  program.console.print.printText("", Ending::ended);
  while (program.console.screen.pollKey().empty()) {
  }
}

}  // namespace tw
