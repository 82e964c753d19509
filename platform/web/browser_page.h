// The page the program runs in, reached through the functions of host_library.js. It keeps the
// notes of each pass too: the page says them to a screen reader and offers them as data beside
// the pass's hard copy.
#pragma once

#include "platform/platform.h"
#include "platform/web/page_link.h"

namespace tw {

class BrowserPage : public PageLink {
 public:
  BrowserPage() { keepsNotes = true; }
  void note(const PassNote& note) override;
  void writeTerminal(std::string_view bytes) override;
  void bell() override;
  std::optional<std::string> takeInput() override;
  void dropInput() override;
  int takeRequests() override;
  void waitForInput() override;
  void sleep(int milliseconds) override;
  PrinterState printerState(int number) override;
  void hardCopy(int number, std::string_view bytes) override;

 private:
  // The page's script runs only while the program waits (they share one thread), so a request
  // can come only in a wait: between waits the program's look at every key costs no call into
  // the page (a 1 MiB paste's million looks, bench_page.mjs).
  bool requestsMayHaveCome_ = true;
};

}  // namespace tw
