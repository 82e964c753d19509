// The screen on the page's terminal: the same frames as on a Linux terminal, sent to xterm.js.
// The page shows nothing new until the program gives it back control, at a wait, so a frame is
// made only then, from the last image presented: keys already at hand (a paste) cost no frames.
#pragma once

#include <utility>

#include "platform/platform.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/web/page_link.h"

namespace tw {

class WebTerminal : public TerminalService {
 public:
  explicit WebTerminal(PageLink& page);

  // Keeps the image for the next frame, and adds its changes to those of the images kept since
  // the last frame.
  void present(const ScreenImage& image, const ScreenChanges& changes) override;
  void bell() override;
  // The page's terminal starts empty, with its cursor at the top-left.
  std::pair<int, int> startCursor() override { return {1, 1}; }

  // Sends the frame that brings the page's terminal up to the last image presented, if it
  // changed: before every wait for the page, and at the end.
  void flush();

 private:
  PageLink& page_;
  TerminalGeometry geometry_;  // the page's terminal: 80x25, UTF-8, erases in the colour set
  FrameState frame_;           // what the page's terminal shows
  ScreenImage next_;           // the last image presented
  ScreenChanges changes_;      // how next_ differs from the image the last frame drew
  bool pending_ = false;       // next_ has not been sent yet
};

}  // namespace tw
