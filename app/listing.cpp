// The listing of a pass: each amount with the running balance, on the screen and into the
// spool file, and the final balance.
#include <cmath>
#include <string>

#include "app/checkbook_state.h"

namespace tw {

namespace {

// The listing's templates, each scanned once for the run.
struct ListingTemplates {
  CompiledTemplate credit{"CREDIT: $$#####.##"};
  CompiledTemplate debit{" DEBIT: $$#####.##"};
  CompiledTemplate balanceOnScreen{std::string(8, ' ') + "BALANCE: $$######.##"};
  CompiledTemplate balanceInSpool{std::string(3, ' ') + "BALANCE: $$######.##"};
  CompiledTemplate finalBalance{std::string(51, ' ') + "Final Balance: $$######.##"};
};

const ListingTemplates& listingTemplates() {
  static const ListingTemplates templates;
  return templates;
}

// The listing's pause, when one is due.
void pauseIfDue(Program& program) {
  if (!program.state.listingPauseFlag) return;
  program.console.screen.setForeground(15);
  waitForKey(program);
  program.state.listingPauseFlag = false;
}

}  // namespace

void listTransactions(Program& program) {
  CheckbookState& state = program.state;
  Screen& screen = program.console.screen;
  Print& print = program.console.print;
  Channels& channels = program.channels;
  const ListingTemplates& templates = listingTemplates();
  const std::string gapOnScreen(31, ' ');  // made once, not for every line

  screen.setForeground(7);
  print.printText(std::string(ruleWidth, '='), Ending::ended);
  state.listingPauseFlag = false;
  channels.openChannel(spoolFileName, spoolChannel, -1, modeOutput);
  notePass(program, PassNote::Kind::listingStarted, 0, 0, state.balance);
  for (state.listingIndex = 1; state.listingIndex <= state.entryCount; ++state.listingIndex) {
    if (pauseDueBefore(state.listingIndex)) state.listingPauseFlag = true;
    pauseIfDue(program);
    Amount amount = state.amounts[state.listingIndex];
    int16_t lineColour = 10;
    const CompiledTemplate* amountTemplate = &templates.credit;
    if (amount > 0) {
      ++state.creditCount;
    } else if (amount < 0) {
      ++state.debitCount;
      lineColour = 12;
      amountTemplate = &templates.debit;
    }
    // Single-precision addition rounds the exact sum once, to nearest.
    Amount sum = state.balance + amount;
    if (std::isinf(sum)) program.errors.raiseError(ErrorNumber::overflow);
    state.balance = sum;

    screen.setForeground(lineColour);
    print.printFormatted(*amountTemplate, amount, Ending::open);
    program.console.endStatement();
    print.printText(gapOnScreen, Ending::open);
    screen.setForeground(13);
    print.printFormatted(templates.balanceOnScreen, state.balance, Ending::ended);

    channels.selectOutputChannel(spoolChannel);
    print.printFormatted(*amountTemplate, amount, Ending::open);
    program.console.endStatement();
    channels.selectOutputChannel(spoolChannel);
    print.printFormatted(templates.balanceInSpool, state.balance, Ending::ended);
    notePass(program, PassNote::Kind::lineListed, state.listingIndex, amount, state.balance);
  }
  // A full pass pauses after its last line too, before the totals.
  if (state.entryCount == entriesPerPass) {
    state.listingPauseFlag = true;
    pauseIfDue(program);
  }
  screen.setForeground(15);
  print.printText("", Ending::ended);
  print.printText(std::string(ruleWidth, '-'), Ending::ended);
  state.finalBalanceColour = state.balance < 0 ? 12 : 10;
  screen.setForeground(state.finalBalanceColour);
  print.printFormatted(templates.finalBalance, state.balance, Ending::ended);
  notePass(program, PassNote::Kind::finalBalance, 0, 0, state.balance);
  waitForKey(program);
}

}  // namespace tw
