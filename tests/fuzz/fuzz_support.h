// What the fuzz targets share: a broken property stops the run with a message, and the
// fuzzer's bytes are read front to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tw::fuzz {

// Stops the run with a message libFuzzer shows alongside the input.
inline void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// Reads the fuzzer's bytes front to back; past the end it gives zeros.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  uint8_t byte() { return at < size ? data[at++] : 0; }
};

}  // namespace tw::fuzz
