// Program end, the pause, and the stop requests that signals leave behind.
#pragma once

#include <functional>

#include "platform/linux/linux_terminal.h"
#include "platform/platform.h"

namespace tw {

class LinuxControl : public ProgramControl {
 public:
  explicit LinuxControl(LinuxTerminal& terminal);

  [[noreturn]] void exitProcess(int status) override;
  void pause(int milliseconds) override;
  void setStopRequests(std::function<void()> terminate, std::function<void()> interrupt) override;

  // Runs the stop requests that arrived since the last call (SIGTERM and SIGHUP end the program,
  // SIGINT breaks it). Called from every wait for input.
  void serviceStopRequests();
  // How buffered standard output is written out: before every wait for a key and at the end.
  void setOutputFlush(std::function<void()> flush) { outputFlush_ = std::move(flush); }
  void flushOutput() {
    if (outputFlush_) outputFlush_();
  }
  // Draws the frame the terminal held back while input was at hand: the program will wait.
  void drawPendingFrame() { terminal_.drawPendingFrame(); }

 private:
  LinuxTerminal& terminal_;
  std::function<void()> outputFlush_;  // writes out buffered standard output
  std::function<void()> terminate_;    // what a terminate request runs
  std::function<void()> interrupt_;    // what a break from outside runs
};

}  // namespace tw
