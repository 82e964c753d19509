/*
 * Gathers outside requests into flags that stay set until acceptStopRequest clears them, and ends
 * a pause early when one is pending.
 */
#include "platform/kit/request_control.h"

namespace tw {

WaitEnd RequestControl::pause(int milliseconds) {
  WaitEnd request = pendingStopRequest();
  if (isStopRequest(request) || milliseconds <= 0) return request;
  terminal_.flush();
  requests_.sleep(milliseconds);
  return pendingStopRequest();
}

void RequestControl::acceptStopRequest() {
  // Whatever was asked before is answered by the end now under way.
  pendingStopRequest();
  stopPending_ = false;
  breakPending_ = false;
}

WaitEnd RequestControl::pendingStopRequest() {
  // The source forgets what it hands over, so both bits are stored before one is reported.
  int requests = requests_.takeRequests();
  if (requests & outsideRequest::stop) stopPending_ = true;
  if (requests & outsideRequest::breakIn) breakPending_ = true;
  if (stopPending_) return WaitEnd::stopRequested;
  if (breakPending_) return WaitEnd::breakRequested;
  return WaitEnd::ready;
}

}  // namespace tw
