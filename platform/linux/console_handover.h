// Handing the terminal to a child program and taking it back.
#pragma once

namespace tw {

class ConsoleHandover {
 public:
  virtual ~ConsoleHandover() = default;
  // The terminal's normal modes, the cursor visible in its normal shape at the console's
  // position; everything pending is written first.
  virtual void releaseConsole() = 0;
  // The program's modes again, the cursor hidden.
  virtual void retakeConsole() = 0;
};

}  // namespace tw
