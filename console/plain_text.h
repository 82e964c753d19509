// Text with no control code in it: no byte below 32. The screen, the redirected byte stream and
// the channels give no meaning to any byte from 32 on, so such text goes out as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tw {

// Every code that any output target treats as a control code is below this one.
inline constexpr uint8_t firstPlainCode = 32;

// Whether any of the eight bytes of `word` is below firstPlainCode.
constexpr bool hasLowByte(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101u;
  return ((word - ones * firstPlainCode) & ~word & (ones * 0x80)) != 0;
}

// Whether no byte of `text` is below firstPlainCode: eight bytes at a time, the last eight read
// again where they overlap the words before them.
inline bool isPlainText(std::string_view text) {
  const size_t size = text.size();
  if (size < 8) {
    for (char c : text)
      if (static_cast<uint8_t>(c) < firstPlainCode) return false;
    return true;
  }
  uint64_t word;
  for (size_t at = 0; at + 8 < size; at += 8) {
    std::memcpy(&word, text.data() + at, 8);
    if (hasLowByte(word)) return false;
  }
  std::memcpy(&word, text.data() + size - 8, 8);
  return !hasLowByte(word);
}

}  // namespace tw
