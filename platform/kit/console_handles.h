// Standard input and output on a host without redirection: both are the console, so nothing is
// ever read or written through them.
#pragma once

#include "platform/platform.h"

namespace tw {

class ConsoleHandles : public StandardHandles {
 public:
  bool inputIsConsole() override { return true; }
  bool outputIsConsole() override { return true; }
  ByteWait readInputByte() override { return {WaitEnd::endOfInput, 0}; }
  WaitEnd writeOutput(const uint8_t*, size_t) override { return WaitEnd::ready; }
};

}  // namespace tw
