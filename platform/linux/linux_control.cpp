#include "platform/linux/linux_control.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/signals.h"
#include "platform/linux/system_calls.h"

namespace tw {

LinuxControl::LinuxControl(LinuxTerminal& terminal) : terminal_(terminal) {}

void LinuxControl::exitProcess(int status) {
  flushOutput();
  terminal_.restore();
  for (const std::string& line : endLines_) writeAll(2, line.data(), line.size());
  std::exit(failed_ && status == 0 ? 1 : status);
}

void LinuxControl::tellAtEnd(std::string line, bool failed) {
  endLines_.push_back("tallywise: " + std::move(line) + "\n");
  failed_ = failed_ || failed;
}

void LinuxControl::pause(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void LinuxControl::setStopRequests(std::function<void()> terminate,
                                   std::function<void()> interrupt) {
  terminate_ = std::move(terminate);
  interrupt_ = std::move(interrupt);
}

void LinuxControl::serviceStopRequests() {
  if (takeTerminateRequest()) {
    if (!terminate_) exitProcess(128 + SIGTERM);
    noteEndingOnRequest();
    terminate_();
  }
  if (takeInterruptRequest()) {
    if (!interrupt_) exitProcess(128 + SIGINT);
    interrupt_();
  }
}

}  // namespace tw
