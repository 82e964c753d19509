// Converting one item of an accepted input line into the type its destination asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "console/strings.h"
#include "errors/errors.h"

namespace tw {

// Destination type codes of an input list.
enum class TypeCode : uint8_t { int16 = 2, string = 3, single = 4, real64 = 8, int32 = 0x14 };

using InputValue = std::variant<int16_t, int32_t, float, double, TempString>;

struct ParsedItem {
  InputValue value;
  size_t position = 0;               // index just after the item and the blanks behind it
  std::optional<uint8_t> delimiter;  // the character found there; nullopt at the end of the line
};

// Converts the item that starts at `position`. Raises 6, 13, 14 or 16 through `errors`.
ParsedItem parseValue(std::string_view line, size_t position, TypeCode type, StringSpace& strings,
                      Errors& errors);

}  // namespace tw
