// The pause of the program's end, the stop requests that signals leave pending, and the output
// flush before every wait.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace tw {

class LinuxControl : public ProgramControl {
 public:
  WaitEnd pause(int milliseconds) override;
  void acceptStopRequest() override;

  // The stop request pending now (stopRequested, breakRequested), or ready; every wait asks.
  WaitEnd pendingStopRequest() const;
  // How buffered standard output is written out: before every wait for a key and at the end.
  void setOutputFlush(std::function<void()> flush) { outputFlush_ = std::move(flush); }
  void flushOutput() {
    if (outputFlush_) outputFlush_();
  }
  // How the frame the terminal held back while input was at hand is drawn: before a wait.
  void setPendingFrameDraw(std::function<void()> draw) { frameDraw_ = std::move(draw); }
  void drawPendingFrame() {
    if (frameDraw_) frameDraw_();
  }

 private:
  std::function<void()> outputFlush_;  // writes out buffered standard output
  std::function<void()> frameDraw_;    // draws the frame the terminal held back
};

}  // namespace tw
