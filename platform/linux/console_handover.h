// Handing the terminal to a child program and taking it back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

class ConsoleHandover {
 public:
  virtual ~ConsoleHandover() = default;
  // The terminal's normal modes, the cursor visible in its normal shape at the console's
  // position; everything pending is written first.
  virtual void releaseConsole() = 0;
  // The program's modes again, the cursor hidden; the terminal's foreground back with the
  // program when a child's group had it.
  virtual void retakeConsole() = 0;
  // After releaseConsole: the terminal whose foreground a child's group may take, or -1 when the
  // program does not hold it (no controlling terminal, or a program in the background).
  virtual int foregroundTerminal() { return -1; }
  // After releaseConsole: the terminal on which a child's output is shown as it comes, or -1
  // when there is none to show it on (no terminal, or standard output goes elsewhere).
  virtual int liveOutputTerminal() { return -1; }
  // Shows bytes a child wrote on the live output terminal; the terminal then keeps what the
  // child left on it until the program draws something new.
  virtual void showChildOutput(const uint8_t* bytes, size_t count) {
    (void)bytes;
    (void)count;
  }
};

}  // namespace tw
