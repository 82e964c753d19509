// The printers LPT1..LPT3 of the page: what a printer is sent between its open and its close
// goes to the page as one hard copy. The page's printer controls can make a printer "not ready"
// or "out of paper", which the next write reports as a printer would.
#pragma once

#include "platform/kit/memory_drive.h"
#include "platform/web/page_link.h"

namespace tw {

class WebPrinters : public PrinterSink {
 public:
  explicit WebPrinters(PageLink& page) : page_(page) {}

  HostStatus print(int number, std::string_view bytes) override;
  HostStatus finishPrinting(int number, std::string_view printed) override;

 private:
  PageLink& page_;
};

}  // namespace tw
