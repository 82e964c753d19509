// What the browser host asks of the page it runs in: the terminal on the page (xterm.js), the
// typed input as the page received it, the page's own controls (Break, the printers' state),
// waiting without holding up the page, and the hard copy handed to the page to print or save.
// browser_page.cpp implements it in a browser; tests give their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// What a page's printer control says about a printer.
enum class PrinterState : uint8_t { ready = 0, notReady = 1, outOfPaper = 2 };

// The states a printer control offers, as the page names them.
struct PrinterStateName {
  PrinterState state;
  std::string_view name;
};
inline constexpr PrinterStateName printerStateNames[] = {
    {PrinterState::ready, "ready"},
    {PrinterState::notReady, "not ready"},
    {PrinterState::outOfPaper, "out of paper"},
};

// The keys a browser keeps for itself in a tab (Ctrl+T a new tab, Ctrl+N a new window, Ctrl+W
// the tab's close), which the page's buttons type instead.
inline constexpr std::string_view keptKeys = "\x14\x0e\x17";

// Requests from the page's controls, as bits of one word.
namespace pageRequest {
inline constexpr int stop = 1;     // the page is being left: the program is asked to end
inline constexpr int breakIn = 2;  // the Break control: the program is broken into
}  // namespace pageRequest

class PageLink {
 public:
  virtual ~PageLink() = default;
  // Sends terminal bytes (UTF-8 text and escape sequences) to the page's terminal.
  virtual void writeTerminal(std::string_view bytes) = 0;
  // Sounds the page's bell.
  virtual void bell() = 0;
  // The next input chunk the terminal delivered (UTF-8, whole keys), or nullopt when none.
  virtual std::optional<std::string> takeInput() = 0;
  // Drops every input chunk not taken yet.
  virtual void dropInput() = 0;
  // The requests made since the last call (pageRequest bits), cleared by the call.
  virtual int takeRequests() = 0;
  // Waits until input or a request arrives; the page goes on working meanwhile.
  virtual void waitForInput() = 0;
  // Waits `milliseconds`, or until a request arrives; the page goes on working meanwhile.
  virtual void sleep(int milliseconds) = 0;
  // What the page's control for printer `number` (1..3) says now.
  virtual PrinterState printerState(int number) = 0;
  // Hands the bytes printer `number` received between its open and its close to the page.
  virtual void hardCopy(int number, std::string_view bytes) = 0;
};

}  // namespace tw
