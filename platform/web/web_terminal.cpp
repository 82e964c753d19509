#include "platform/web/web_terminal.h"

#include <utility>

namespace tw {

WebTerminal::WebTerminal(PageLink& page) : page_(page) {
  // The page makes its terminal exactly the PC's size. xterm.js fills erased and scrolled-in
  // cells with the background set, and a line feed there only moves down.
  geometry_.rows = screenRows;
  geometry_.columns = screenColumns;
  geometry_.utf8 = true;
  geometry_.backColourErase = true;
  geometry_.lineFeedReturns = false;
  // The terminal is the page's own: its cursor may take the editor's shapes, as nothing of it is
  // given back to anyone after the program.
  geometry_.cursorShapes = true;
}

void WebTerminal::present(const ScreenImage& image, const ScreenChanges& changes) {
  next_ = image;
  changes_.add(changes);
  pending_ = true;
}

void WebTerminal::flush() {
  if (!pending_) return;
  pending_ = false;
  Frame frame = newFrame(frame_, next_, std::exchange(changes_, ScreenChanges{}), geometry_);
  frame_ = std::move(frame.state);
  if (!frame.bytes.empty()) page_.writeTerminal(frame.bytes);
}

void WebTerminal::bell() {
  page_.bell();
}

}  // namespace tw
