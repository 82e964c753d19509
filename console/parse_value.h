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

// The significant digits a decimal number keeps; those after them count only for its size.
inline constexpr int significandDigits = 18;

// What a numeric item reads as, before it meets its destination.
struct NumberReading {
  double value = 0;       // rounded to a double, meaningful unless `overflow`
  bool overflow = false;  // at or beyond the largest double
  int32_t exact = 0;      // the item as an integer, meaningful when it fits 32 bits
  bool fits32 = false;    // an integer that fits a signed 32-bit value
  bool fits16 = false;    // an integer that fits a signed 16-bit value
  size_t end = 0;         // the index just after the number
};

// The decimal number that starts at `position`, read by the grammar's every rule: blanks
// between its characters, an exponent, digits past the significant ones.
NumberReading readDecimal(std::string_view line, size_t position);
// The same for the usual item, read in one go: a sign, digits with one point among them, at
// most significandDigits after the leading zeros, and nothing after them but a comma or the end
// of the line; nothing for any other item.
// parseValue takes this way first; where it reads a number, readDecimal reads the same.
std::optional<NumberReading> readPlainDecimal(std::string_view line, size_t position);

// Converts the item that starts at `position`. Raises 6, 13, 14 or 16 through `errors`.
ParsedItem parseValue(std::string_view line, size_t position, TypeCode type, StringSpace& strings,
                      Errors& errors);

}  // namespace tw
