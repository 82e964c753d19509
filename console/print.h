// Print statements: text, number and templated items on the screen or on the channel selected
// for the statement, the item placement rule, line ends and statement ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "console/channel_port.h"
#include "console/screen.h"
#include "console/templates.h"
#include "errors/errors.h"

namespace tw {

enum class Ending { open, ended };

// A numeric value of a print item.
using NumberValue = std::variant<int16_t, int32_t, float>;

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
  // The line end on the current target, then the statement end.
  void endLine();
  // Ends a print statement whose last item left the line open.
  void endStatement();

 private:
  // The characters of an item on the current target; `plain` when no byte of them is below
  // 32, so that none is a control code.
  void putText(std::string_view text, bool plain);
  void placeItem(std::string_view text, Ending ending, bool plain);

  Screen& screen_;
  ChannelPort& channels_;  // where a statement directed at a channel goes
  Errors& errors_;
};

}  // namespace tw
