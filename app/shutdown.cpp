// The protection around the run: the trap's error screen and the exit path.
#include <string>

#include "app/checkbook_state.h"
#include "io/shell_command.h"

namespace tw {

namespace {

// The command that removes the work file, at both ends of the run.
std::string deleteCommand() {
  std::string name(spoolFileName);
  return "IF EXIST " + name + " DEL " + name;
}

}  // namespace

void beginRun(Program& program) {
  program.errors.armErrorTrap([&program] { showErrorScreen(program); });
  runShellCommand(deleteCommand(), program.platform, program.errors, program.console.screen);
}

void showErrorScreen(Program& program) {
  Screen& screen = program.console.screen;
  Print& print = program.console.print;
  screen.clearScreen();
  screen.setForeground(15);
  print.printText("", Ending::ended);
  print.printText("AN ERROR HAS OCCURED... EXITING TO DOS!", Ending::ended);
  print.printText("", Ending::ended);
  screen.setForeground(12);
  print.printText("ERROR CODE: ", Ending::open);
  print.printNumber(numberOf(program.errors.errorNumber()), Ending::ended);
  screen.setForeground(11);
  print.printText("LINE NUMBER: ", Ending::open);
  print.printNumber(program.errors.errorLine(), Ending::ended);
  print.printText("", Ending::ended);
  notePass(program, PassNote::Kind::errorShown);
  // The top loop takes the program on into the exit path.
}

void exitProgram(Program& program) {
  program.channels.closeAllChannels();
  runShellCommand(deleteCommand(), program.platform, program.errors, program.console.screen);
}

}  // namespace tw
