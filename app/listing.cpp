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
  // Each line is put together once and printed in one piece; the two are filled again for
  // every amount.
  PrintLine screenLine;
  PrintLine spoolLine;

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

    // Each number is formatted once, for both lines.
    const FilledField amountText = amountTemplate->fillField(amount);
    const FilledField balanceText = templates.balanceOnScreen.fillField(state.balance);
    // On the screen: the amount, the gap and the balance, in the line's colour and then 13.
    screenLine.clear();
    screenLine.setForeground(lineColour);
    screenLine.addFormatted(*amountTemplate, amountText);
    screenLine.addText(gapOnScreen);
    screenLine.setForeground(13);
    screenLine.addFormatted(templates.balanceOnScreen, balanceText);
    print.printLine(screenLine, Ending::ended);

    // Into the work file: the amount and the balance.
    spoolLine.clear();
    spoolLine.addFormatted(*amountTemplate, amountText);
    spoolLine.addFormatted(templates.balanceInSpool, balanceText);
    channels.selectOutputChannel(spoolChannel);
    print.printLine(spoolLine, Ending::ended);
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
