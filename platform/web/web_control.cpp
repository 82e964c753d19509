#include "platform/web/web_control.h"

namespace tw {

WaitEnd WebControl::pause(int milliseconds) {
  WaitEnd request = pendingStopRequest();
  if (isStopRequest(request) || milliseconds <= 0) return request;
  terminal_.flush();
  page_.sleep(milliseconds);
  return pendingStopRequest();
}

void WebControl::acceptStopRequest() {
  // Whatever the page asked before is answered by the end now under way.
  pendingStopRequest();
  stopPending_ = false;
  breakPending_ = false;
}

WaitEnd WebControl::pendingStopRequest() {
  int requests = page_.takeRequests();
  if (requests & pageRequest::stop) stopPending_ = true;
  if (requests & pageRequest::breakIn) breakPending_ = true;
  if (stopPending_) return WaitEnd::stopRequested;
  if (breakPending_) return WaitEnd::breakRequested;
  return WaitEnd::ready;
}

}  // namespace tw
