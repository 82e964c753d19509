#include "platform/kit/decoding_keyboard.h"

namespace tw {

// The decoder's own grammar knows the key strings of xterm, which terminal emulators send.
DecodingKeyboard::DecodingKeyboard(InputSource& input, FrameTerminal& terminal,
                                   RequestControl& control)
    : input_(input), terminal_(terminal), control_(control), decoder_({}) {}

void DecodingKeyboard::waitForInput() {
  terminal_.flush();
  input_.waitForInput();
}

void DecodingKeyboard::takeInput() {
  while (std::optional<std::string> chunk = input_.takeInput()) {
    decoder_.feed(reinterpret_cast<const uint8_t*>(chunk->data()), chunk->size());
    // A chunk holds whole keys: what could still grow into a longer sequence is complete.
    if (decoder_.waitingForMore()) decoder_.timeout();
  }
}

bool DecodingKeyboard::haveKey() {
  if (!front_) front_ = decoder_.next();
  if (!front_) {
    takeInput();
    front_ = decoder_.next();
  }
  return front_.has_value();
}

KeyWait DecodingKeyboard::peekKey() {
  WaitEnd request = control_.pendingStopRequest();
  if (isStopRequest(request)) return {request, {}};
  // A look after an empty look waits for input: a press-any-key loop that only looked would
  // never let a source that delivers only at a wait (the page) run, and so never see a key.
  if (!haveKey() && lastPeekEmpty_) {
    waitForInput();
    request = control_.pendingStopRequest();
    if (isStopRequest(request)) return {request, {}};
    haveKey();
  }
  lastPeekEmpty_ = !front_;
  if (!front_) return {WaitEnd::nothing, {}};
  return {WaitEnd::ready, *front_};
}

KeyWait DecodingKeyboard::readKey() {
  for (;;) {
    WaitEnd request = control_.pendingStopRequest();
    if (isStopRequest(request)) return {request, {}};
    if (haveKey()) {
      KeyWord key = *front_;
      front_.reset();
      lastPeekEmpty_ = false;
      return {WaitEnd::ready, key};
    }
    waitForInput();
  }
}

void DecodingKeyboard::flushKeys() {
  input_.dropInput();
  decoder_.clear();
  front_.reset();
}

}  // namespace tw
