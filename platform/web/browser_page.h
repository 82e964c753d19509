// The page the program runs in, reached through the functions of host_library.js.
#pragma once

#include "platform/web/page_link.h"

namespace tw {

class BrowserPage : public PageLink {
 public:
  void writeTerminal(std::string_view bytes) override;
  void bell() override;
  std::optional<std::string> takeInput() override;
  void dropInput() override;
  int takeRequests() override;
  void waitForInput() override;
  void sleep(int milliseconds) override;
  PrinterState printerState(int number) override;
  void hardCopy(int number, std::string_view bytes) override;
};

}  // namespace tw
