// The screen on the page's terminal: the same frames as on a Linux terminal, sent to xterm.js.
#pragma once

#include <utility>

#include "platform/platform.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/web/page_link.h"

namespace tw {

class WebTerminal : public TerminalService {
 public:
  explicit WebTerminal(PageLink& page);

  void present(const ScreenImage& image) override;
  void bell() override;
  // The page's terminal starts empty, with its cursor at the top-left.
  std::pair<int, int> startCursor() override { return {1, 1}; }

 private:
  PageLink& page_;
  TerminalGeometry geometry_;  // the page's terminal: 80x25, UTF-8, erases in the colour set
  FrameState frame_;           // what the page's terminal shows
};

}  // namespace tw
