// Keys from chunks of terminal input, through the same key decoder as on a terminal. The input
// comes in chunks of whole keys (as a terminal emulator in a page hands it over), so an Esc at the
// end of a chunk is the Esc key and nothing waits to see whether more follows.
#pragma once

#include <optional>
#include <string>

#include "platform/kit/frame_terminal.h"
#include "platform/kit/request_control.h"
#include "platform/platform.h"
#include "platform/terminal/key_decoder.h"

namespace tw {

// Where the keyboard's input comes from.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // The next input chunk (UTF-8, whole keys), or nullopt when none has come.
  virtual std::optional<std::string> takeInput() = 0;
  // Drops every input chunk not taken yet.
  virtual void dropInput() = 0;
  // Waits until input or a request arrives.
  virtual void waitForInput() = 0;
};

class DecodingKeyboard : public KeyboardService {
 public:
  // The screen is brought up to date before each wait for input.
  DecodingKeyboard(InputSource& input, FrameTerminal& terminal, RequestControl& control);

  // A pending request is answered before any key.
  KeyWait peekKey() override;
  KeyWait readKey() override;
  void flushKeys() override;

 private:
  // Hands every chunk the source holds to the decoder.
  void takeInput();
  // Whether a key is at hand (in front_): the decoder's next, and the source is asked only when
  // the decoder has none, so that a paste's keys cost the source one look, not one each.
  bool haveKey();

  // Waits for input, with the screen up to date.
  void waitForInput();

  InputSource& input_;
  FrameTerminal& terminal_;
  RequestControl& control_;
  KeyDecoder decoder_;             // chunks of terminal input to key words
  std::optional<KeyWord> front_;  // the key a peek looked at, taken from the decoder
  bool lastPeekEmpty_ = false;    // the previous peek found nothing and no key was read since
};

}  // namespace tw
