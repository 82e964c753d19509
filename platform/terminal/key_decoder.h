// Turns the bytes a terminal sends for key presses into PC key words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/terminal_input.h"

namespace tw {

// A byte string a terminal sends and the key word it stands for.
struct KeyString {
  std::string bytes;
  KeyWord key;
};

// Decodes terminal input bytes into key words. Bytes arrive through `feed` in whatever chunks
// the reads give; a sequence split over two reads decodes as if it came in one. When the
// buffered bytes are the start of a longer sequence (a lone Esc, half a CSI sequence, part of a
// UTF-8 character), `next` gives nothing and `waitingForMore` is true; the caller then waits a
// few milliseconds for more bytes and calls `timeout` when none came. The terminal's answers to
// the program's questions are taken out wherever they come and give no key.
class KeyDecoder {
 public:
  // `terminalStrings` are the key strings the terminal's own description declares (the host reads
  // them; tests pass their own); they are matched before anything else, after the answers that
  // `answers` (where given) says are owed or come.
  explicit KeyDecoder(std::vector<KeyString> terminalStrings, TerminalAnswers* answers = nullptr);

  // Appends bytes read from the terminal.
  void feed(const uint8_t* bytes, size_t count);
  // The next decoded key word, or nullopt when none is complete yet.
  std::optional<KeyWord> next();
  // True when the buffered bytes could still grow into a longer sequence.
  bool waitingForMore() const;
  // How many bytes are held back for a sequence that has not finished yet.
  size_t bufferedBytes() const { return buffer_.size(); }
  // True when the buffered bytes are the start of an answer owed, whose rest may come a while
  // later over a slow line.
  bool holdingAnswer() const;
  // Nothing more arrived: a lone Esc becomes Esc, an unfinished sequence is dropped.
  void timeout();
  // Drops every buffered byte and every decoded key word; the start of an answer owed stays, so
  // that its rest is not taken for keys.
  void clear();

 private:
  // Decodes as many complete keys from the buffer as possible; `final` as for decodeOne.
  void decode(bool final = false);
  // Length of the sequence at the front of `bytes`, 0 if it is incomplete; stores its key.
  // `final`: no more bytes will come, so a sequence that could still grow is taken as it is.
  size_t decodeOne(std::string_view bytes, std::optional<KeyWord>& key, bool final) const;

  std::vector<KeyString> extra_;  // whole key strings, longest first
  TerminalAnswers* answers_;      // the answers owed to the program's questions, or nullptr
  std::string buffer_;            // bytes not yet decoded
  std::deque<KeyWord> ready_;     // decoded key words not yet taken
};

}  // namespace tw
