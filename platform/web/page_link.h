// What the browser host asks of the page it runs in: the terminal on the page (xterm.js), the
// typed input as the page received it, the page's own controls (Break, the printers' state),
// waiting without holding up the page, and the hard copy handed to the page to print or save.
// browser_page.cpp implements it in a browser; tests give their own.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/kit/decoding_keyboard.h"
#include "platform/kit/frame_terminal.h"
#include "platform/kit/request_control.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_frame.h"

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

// The page's terminal: the page makes it exactly the PC's size. xterm.js fills erased and
// scrolled-in cells with the background set, and a line feed there only moves down. The
// terminal is the page's own: its cursor may take the editor's shapes, as nothing of it is given
// back to anyone after the program.
inline TerminalGeometry pageTerminalGeometry() {
  TerminalGeometry geometry;
  geometry.rows = screenRows;
  geometry.columns = screenColumns;
  geometry.utf8 = true;
  geometry.backColourErase = true;
  geometry.lineFeedReturns = false;
  geometry.cursorShapes = true;
  return geometry;
}

// The page's terminal takes the frames and gives the input; its controls give the requests
// (leaving the page is the stop, the Break control the break). Its waits let the page go on
// working meanwhile. It may keep the pass's notes, to say them in words and to offer the pass
// as data beside its hard copy.
class PageLink : public FrameSink, public InputSource, public RequestSource, public PassNotes {
 public:
  // What the page's control for printer `number` (1..3) says now.
  virtual PrinterState printerState(int number) = 0;
  // Hands the bytes printer `number` received between its open and its close to the page.
  virtual void hardCopy(int number, std::string_view bytes) = 0;
};

}  // namespace tw
