// The pause of the program's end, and the requests from outside the program (to end it, to break
// into it), which stay pending until the program takes them up.
#pragma once

#include "platform/kit/frame_terminal.h"
#include "platform/platform.h"

namespace tw {

// Requests from outside the program, as bits of one word.
namespace outsideRequest {
inline constexpr int stop = 1;     // the program is asked to end (its window or page is left)
inline constexpr int breakIn = 2;  // the program is broken into, as by Ctrl+Break
}  // namespace outsideRequest

// Where the requests come from, and a wait that they cut short.
class RequestSource {
 public:
  virtual ~RequestSource() = default;
  // The requests made since the last call (outsideRequest bits), cleared by the call.
  virtual int takeRequests() = 0;
  // Waits `milliseconds`, or until a request arrives.
  virtual void sleep(int milliseconds) = 0;
};

class RequestControl : public ProgramControl {
 public:
  RequestControl(RequestSource& requests, FrameTerminal& terminal)
      : requests_(requests), terminal_(terminal) {}

  // A request cuts the pause short.
  WaitEnd pause(int milliseconds) override;
  void acceptStopRequest() override;

  // The request pending now (stopRequested before breakRequested), or ready; every wait asks.
  WaitEnd pendingStopRequest();

 private:
  RequestSource& requests_;
  FrameTerminal& terminal_;    // brought up to date before the pause
  bool stopPending_ = false;   // the program is asked to end
  bool breakPending_ = false;  // the program is broken into
};

}  // namespace tw
