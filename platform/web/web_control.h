// The pause of the program's end, and the requests of the page's controls (leaving the page,
// Break), which stay pending until the program takes them up.
#pragma once

#include "platform/platform.h"
#include "platform/web/page_link.h"
#include "platform/web/web_terminal.h"

namespace tw {

class WebControl : public ProgramControl {
 public:
  WebControl(PageLink& page, WebTerminal& terminal) : page_(page), terminal_(terminal) {}

  // The page goes on working during the pause; a request of the page cuts it short.
  WaitEnd pause(int milliseconds) override;
  void acceptStopRequest() override;

  // The request pending now (stopRequested before breakRequested), or ready; every wait asks.
  WaitEnd pendingStopRequest();

 private:
  PageLink& page_;
  WebTerminal& terminal_;      // brought up to date before the pause
  bool stopPending_ = false;   // the page is being left
  bool breakPending_ = false;  // the Break control was pressed
};

}  // namespace tw
