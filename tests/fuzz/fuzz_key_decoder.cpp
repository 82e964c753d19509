// Random terminal byte streams through the key decoder, fed whole and in random chunks with the
// same timeouts between them: both must give the same key words, a timeout must leave nothing
// waiting, and the bytes held back for an unfinished sequence must stay few.
//
// Input: a first byte whose low two bits give the number of the terminal's own key strings, each
// a length byte (1 to 16 bytes follow, the first made an Esc) and its bytes, and whose next two
// bits say whether the terminal owes the answers to the program's questions (the position's,
// and with it the shape's); then a byte that seeds the chunk sizes; then the stream, in which the
// byte 0xFE (never part of a key: no terminal sends it) marks the points where the terminal stayed
// quiet long enough for a timeout.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using tw::fuzz::check;
using tw::fuzz::Reader;

using tw::KeyWord;

constexpr uint8_t quietMark = 0xFE;
// A sequence without its final byte is given up after this many bytes.
constexpr size_t longestSequence = 256;

// How one run hands the bytes of a stretch between two timeouts to the decoder.
struct Feeding {
  uint32_t seed = 0;      // chunk sizes come from this; 0 feeds every stretch whole
  bool drainEach = true;  // take the decoded keys after every chunk, not only at the end
};

// The next chunk size of a small linear congruential sequence: 0 to 7 bytes.
size_t nextChunk(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return (state >> 16) % 8;
}

// Feeds the stretches to a fresh decoder as `feeding` says, with a timeout after each, and gives
// every key word in order. Checks that the held-back bytes stay few and that a timeout leaves
// nothing waiting.
// The answers a run starts out owed: none, the position's, or both.
struct Owed {
  bool position = false;
  bool shape = false;
};

// A fresh record of the answers owed.
tw::TerminalAnswers answersOwed(Owed owed) {
  tw::TerminalAnswers answers;
  if (owed.position) answers.asked(owed.shape);
  return answers;
}

std::vector<KeyWord> decodeAll(const std::vector<tw::KeyString>& strings,
                               const std::vector<std::string>& stretches, Feeding feeding,
                               size_t longestString, Owed owed) {
  tw::TerminalAnswers answers = answersOwed(owed);
  tw::KeyDecoder decoder(strings, &answers);
  std::vector<KeyWord> keys;
  auto drain = [&] {
    while (auto key = decoder.next()) keys.push_back(*key);
  };
  uint32_t state = feeding.seed;
  for (const std::string& stretch : stretches) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(stretch.data());
    size_t offset = 0;
    while (offset < stretch.size()) {
      size_t chunk = feeding.seed == 0 ? stretch.size() : nextChunk(state);
      chunk = std::min(chunk, stretch.size() - offset);
      decoder.feed(bytes + offset, chunk);
      offset += chunk;
      check(decoder.bufferedBytes() <= std::max(longestSequence, longestString),
            "the bytes held for an unfinished sequence stay few");
      check(decoder.waitingForMore() == (decoder.bufferedBytes() > 0),
            "waiting means bytes are held");
      if (feeding.drainEach) drain();
    }
    drain();
    decoder.timeout();
    check(!decoder.waitingForMore(), "a timeout leaves nothing waiting");
    drain();
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader{data, size};
  std::vector<tw::KeyString> strings;
  size_t longestString = 0;
  uint8_t first = reader.byte();
  Owed owed{(first & 4) != 0, (first & 8) != 0};
  for (int count = first & 3; count > 0; --count) {
    size_t length = 1 + reader.byte() % 16;
    std::string bytes(1, '\x1b');
    for (size_t i = 1; i < length; ++i) bytes += static_cast<char>(reader.byte());
    uint8_t scan = reader.byte();
    strings.push_back({bytes, KeyWord{0, static_cast<tw::ScanCode>(scan)}});
    longestString = std::max(longestString, bytes.size());
  }
  uint8_t chunkSeed = reader.byte();

  std::vector<std::string> stretches(1);
  for (; reader.at < size; ++reader.at) {
    if (data[reader.at] == quietMark)
      stretches.emplace_back();
    else
      stretches.back() += static_cast<char>(data[reader.at]);
  }

  const std::vector<KeyWord> whole = decodeAll(strings, stretches, {0, true}, longestString, owed);
  const Feeding others[] = {
      {1u + chunkSeed, true},
      {1u + chunkSeed * 7919u, false},
      {0x9E3779B9u ^ chunkSeed, true},
  };
  for (const Feeding& feeding : others)
    check(decodeAll(strings, stretches, feeding, longestString, owed) == whole,
          "chunks give the same keys as the whole stream");
  // One byte at a time, as a slow line delivers them.
  tw::TerminalAnswers answers = answersOwed(owed);
  tw::KeyDecoder single(strings, &answers);
  std::vector<KeyWord> keys;
  for (const std::string& stretch : stretches) {
    for (char byte : stretch) {
      single.feed(reinterpret_cast<const uint8_t*>(&byte), 1);
      while (auto key = single.next()) keys.push_back(*key);
    }
    single.timeout();
    while (auto key = single.next()) keys.push_back(*key);
  }
  check(keys == whole, "single bytes give the same keys as the whole stream");
  return 0;
}
