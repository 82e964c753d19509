// What the host is told of a pass beside its screen: the amounts in cents, the counts, the
// error the error screen shows.
#include <string>

#include "app/checkbook_state.h"
#include "console/numbers.h"

namespace tw {

void notePass(Program& program, PassNote::Kind kind, int16_t entry, double amount, double balance) {
  const std::string amountText = centsText(amount);
  const std::string balanceText = centsText(balance);
  PassNote note;
  note.kind = kind;
  note.entry = entry;
  note.amount = amountText;
  note.balance = balanceText;
  note.credits = program.state.creditCount;
  note.debits = program.state.debitCount;
  note.error = numberOf(program.errors.errorNumber());
  program.platform.passes.note(note);
}

}  // namespace tw
