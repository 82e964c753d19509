// The text console as one record: screen, print statements, strings and line input.
#pragma once

#include "console/line_input.h"
#include "console/print.h"
#include "console/screen.h"
#include "console/strings.h"

namespace tw {

struct Console {
  Console(Platform& platform, Errors& errors)
      : screen(platform, errors),
        print(screen, errors),
        strings(errors),
        input(screen, print, strings, errors) {
    // Reports and the return prompt go into the screen when standard output is the console.
    if (screen.outputIsConsole()) errors.setReportWriter([this](uint8_t c) { screen.teletype(c); });
    errors.setFlushHook([this] { screen.present(); });
  }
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
