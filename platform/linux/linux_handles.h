// Standard input and output, with Linux line ends adapted on input.
#pragma once

#include <string>

#include "platform/linux/linux_control.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_input.h"

namespace tw {

class LinuxHandles : public StandardHandles {
 public:
  explicit LinuxHandles(LinuxControl& control);

  bool inputIsConsole() override { return inputIsConsole_; }
  bool outputIsConsole() override { return outputIsConsole_; }
  int readInputByte() override;
  void writeOutput(const uint8_t* bytes, size_t count) override;
  // Writes out what writeOutput holds.
  void flushOutput();

 private:
  LinuxControl& control_;
  bool inputIsConsole_;        // standard input is a terminal
  bool outputIsConsole_;       // standard output is a terminal
  LineEndAdapter lineEnds_;    // LF and CR LF to CR
  bool inputEnded_ = false;    // end of input seen
  std::string pendingOutput_;  // standard output not yet written
};

}  // namespace tw
