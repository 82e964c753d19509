#include "platform/web/web_keyboard.h"

#include <optional>
#include <string>

namespace tw {

// xterm.js sends the key strings of xterm, which the decoder's own grammar knows.
WebKeyboard::WebKeyboard(PageLink& page, WebTerminal& terminal, WebControl& control)
    : page_(page), terminal_(terminal), control_(control), decoder_({}) {}

void WebKeyboard::waitForInput() {
  terminal_.flush();
  page_.waitForInput();
}

void WebKeyboard::takeInput() {
  while (std::optional<std::string> chunk = page_.takeInput()) {
    decoder_.feed(reinterpret_cast<const uint8_t*>(chunk->data()), chunk->size());
    // A chunk holds whole keys: what could still grow into a longer sequence is complete.
    if (decoder_.waitingForMore()) decoder_.timeout();
    while (std::optional<KeyWord> key = decoder_.next()) queue_.push_back(*key);
  }
}

KeyWait WebKeyboard::peekKey() {
  WaitEnd request = control_.pendingStopRequest();
  if (isStopRequest(request)) return {request, {}};
  takeInput();
  // A look after an empty look waits for the page: a press-any-key loop that only looked would
  // never let the page run, and so never see a key.
  if (queue_.empty() && lastPeekEmpty_) {
    waitForInput();
    request = control_.pendingStopRequest();
    if (isStopRequest(request)) return {request, {}};
    takeInput();
  }
  lastPeekEmpty_ = queue_.empty();
  if (queue_.empty()) return {WaitEnd::nothing, {}};
  return {WaitEnd::ready, queue_.front()};
}

KeyWait WebKeyboard::readKey() {
  for (;;) {
    WaitEnd request = control_.pendingStopRequest();
    if (isStopRequest(request)) return {request, {}};
    takeInput();
    if (!queue_.empty()) {
      KeyWord key = queue_.front();
      queue_.pop_front();
      lastPeekEmpty_ = false;
      return {WaitEnd::ready, key};
    }
    waitForInput();
  }
}

void WebKeyboard::flushKeys() {
  page_.dropInput();
  decoder_.clear();
  queue_.clear();
}

}  // namespace tw
