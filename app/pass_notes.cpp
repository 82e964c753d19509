// What the host is told of a pass beside its screen: the amounts in cents, the counts, the
// error the error screen shows.
#include "app/checkbook_state.h"
#include "console/numbers.h"

namespace tw {

void tellPass(Program& program, PassNote::Kind kind, int16_t entry, Amount amount, Amount balance) {
  using Kind = PassNote::Kind;
  const bool hasAmount = kind == Kind::entryAccepted || kind == Kind::lineListed;
  const bool hasBalance =
      kind == Kind::listingStarted || kind == Kind::lineListed || kind == Kind::finalBalance;
  // Texts made in place: a note costs no heap, and the browser's exceptions no landing pads.
  const CentsText amountText = hasAmount ? centsText(amount) : CentsText();
  const CentsText balanceText = hasBalance ? centsText(balance) : CentsText();
  PassNote note;
  note.kind = kind;
  note.entry = entry;
  note.amount = amountText.view();
  note.balance = balanceText.view();
  note.credits = program.state.creditCount;
  note.debits = program.state.debitCount;
  note.error = numberOf(program.errors.errorNumber());
  program.platform.passes.note(note);
}

}  // namespace tw
