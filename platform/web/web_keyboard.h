// The keys typed into the page's terminal, through the same key decoder as on a terminal. The
// page's terminal hands input over in chunks of whole keys, so an Esc at the end of a chunk is
// the Esc key and nothing waits to see whether more follows.
#pragma once

#include <deque>

#include "platform/platform.h"
#include "platform/terminal/key_decoder.h"
#include "platform/web/page_link.h"
#include "platform/web/web_control.h"
#include "platform/web/web_terminal.h"

namespace tw {

class WebKeyboard : public KeyboardService {
 public:
  // The screen is brought up to date before each wait for the page.
  WebKeyboard(PageLink& page, WebTerminal& terminal, WebControl& control);

  // A request of the page is answered before any key.
  KeyWait peekKey() override;
  KeyWait readKey() override;
  void flushKeys() override;

 private:
  // Decodes every chunk the page holds into the queue.
  void takeInput();

  // Waits for the page's input, with the screen up to date.
  void waitForInput();

  PageLink& page_;
  WebTerminal& terminal_;
  WebControl& control_;
  KeyDecoder decoder_;          // chunks of terminal input to key words
  std::deque<KeyWord> queue_;   // decoded key words not yet taken
  bool lastPeekEmpty_ = false;  // the previous peek found nothing and no key was read since
};

}  // namespace tw
