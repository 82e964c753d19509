// Print statements: text, number and templated items on the screen or on the channel selected
// for the statement, the item placement rule, line ends and statement ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/bit_copy.h"
#include "console/channel_port.h"
#include "console/screen.h"
#include "console/templates.h"
#include "errors/errors.h"

namespace tw {

enum class Ending { open, ended };

// A numeric value of a print item.
using NumberValue = std::variant<int16_t, int32_t, float>;

// The items of one print statement put together before it is printed, so that the statement
// is handed to the screen or to a channel in one piece: literal text and templated numbers,
// text items (which the item placement rule may move to a new line) and the colours set
// between them. Kept and filled again line after line, it holds on to its memory.
class PrintLine {
 public:
  // Room from the start for a row's text and the few steps of a line.
  PrintLine() {
    text_.resize(screenColumns);
    steps_.reserve(kUsualSteps);
  }
  // Empties the line.
  void clear() {
    size_ = 0;
    steps_.clear();
    error_ = ErrorNumber::none;
    plain_ = true;
    coloursValid_ = true;
    lastColour_ = noColour;
  }
  // The colour for what is added after this, as setForeground sets it when the line is printed.
  void setForeground(int16_t colour) {
    if (error_ != ErrorNumber::none) return;
    steps_.push_back({Step::setColour, colour, static_cast<uint32_t>(size_), 0});
    coloursValid_ = coloursValid_ && isForegroundColour(colour);
    lastColour_ = colour;
  }
  // A text item.
  void addText(std::string_view text);
  // A templated item: the template filled in with `value`. A template that stops the value
  // ends the line there with its error, which printing the line raises after its text.
  void addFormatted(const CompiledTemplate& compiled, double value);
  // The same with the number's text made beforehand, for a number laid into several lines.
  void addFormatted(const CompiledTemplate& compiled, const FilledField& filled);

  // The statement's text so far.
  std::string_view text() const { return {text_.data(), size_}; }

 private:
  friend class Print;
  static constexpr size_t kUsualSteps = 8;
  // One step of the statement: a colour set, or a stretch of its text.
  struct Step {
    enum Kind : uint8_t { setColour, literal, item } kind;
    int16_t colour;  // the colour a setColour step sets
    uint32_t start;  // the text's stretch, from start to end
    uint32_t end;
  };

  // Room for `count` more characters of text; gives where they go.
  char* extend(size_t count) {
    if (size_ + count > text_.size()) grow(size_ + count);
    char* room = text_.data() + size_;
    size_ += count;
    return room;
  }
  // Makes room for at least `size` characters of text.
  [[gnu::noinline]] void grow(size_t size);
  // Adds the text of `value` in the field of `compiled`; out of line, so that the usual way,
  // with the text made beforehand, keeps a small frame.
  [[gnu::noinline]] void appendRefilled(const CompiledTemplate& compiled, double value);
  // Adds characters of text.
  void append(std::string_view text) {
    if (!text.empty()) copyBytes(extend(text.size()), text.data(), text.size());
  }

  std::string text_;                       // the statement's text in its first size_ characters
  size_t size_ = 0;                        // characters of text_ in use; the rest is room
  std::vector<Step> steps_;                // the steps in order
  ErrorNumber error_ = ErrorNumber::none;  // what stops the statement after its text
  bool plain_ = true;         // no byte of the text is below 32: it holds no control code
  bool coloursValid_ = true;  // every colour step is one setForeground takes
  static constexpr int16_t noColour = -1;
  int16_t lastColour_ = noColour;  // the colour of the last colour step, if any
};

class Print {
 public:
  Print(Screen& screen, ChannelPort& channels, Errors& errors);

  void printText(std::string_view text, Ending ending);
  // The value goes by reference: a variant passed in registers is stored in parts and read
  // back whole, which the processor cannot forward from the stores.
  void printNumber(const NumberValue& value, Ending ending);
  // A templated item through a template compiled once by the caller.
  void printFormatted(const CompiledTemplate& compiled, double value, Ending ending);
  // The same through a template scanned for this item alone.
  void printFormatted(std::string_view pattern, double value, Ending ending);
  // A statement put together beforehand, on the current target, as its steps one by one
  // would print it; then the line end when `ending` is ended. Where the text carries no colour
  // (a channel, redirected standard output) and no item needs a line end in front of it, the
  // colours are set and the text goes out in one piece.
  void printLine(const PrintLine& line, Ending ending);
  // The line end on the current target, then the statement end.
  void endLine();
  // Ends a print statement whose last item left the line open.
  void endStatement();

 private:
  // The characters of an item on the current target; `plain` when no byte of them is below
  // 32, so that none is a control code.
  void putText(std::string_view text, bool plain);
  void placeItem(std::string_view text, Ending ending, bool plain);
  // The steps of a line one by one, on any target.
  void printSteps(const PrintLine& line);

  Screen& screen_;
  ChannelPort& channels_;  // where a statement directed at a channel goes
  Errors& errors_;
};

}  // namespace tw
