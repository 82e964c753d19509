// Keyboard input: the prompted-input dialogue with its rejection cycle, whole-line input, and
// the line editor they share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/channel_port.h"
#include "console/line_editor.h"
#include "console/parse_value.h"
#include "console/print.h"
#include "console/screen.h"
#include "console/strings.h"
#include "errors/errors.h"

namespace tw {

// The destinations of one prompted input.
struct InputList {
  uint8_t flags = 0;            // bit 0: no "? " after the prompt; bit 1: no new line after Enter
  std::vector<TypeCode> types;  // one per destination
  // Reads the stored form: 16-bit little-endian count, flag byte, type codes.
  static InputList fromBytes(std::string_view bytes);
};

// One string, "? " shown: the yes/no questions.
inline const InputList questionForm{0, {TypeCode::string}};
// One Amount, prompt alone: the amount prompts.
inline const InputList plainForm{1, {TypeCode::single}};

class LineInput {
 public:
  LineInput(Screen& screen, Print& print, StringSpace& strings, ChannelPort& channels,
            Errors& errors);

  // Prompt, edit, convert; repeats until the line fits the list. The values stay held.
  void promptedInput(std::string_view prompt, const InputList& list);
  // The same after the print statement `lead`, put together beforehand with its line left open
  // (the entry number in front of an amount's prompt): the statement is printed once, as
  // printLine prints it, and the first prompt, added to its end, goes out with it in one piece
  // (about 40 instructions fewer a transaction of a redirected run, bench_session.py).
  void promptedInput(PrintLine& lead, std::string_view prompt, const InputList& list);
  // Stores the next held value.
  void storeInputValue(int16_t& destination);
  void storeInputValue(int32_t& destination);
  void storeInputValue(float& destination);
  void storeInputValue(double& destination);
  void storeInputValue(StringVariable& destination);
  // Discards the held values.
  void endStatement();

  // A whole line, unparsed, from the selected input channel or the keyboard.
  void lineInput(std::string_view prompt, StringVariable& destination, uint16_t flags);

  // Reads one line from the keyboard (or redirected standard input) with echo and editing: the
  // editor fed one key at a time until it accepts the line. A break (Ctrl+C or SIGINT) or a
  // terminate request ends the run from here. The line stays as it is until the next edit.
  std::string_view editLine();

  const LineBuffer& buffer() const { return editor_.buffer(); }

 private:
  void showPrompt(std::string_view prompt);
  // The dialogue from the prompt on, the first prompt left out when it is on the screen already.
  void converse(std::string_view prompt, const InputList& list, bool promptShown);
  void finishLine(std::string_view text, bool newLine);
  template <typename T>
  void storeNumber(T& destination);
  // The next key word for the editor, waiting for it; or the end of redirected input, or a
  // stop request.
  KeyWait nextKey();
  // Ends the run on a stop request that came while a line was edited.
  [[noreturn]] void stopEditing(WaitEnd end);

  Screen& screen_;
  Print& print_;
  StringSpace& strings_;
  ChannelPort& channels_;  // a line input directed at a channel reads there
  Errors& errors_;
  LineEditor editor_;             // the line being typed
  std::vector<InputValue> held_;  // values of the last accepted line
  size_t nextHeld_ = 0;           // the next value to store
  // Redirected input taken at once, not yet fed: printable bytes, and a line end last.
  uint8_t span_[maxLineLength + 1] = {};
  size_t spanNext_ = 0;  // the next byte of span_ to feed
  size_t spanEnd_ = 0;   // the bytes span_ holds
};

}  // namespace tw
