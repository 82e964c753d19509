// The end of a pass: the hard-copy offer, the printer, and the exit question.
#include <string>
#include <string_view>

#include "app/checkbook_state.h"

namespace tw {

namespace {

// The printer question names every printer of the table and the first as the default:
// "Output to LPT1, LPT2 or LPT3? (ENTER = LPT1):".
std::string portQuestion() {
  // The separator depends on the position: with three printers, i = 1 adds a comma and i = 2, the
  // last, adds " or ".
  std::string question = "Output to ";
  for (size_t i = 0; i < std::size(printerPorts); ++i) {
    if (i > 0) question += i + 1 == std::size(printerPorts) ? " or " : ", ";
    question += printerPorts[i].name;
  }
  return question + "? (ENTER = " + std::string(printerPorts[0].name) + "):";
}

}  // namespace

bool offerHardCopy(Program& program) {
  CheckbookState& state = program.state;
  LineInput& input = program.console.input;
  // The listing leaves this channel open for output, and printHardCopy opens the same number again
  // for input.
  program.channels.closeChannel({spoolChannel});
  program.console.print.printText("", Ending::ended);
  input.promptedInput("Print HardCopy? (Y/N, ENTER = NO):", questionForm);
  input.storeInputValue(state.hardCopyAnswer);
  program.console.endStatement();
  if (answeredYes(program, state.hardCopyAnswer)) {
    choosePrinter(program);
    printHardCopy(program);
    // After a hard copy the next pass starts at once; the exit question comes only when none was
    // wanted.
    return true;
  }
  input.promptedInput("Exit to DOS? (Y/N, ENTER = NO):", questionForm);
  input.storeInputValue(state.exitAnswer);
  program.console.endStatement();
  return !answeredYes(program, state.exitAnswer);
}

// Asks until the answer equals a whole name in the table, in upper or lower case, and returns with
// the printer channel open, as printHardCopy needs it.
void choosePrinter(Program& program) {
  CheckbookState& state = program.state;
  StringSpace& strings = program.console.strings;
  for (;;) {
    program.console.input.lineInput(portQuestion(), state.portAnswer, 1);
    // The port below may view this text, so it has to live until the comparisons are over.
    TempString upper = strings.toUpper(state.portAnswer.text());
    // An empty answer takes the first printer.
    std::string_view port = upper.text().empty() ? printerPorts[0].name : upper.text();
    for (const PrinterPort& printer : printerPorts) {
      if (port == printer.name) {
        program.channels.openChannel(printer.name, printerChannel, -1, modeOutput);
        return;
      }
    }
    program.console.print.printText("ERROR IN INPUT, Try Again...", Ending::ended);
  }
}

void printHardCopy(Program& program) {
  CheckbookState& state = program.state;
  Channels& channels = program.channels;
  Print& print = program.console.print;
  channels.openChannel(spoolFileName, spoolChannel, -1, modeInput);
  // The end is tested before each read, so a pass without entries copies no lines and prints only
  // the totals.
  while (channels.atEndOfChannel(spoolChannel) == 0) {
    channels.selectInputChannel(spoolChannel);
    program.console.input.lineInput("", state.spoolLine, 1);
    channels.selectOutputChannel(printerChannel);
    print.printText(state.spoolLine.text(), Ending::ended);
  }
  // The printer channel is selected anew for each print statement, so a line added to the totals
  // should go through here as well.
  auto toPrinter = [&channels](auto&& printItems) {
    channels.selectOutputChannel(printerChannel);
    printItems();
  };
  toPrinter([&] { print.printText("", Ending::ended); });
  toPrinter([&] { print.printText(std::string(ruleWidth, '-'), Ending::ended); });
  toPrinter([&] {
    print.printText("Total CREDITS:", Ending::open);
    print.printNumber(state.creditCount, Ending::ended);
  });
  toPrinter([&] {
    // The leading blank makes this label as wide as "Total CREDITS:", 14 characters, so the two
    // counts line up.
    print.printText(" Total DEBITS:", Ending::open);
    print.printNumber(state.debitCount, Ending::ended);
  });
  toPrinter([&] { print.printText("", Ending::ended); });
  static const CompiledTemplate finalBalance("FINAL BALANCE: $$######.##");
  toPrinter([&] { print.printFormatted(finalBalance, state.balance, Ending::ended); });
  // The form feed ends the page, so whatever is printed next starts on a new one.
  toPrinter([&] { print.printText("\f", Ending::ended); });
  // Both channel numbers must be free again, since the next pass reopens the work file for output.
  channels.closeAllChannels();
}

}  // namespace tw
