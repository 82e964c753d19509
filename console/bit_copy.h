// The bits of one value read as another type of the same size. std::bit_cast does this, but not
// every C++ library we build with has it yet; a copy of the bytes is what it does anyway.
#pragma once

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

}  // namespace tw
