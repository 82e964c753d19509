// The keyboard behind the terminal: bytes decoded to key words.
#pragma once

#include <deque>
#include <optional>

#include "platform/linux/linux_control.h"
#include "platform/linux/linux_terminal.h"
#include "platform/linux/locale_keys.h"
#include "platform/platform.h"
#include "platform/terminal/key_decoder.h"

namespace tw {

class LinuxKeyboard : public KeyboardService {
 public:
  LinuxKeyboard(LinuxTerminal& terminal, LinuxControl& control);
  ~LinuxKeyboard() override;
  LinuxKeyboard(const LinuxKeyboard&) = delete;
  LinuxKeyboard& operator=(const LinuxKeyboard&) = delete;

  KeyWait peekKey() override;
  KeyWait peekTypedAhead() override;
  KeyWait readKey() override;
  void flushKeys() override;
  // The most bytes one read from the terminal takes.
  static constexpr size_t kReadBytes = 256;

  // Whether key words are decoded and waiting, so that the next read takes one at once.
  bool keysWaiting() const { return !queue_.empty(); }

 private:
  // Waits up to `milliseconds` (-1: without end) for terminal bytes or a signal, and decodes
  // what came. A lone Esc becomes Esc once nothing followed it for a while.
  void pump(int milliseconds);
  // Reads the terminal until it owes no answer to the program's questions, or `milliseconds`
  // have passed, or a stop request comes; the keys read meanwhile are kept in order.
  void readAnswers(long long milliseconds);
  // Waits up to `milliseconds` (-1: without end, 0: not at all) for terminal bytes or a signal,
  // and decodes one read of what came; true when bytes came.
  bool readTerminal(int milliseconds);
  // Notes when the bytes just fed came, where a sequence they started waits for its timeout.
  void noteByteTime();
  // Moves the decoded key words into the queue.
  void collect();
  // Hands bytes read from the terminal to the decoder; in a single-byte locale the bytes 128..255
  // go as the characters they are there, and one the PC has no code for sounds the bell.
  void decodeTyped(const uint8_t* bytes, size_t count);
  // The decoder, made at the first wait for a key: reading the terminal's key strings then
  // keeps it out of the time to the first screen. Asked several times a key, so the look is
  // inline and the making is not.
  KeyDecoder& decoder() {
    if (!decoder_) makeDecoder();
    return *decoder_;
  }
  void makeDecoder();

  LinuxTerminal& terminal_;
  LinuxControl& control_;
  std::optional<KeyDecoder> decoder_;  // the terminal's bytes to key words, once made
  LocaleKeys localeKeys_;              // what typed bytes 128..255 are in a single-byte locale
  std::deque<KeyWord> queue_;          // decoded key words not yet taken
  long long lastByteTime_ = 0;         // monotonic ms of the last byte received, where it left
                                       // a sequence unfinished
  bool lastPeekEmpty_ = false;         // the previous peek found nothing and no key was read since
  bool readUsedUp_ = false;            // the last read from the terminal took all it held
  int strayContinuations_ = 0;         // bytes still to come of a UTF-8 character that the
                                       // locale has no character for (it beeped once already)
};

}  // namespace tw
