#include "console/line_input.h"

#include <algorithm>
#include <utility>

#include "console/plain_text.h"

namespace tw {

namespace {

// Keeps the "converting" mark set exactly as long as one value is converted.
class ConvertingScope {
 public:
  explicit ConvertingScope(Errors& errors) : errors_(errors) { errors_.setConverting(true); }
  ~ConvertingScope() { errors_.setConverting(false); }
  ConvertingScope(const ConvertingScope&) = delete;
  ConvertingScope& operator=(const ConvertingScope&) = delete;

 private:
  Errors& errors_;
};

}  // namespace

InputList InputList::fromBytes(std::string_view bytes) {
  InputList list;
  if (bytes.size() < 3) return list;
  size_t count = static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8);
  list.flags = static_cast<uint8_t>(bytes[2]);
  // A count that claims more than the bytes hold is cut to what is there.
  size_t destinations = count > 0 ? std::min(count - 1, bytes.size() - 3) : 0;
  for (size_t i = 0; i < destinations; ++i)
    list.types.push_back(static_cast<TypeCode>(static_cast<uint8_t>(bytes[3 + i])));
  return list;
}

LineInput::LineInput(Screen& screen, Print& print, StringSpace& strings, ChannelPort& channels,
                     Errors& errors)
    : screen_(screen),
      print_(print),
      strings_(strings),
      channels_(channels),
      errors_(errors),
      editor_(screen) {}

// Writes a prompt with the console's ordinary text output.
void LineInput::showPrompt(std::string_view prompt) {
  screen_.putScreenText(prompt);
}

// After Enter: on redirected standard output the accepted text, then the new line unless
// `newLine` is false, in one piece where the text holds no control code; and the new line on the
// screen too when the echo was there while standard output went elsewhere.
void LineInput::finishLine(std::string_view text, bool newLine) {
  if (screen_.outputIsConsole()) {
    if (newLine) screen_.putScreenChar(13);
    return;
  }
  if (!newLine) {
    screen_.putScreenText(text);
    return;
  }
  if (isPlainText(text)) {
    screen_.putPlainLine(text);
  } else {
    screen_.putScreenText(text);
    screen_.putScreenChar(13);
  }
  if (screen_.inputIsConsole()) screen_.newline();
}

void LineInput::promptedInput(std::string_view prompt, const InputList& list) {
  // Prompted input always talks to the screen; a channel chosen for output is let go.
  if (channels_.outputSelected()) print_.endStatement();
  converse(prompt, list, false);
}

void LineInput::promptedInput(PrintLine& lead, std::string_view prompt, const InputList& list) {
  // A statement directed at a channel goes there, and the prompt to the screen after it.
  if (channels_.outputSelected()) {
    print_.printLine(lead, Ending::open);
    promptedInput(prompt, list);
    return;
  }
  lead.addLiteral(prompt);
  if ((list.flags & 1) == 0) lead.addLiteral("? ");
  print_.printLine(lead, Ending::open);
  converse(prompt, list, true);
}

void LineInput::converse(std::string_view prompt, const InputList& list, bool promptShown) {
  for (;; promptShown = false) {
    held_.clear();
    nextHeld_ = 0;
    if (!promptShown) {
      showPrompt(prompt);
      if ((list.flags & 1) == 0) showPrompt("? ");
    }
    std::string_view line = editLine();
    finishLine(line, (list.flags & 2) == 0);

    bool fits = true;
    ErrorNumber error = ErrorNumber::none;
    size_t position = 0;
    for (size_t i = 0; i < list.types.size() && fits; ++i) {
      try {
        ConvertingScope converting(errors_);
        ParsedItem item = parseValue(line, position, list.types[i], strings_, errors_);
        held_.push_back(std::move(item.value));
        bool last = i + 1 == list.types.size();
        if (last) {
          fits = !item.delimiter.has_value();
        } else {
          fits = item.delimiter == uint8_t{','};
          position = item.position + 1;
        }
      } catch (const RaisedError& raised) {
        error = raised.number;
        fits = false;
      }
    }
    if (fits) return;

    // The rejection cycle: the attempt's values go, the message stands below the typed line.
    held_.clear();
    if (error != ErrorNumber::none) {
      screen_.putScreenChar(13);
      showPrompt(errorMessage(error));
    }
    screen_.putScreenChar(13);
    showPrompt("Redo from start");
    screen_.putScreenChar(13);
  }
}

// Copies the next held number into a numeric destination of any width.
template <typename T>
void LineInput::storeNumber(T& destination) {
  if (nextHeld_ >= held_.size()) return;
  InputValue& value = held_[nextHeld_++];
  if (T* same = std::get_if<T>(&value)) {
    destination = *same;
    return;
  }
  // A list whose code differs from the variable's type still stores the number.
  std::visit(
      [&destination](auto& held) {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (!std::is_same_v<Held, TempString>) destination = static_cast<T>(held);
      },
      value);
}

void LineInput::storeInputValue(int16_t& destination) {
  storeNumber(destination);
}
void LineInput::storeInputValue(int32_t& destination) {
  storeNumber(destination);
}
void LineInput::storeInputValue(float& destination) {
  storeNumber(destination);
}
void LineInput::storeInputValue(double& destination) {
  storeNumber(destination);
}

void LineInput::storeInputValue(StringVariable& destination) {
  if (nextHeld_ >= held_.size()) return;
  InputValue& value = held_[nextHeld_++];
  if (TempString* text = std::get_if<TempString>(&value))
    strings_.assignString(destination, std::move(*text));
}

void LineInput::endStatement() {
  held_.clear();
  nextHeld_ = 0;
}

void LineInput::lineInput(std::string_view prompt, StringVariable& destination, uint16_t flags) {
  if (channels_.inputSelected()) {
    // The read ends the selection: it serves one statement only.
    std::string line = channels_.readChannelLine();
    strings_.assignString(destination, std::string_view(line));
    return;
  }
  showPrompt(prompt);
  std::string_view line = editLine();
  finishLine(line, (flags & 2) == 0);
  strings_.assignString(destination, line);
}

// The next key: a key word from the keyboard with the cursor shown, or a byte of redirected
// standard input, which carries no scan code; or the end of that input, or a stop request.
KeyWait LineInput::nextKey() {
  if (screen_.inputIsConsole()) {
    screen_.showCursor(editor_.buffer().insertMode ? CursorShape::block : CursorShape::underline);
    KeyWait key = screen_.waitKeyWord();
    screen_.hideCursor();
    return key;
  }
  if (spanNext_ < spanEnd_) return {WaitEnd::ready, KeyWord{span_[spanNext_++], ScanCode::none}};
  for (;;) {
    if (screen_.outputIsConsole()) screen_.present();
    ByteWait read = screen_.readInputByte();
    if (read.end != WaitEnd::ready) return {read.end, {}};
    // A zero byte in a stream of bytes is no key at all.
    if (read.byte != 0) return {WaitEnd::ready, KeyWord{read.byte, ScanCode::none}};
  }
}

void LineInput::stopEditing(WaitEnd end) {
  // The break leaves the cursor after the text, as Ctrl+C typed into it does, so "*Break*"
  // does not overwrite what was typed; a terminate request leaves the line as it stands.
  if (end == WaitEnd::breakRequested) editor_.moveToEnd();
  errors_.stopRun(runEndFor(end));
}

std::string_view LineInput::editLine() {
  const bool fromConsole = screen_.inputIsConsole();
  editor_.start(fromConsole || screen_.outputIsConsole());
  for (;;) {
    if (fromConsole) {
      // Type-ahead is gathered while keys keep coming, and shown once the keyboard is quiet.
      if (editor_.hasPending()) {
        KeyWait waiting = screen_.peekKeyWord();
        if (isStopRequest(waiting.end)) stopEditing(waiting.end);
        if (waiting.end != WaitEnd::ready) editor_.flushPending();
      }
    } else {
      // A run of printable redirected input goes to the editor in one step, as its key words
      // one by one would; its line end, or another control code, comes next.
      if (spanNext_ == spanEnd_) {
        // The screen is handed over before input is taken, as before every byte of it.
        if (screen_.outputIsConsole()) screen_.present();
        spanNext_ = 0;
        spanEnd_ = screen_.readInputSpan(span_, sizeof span_);
        // The usual line is all there, with its line end: taken whole.
        if (spanEnd_ > 0 && span_[spanEnd_ - 1] == 13 &&
            editor_.acceptTypedLine(span_, spanEnd_ - 1)) {
          spanNext_ = spanEnd_;
          return editor_.text();
        }
      }
      spanNext_ += editor_.feedText(span_ + spanNext_, spanEnd_ - spanNext_);
    }
    KeyWait key = nextKey();
    if (key.end == WaitEnd::endOfInput) {
      editor_.moveToEnd();
      errors_.raiseError(ErrorNumber::inputPastEndOfFile);
    }
    if (key.end != WaitEnd::ready) stopEditing(key.end);
    switch (editor_.feed(key.key)) {
      case EditStep::done:
        return editor_.text();
      case EditStep::breakStop:
        errors_.stopRun(RunEnd::breakStop);
      case EditStep::more:
        break;
    }
  }
}

}  // namespace tw
