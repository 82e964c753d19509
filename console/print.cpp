#include "console/print.h"

#include <algorithm>

#include "console/numbers.h"
#include "console/plain_text.h"

namespace tw {

void PrintLine::grow(size_t size) {
  // The string is kept at its full size, so that adding text copies it and nothing more.
  text_.resize(std::max(2 * text_.size(), size));
}

void PrintLine::addText(std::string_view text) {
  if (error_ != ErrorNumber::none) return;
  const auto start = static_cast<uint32_t>(size_);
  append(text);
  steps_.push_back({Step::item, 0, start, static_cast<uint32_t>(size_)});
  plain_ = plain_ && isPlainText(text);
}

void PrintLine::addFormatted(const CompiledTemplate& compiled, double value) {
  if (error_ != ErrorNumber::none) return;
  if (compiled.numberError() != ErrorNumber::none) {
    addFormatted(compiled, FilledField{});
    return;
  }
  addFormatted(compiled, compiled.fillField(value));
}

void PrintLine::appendRefilled(const CompiledTemplate& compiled, double value) {
  append(compiled.fillField(value).text.view());
}

void PrintLine::addFormatted(const CompiledTemplate& compiled, const FilledField& filled) {
  if (error_ != ErrorNumber::none) return;
  const auto start = static_cast<uint32_t>(size_);
  append(compiled.before());
  error_ = compiled.numberError();
  if (error_ == ErrorNumber::none) {
    // A text made for another field is made again for this one.
    if (compiled.fieldOf(filled))
      append(filled.text.view());
    else
      appendRefilled(compiled, filled.value);
    append(compiled.after());
    error_ = compiled.afterError();
  }
  steps_.push_back({Step::literal, 0, start, static_cast<uint32_t>(size_)});
  plain_ = plain_ && compiled.plain();
}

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
  PrintLine line;
  line.addFormatted(compiled, value);
  printLine(line, ending);
}

void Print::printFormatted(std::string_view pattern, double value, Ending ending) {
  printFormatted(CompiledTemplate(pattern), value, ending);
}

void Print::printSteps(const PrintLine& line) {
  const std::string_view text = line.text();
  for (const PrintLine::Step& step : line.steps_) {
    const std::string_view part = text.substr(step.start, step.end - step.start);
    switch (step.kind) {
      case PrintLine::Step::setColour:
        screen_.setForeground(step.colour);
        break;
      case PrintLine::Step::literal:
        putText(part, line.plain_);
        break;
      case PrintLine::Step::item:
        placeItem(part, Ending::open, line.plain_);
        break;
    }
  }
}

void Print::printLine(const PrintLine& line, Ending ending) {
  const std::string_view text = line.text();
  const bool toChannel = channels_.outputSelected();
  // Where the text carries no colour (a channel, redirected standard output) the screen ends as
  // the last colour step alone leaves it, and the text goes out in one piece when no item in it
  // needs a line end in front of it: never on a channel of unlimited width, and never in plain
  // text that ends within the row, which moves the column by its length alone.
  bool atOnce = false;
  if (line.coloursValid_ && toChannel)
    atOnce = channels_.channelWidth() == 255;
  else if (line.coloursValid_)
    atOnce = !screen_.outputIsConsole() && line.plain_ &&
             static_cast<size_t>(screen_.outputColumn() - 1) + text.size() <=
                 static_cast<size_t>(screenColumns);
  if (!atOnce) {
    printSteps(line);
  } else {
    if (line.lastColour_ != PrintLine::noColour) screen_.setForeground(line.lastColour_);
    if (ending == Ending::ended && line.error_ == ErrorNumber::none && line.plain_) {
      if (toChannel)
        channels_.putChannelLine(text);
      else
        screen_.putPlainLine(text);
      endStatement();
      return;
    }
    putText(text, line.plain_);
  }
  if (line.error_ != ErrorNumber::none) errors_.raiseError(line.error_);
  if (ending == Ending::ended) endLine();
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
