// The printers LPT1..LPT3 of the page: each open printer keeps what it is sent, and at its close
// hands it to the page as one hard copy. The page's printer controls can make a printer "not
// ready" or "out of paper", which the next write reports as a printer would.
#pragma once

#include <map>
#include <string>

#include "platform/platform.h"
#include "platform/web/page_link.h"

namespace tw {

class WebPrinters {
 public:
  explicit WebPrinters(PageLink& page) : page_(page) {}

  // Opens printer `number` (1..3) under `handle`.
  void open(int handle, int number) { open_[handle] = Printer{number, {}}; }
  bool owns(int handle) const { return open_.count(handle) != 0; }
  TransferResult write(int handle, const uint8_t* bytes, size_t count);
  // Hands what the printer received to the page, and closes it.
  HostStatus close(int handle);

 private:
  struct Printer {
    int number;         // 1..3
    std::string bytes;  // everything written since the open
  };

  PageLink& page_;
  std::map<int, Printer> open_;  // open printers by handle
};

}  // namespace tw
