// Print statements: text, number and templated items on the screen or on the channel selected
// for the statement, the item placement rule, line ends and statement ends.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "console/screen.h"
#include "errors/errors.h"

namespace tw {

enum class Ending { open, ended };

// A numeric value of a print item.
using NumberValue = std::variant<int16_t, int32_t, float>;

// The channel side of printing; the channel service implements it.
class OutputChannel {
 public:
  virtual ~OutputChannel() = default;
  virtual int channelColumn() = 0;  // 0..255
  virtual int channelWidth() = 0;   // 255: no automatic line breaks
  virtual void putChannelChar(uint8_t c) = 0;
  virtual void endChannelLine() = 0;
};

class Print {
 public:
  Print(Screen& screen, Errors& errors);

  // The channel that the current statement writes to; nullptr is the screen.
  void selectTarget(OutputChannel* channel) { channel_ = channel; }
  OutputChannel* target() const { return channel_; }

  void printText(std::string_view text, Ending ending);
  void printNumber(NumberValue value, Ending ending);
  void printFormatted(std::string_view pattern, NumberValue value, Ending ending);
  // The line end on the current target, then the statement end.
  void endLine();
  // Ends a print statement whose last item left the line open.
  void endStatement();

 private:
  void putChar(uint8_t c);
  void placeItem(std::string_view text, Ending ending);

  Screen& screen_;
  Errors& errors_;
  OutputChannel* channel_ = nullptr;  // the statement's channel, or the screen
};

}  // namespace tw
