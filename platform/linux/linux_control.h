// The pause of the program's end, the stop requests that signals leave pending, and the output
// flush before every wait.
#pragma once

#include <functional>
#include <string>
#include <vector>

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
  // A line to say on standard error at the end, once the terminal is put back (a failure the
  // screen cannot show); a line already kept is not kept twice. `failed` makes the end's status
  // 1 where it would have been 0: a failure is never reported as success.
  void tellAtEnd(std::string line, bool failed = false);
  // Says the lines kept for the end; each once.
  void writeEndNotices();
  // Whether the run failed where the screen could not say so.
  bool failed() const { return failed_; }

 private:
  std::function<void()> outputFlush_;  // writes out buffered standard output
  std::function<void()> frameDraw_;    // draws the frame the terminal held back
  std::vector<std::string> endLines_;  // said on standard error at the end
  bool failed_ = false;                // the run failed where it cannot say so on the screen
};

}  // namespace tw
