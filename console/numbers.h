// Free-format number text and the decimal digits of a value, shared with templates.
#pragma once

#include <cstdint>
#include <string>

namespace tw {

// The decimal digits of a value: magnitude = 0.d1d2...dn x 10^point.
struct DecimalForm {
  char sign = ' ';          // '-' below zero, otherwise a blank (zero and negative zero too)
  std::string digits = "0"; // 1 to 16 digits, no trailing zeros; "0" only for zero
  int point = 1;            // digits before the decimal point in plain notation
  bool operator==(const DecimalForm&) const = default;
};

// The 16-significant-digit form of a value, rounded half up on the 17th digit.
DecimalForm decimalForm(double value);
// Rounds the form to `count` significant digits, half up, carrying through nines.
void roundDigits(DecimalForm& form, int count);

// The free-format item: sign position, the number, one trailing blank.
std::string freeFormat(int16_t value);
std::string freeFormat(int32_t value);
std::string freeFormat(float value);

}  // namespace tw
