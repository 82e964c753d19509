// The bits of one value read as another type of the same size, and copies of short runs of
// bytes. std::bit_cast does the first, but not every C++ library we build with has it yet; a
// copy of the bytes is what it does anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tw {

template <typename To, typename From>
To bitCopy(const From& from) {
  static_assert(sizeof(To) == sizeof(From), "the two types must have the same size");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

// Copies `count` bytes. The short runs that lines are put together from (up to 16 bytes) go in
// two overlapping words each way, where a call of the C library's copy costs more than the copy.
inline void copyBytes(char* to, const char* from, size_t count) {
  if (count >= 8 && count <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + count - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + count - 8, &tail, 8);
  } else if (count >= 4 && count < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + count - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + count - 4, &tail, 4);
  } else if (count < 4) {
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, count);
  }
}

}  // namespace tw
