// Numbers through print templates such as "$$######.##".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "errors/error_numbers.h"

namespace tw {

// One field of a template, as the scanner found it.
struct NumericField {
  uint8_t intPositions = 0;      // positions before the point, sign and dollar included
  uint8_t decimalPositions = 0;  // 0 without a point, else 1 + digits after it
  bool dollar = false;           // "$$" or "**$": a "$" floats in front of the first digit
  bool starFill = false;         // "**": unused leading positions show "*"
  bool commas = false;           // digits before the point grouped by three
  bool plus = false;             // positive values show "+"
  bool trailingSign = false;     // the sign stands after the number
  bool exponent = false;         // "^^^^"
  bool wideExponent = false;     // "^^^^^"
  bool overflow = false;         // set while formatting: exponent form behind a "%"
  bool operator==(const NumericField&) const = default;
};

// A value handed to a template: a number, or a string for a string field.
using TemplateValue = std::variant<int16_t, int32_t, float, std::string>;

struct TemplateResult {
  std::string text;  // everything written, also when an error follows
  // none, illegalFunctionCall (no field, empty template, field too wide) or typeMismatch
  ErrorNumber error = ErrorNumber::none;
};

// Writes the literal text up to the template's first field, the value in that field and the
// literal text after it up to the next field or the end.
TemplateResult formatTemplate(std::string_view pattern, const TemplateValue& value);
// The same written into `out` (emptied first, its capacity kept for the next call); gives the
// error.
ErrorNumber formatTemplate(std::string_view pattern, const TemplateValue& value, std::string& out);

}  // namespace tw
