/*
 * Sends print items to the channel selected for the statement, or else to the screen. Text and
 * numbers go through placeItem, which may break the line first; templated items go straight to
 * putText, so they never do. An ended item also closes the line and the statement.
 */
#include "console/print.h"

#include "console/numbers.h"

namespace tw {

Print::Print(Screen& screen, ChannelPort& channels, Errors& errors)
    : screen_(screen), channels_(channels), errors_(errors) {}

void Print::putText(std::string_view text, bool plain) {
  if (channels_.outputSelected()) {
    if (plain)
      channels_.putChannelPlainText(text);
    else
      channels_.putChannelText(text);
  } else if (plain) {
    screen_.putPlainScreenText(text);
  } else {
    screen_.putScreenText(text);
  }
}

void Print::placeItem(std::string_view text, Ending ending, bool plain) {
  bool toChannel = channels_.outputSelected();
  int length = static_cast<int>(text.size());
  // outputColumn counts from 1; one less gives the columns already used.
  int column = toChannel ? channels_.channelColumn() : screen_.outputColumn() - 1;
  // With width 80 and column 75, five characters fit and six break first. At column 0 nothing
  // breaks, so an overlong item leaves no empty line before it; width 255 turns the rule off, even
  // for longer items.
  int width = toChannel ? channels_.channelWidth() : screenColumns;
  // An item that does not fit the rest of the line starts on a new one.
  if (width != 255 && column != 0 && (length > 255 || width - column < length)) {
    if (toChannel)
      channels_.endChannelLine();
    else
      screen_.putScreenChar(13);
  }
  putText(text, plain);
  if (ending == Ending::ended) endLine();
}

void Print::printText(std::string_view text, Ending ending) {
  placeItem(text, ending, false);
}

void Print::printNumber(const NumberValue& value, Ending ending) {
  std::string text = std::visit([](auto v) { return freeFormat(v); }, value);
  // Signs, digits, points, exponents and blanks only.
  placeItem(text, ending, true);
}

void Print::printFormatted(const CompiledTemplate& compiled, double value, Ending ending) {
  CompiledTemplate::Filled filled = compiled.fillNumber(value);
  putText(filled.text, filled.plain);
  // Raised only after the filled text is out.
  if (filled.error != ErrorNumber::none) errors_.raiseError(filled.error);
  if (ending == Ending::ended) endLine();
}

void Print::printFormatted(std::string_view pattern, double value, Ending ending) {
  printFormatted(CompiledTemplate(pattern), value, ending);
}

void Print::endLine() {
  if (channels_.outputSelected())
    channels_.endChannelLine();
  else
    screen_.putScreenChar(13);
  endStatement();
}

void Print::endStatement() {
  channels_.endStatement();
}

}  // namespace tw
