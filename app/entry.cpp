// The starting balance and the entry of up to 60 amounts.
#include "app/checkbook_state.h"

namespace tw {

// Collects a pass's input into the shared state: first the starting balance, then signed amounts
// from slot 1 up. The balance must be settled before the listing runs, because nothing is added up
// here: listTransactions adds the first entryCount amounts to it, and the result is the balance
// found here on the next pass.
void askStartingBalance(Program& program) {
  CheckbookState& state = program.state;
  Screen& screen = program.console.screen;
  Print& print = program.console.print;
  LineInput& input = program.console.input;
  // Zero stands for no balance yet, so a pass that follows a final balance of exactly 0 asks for
  // one outright, as the first pass does.
  if (state.balance != 0) {
    screen.setForeground(9);
    print.printText("STARTING BALANCE: ", Ending::open);
    screen.setForeground(15);
    static const CompiledTemplate balanceTemplate("$$######.##");
    print.printFormatted(balanceTemplate, state.balance, Ending::ended);
    print.printText("", Ending::ended);
    screen.setForeground(11);
    input.promptedInput("Input NEW STARTING BALANCE? (Y/N, NO=Default) ", questionForm);
    input.storeInputValue(state.newBalanceAnswer);
    program.console.endStatement();
    print.printText("", Ending::ended);
    // Any answer but Y or y, an empty one included, keeps the carried balance.
    if (answeredYes(program, state.newBalanceAnswer)) {
      input.promptedInput("Enter NEW STARTING BALANCE, then press <ENTER>: ", plainForm);
      input.storeInputValue(state.balance);
      program.console.endStatement();
    }
    return;
  }
  screen.setForeground(11);
  input.promptedInput("Type STARTING BALANCE, then press <ENTER>: ", plainForm);
  input.storeInputValue(state.balance);
  program.console.endStatement();
}

void showEntryHeader(Program& program) {
  Screen& screen = program.console.screen;
  Print& print = program.console.print;
  struct HeaderStep {
    int16_t colour;
    std::string_view text;
    Ending ending;
  };
  const HeaderStep steps[] = {
      {11, "", Ending::ended},
      {11, "Transaction Entry Options: ", Ending::open},
      {10, "##### credits, ", Ending::open},
      {12, "-##### debits, ", Ending::open},
      {15, "<ENTER> subtotals", Ending::ended},
      {15, "Note: Don't forget to enter a - for debit entries!", Ending::ended},
      {15, "", Ending::ended},
  };
  for (const HeaderStep& step : steps) {
    screen.setForeground(step.colour);
    print.printText(step.text, step.ending);
  }
}

void enterTransactions(Program& program) {
  CheckbookState& state = program.state;
  Print& print = program.console.print;
  LineInput& input = program.console.input;
  // headerDueBefore is false for entry 1, so the first header has to be requested here.
  state.entryHeaderFlag = true;
  // A full pass is assumed; only a zero entry lowers the count.
  state.entryCount = entriesPerPass;
  for (state.entryIndex = 1; state.entryIndex <= entriesPerPass; ++state.entryIndex) {
    if (headerDueBefore(state.entryIndex)) state.entryHeaderFlag = true;
    if (state.entryHeaderFlag) {
      showEntryHeader(program);
      state.entryHeaderFlag = false;
    }
    print.printNumber(state.entryIndex, Ending::open);
    print.printText(") Enter Transaction Amount: $", Ending::open);
    input.promptedInput(" ", plainForm);
    input.storeInputValue(state.amounts[state.entryIndex]);
    program.console.endStatement();
    if (state.amounts[state.entryIndex] == 0) {
      // The zero is not counted: at prompt 5 it leaves 4, at prompt 1 it leaves 0 and the listing
      // has no lines. Later slots may still hold an earlier pass's amounts, so readers must stop
      // at entryCount.
      state.entryCount = static_cast<int16_t>(state.entryIndex - 1);
      return;
    }
    notePass(program, PassNote::Kind::entryAccepted, state.entryIndex,
             state.amounts[state.entryIndex]);
    if (state.entryIndex == entriesPerPass) {
      program.console.screen.setForeground(12);
      print.printText("", Ending::ended);
      print.printText("Last transaction entered for this pass!", Ending::ended);
      print.printText("", Ending::ended);
      waitForKey(program);
    }
  }
}

}  // namespace tw
