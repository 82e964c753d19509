// Program end, the pause, and the stop requests that signals leave behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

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
  // A line said on standard error once the terminal is put back at the end. `failed` makes the
  // end's status 1 where it would have been 0: a failure is never reported as success.
  void tellAtEnd(std::string line, bool failed = false);

 private:
  LinuxTerminal& terminal_;
  std::function<void()> outputFlush_;  // writes out buffered standard output
  std::function<void()> terminate_;    // what a terminate request runs
  std::function<void()> interrupt_;    // what a break from outside runs
  std::vector<std::string> endLines_;  // said on standard error at the end
  bool failed_ = false;                // the run failed where it cannot say so on the screen
};

}  // namespace tw
