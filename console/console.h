// The text console as one record: screen, print statements, strings and line input, with the
// channel service it hands statements directed at a channel to.
#pragma once

#include "console/channel_port.h"
#include "console/line_input.h"
#include "console/print.h"
#include "console/screen.h"
#include "console/strings.h"

namespace tw {

struct Console {
  Console(Platform& platform, Errors& errors, ChannelPort& channels)
      : screen(platform, errors),
        print(screen, channels, errors),
        strings(errors),
        input(screen, print, strings, channels, errors) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Ends the current statement, print or prompted input.
  void endStatement() {
    input.endStatement();
    print.endStatement();
  }

  Screen screen;
  Print print;
  StringSpace strings;
  LineInput input;
};

}  // namespace tw
