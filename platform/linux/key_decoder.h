// Turns the bytes a terminal sends for key presses into PC key words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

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
// few milliseconds for more bytes and calls `timeout` when none came.
class KeyDecoder {
 public:
  // Reads the key strings of the terminal's terminfo entry (when built with libtinfo).
  KeyDecoder();
  // Uses exactly these extra key strings instead of the terminfo entry's; for tests.
  explicit KeyDecoder(std::vector<KeyString> extraStrings);

  // Appends bytes read from the terminal.
  void feed(const uint8_t* bytes, size_t count);
  // The next decoded key word, or nullopt when none is complete yet.
  std::optional<KeyWord> next();
  // True when the buffered bytes could still grow into a longer sequence.
  bool waitingForMore() const;
  // Nothing more arrived: a lone Esc becomes Esc, an unfinished sequence is dropped.
  void timeout();
  // Drops every buffered byte and every decoded key word.
  void clear();

  // The key strings of the terminfo entry for $TERM, empty when there is none.
  static std::vector<KeyString> terminfoKeyStrings();

 private:
  // Decodes as many complete keys from the buffer as possible.
  void decode();
  // Length of the sequence at the front of the buffer, 0 if it is incomplete; stores its key.
  size_t decodeOne(std::optional<KeyWord>& key) const;

  std::vector<KeyString> extra_;
  std::string buffer_;
  std::deque<KeyWord> ready_;
};

}  // namespace tw
