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

// What the scanner found at its position.
enum class FieldKind : uint8_t { none, numeric, string };

// A field of a template, numeric or string.
struct TemplateField {
  FieldKind kind = FieldKind::none;
  NumericField numeric;  // a numeric field's parts
  bool point = false;    // the numeric field has a decimal point
  int stringWidth = 0;   // characters of a string field; -1 for "&" (the whole string)
};

// A value handed to a template: a number, or a string for a string field.
using TemplateValue = std::variant<int16_t, int32_t, float, std::string>;

// A template scanned once: the literal text in front of its first field, the field, and the
// literal text behind it up to the next field or the end, with the errors met on the way, which
// are the same whatever the value. Formatting then only fills in the field. The program's own
// templates are fixed texts, each compiled once where it is printed.
class CompiledTemplate {
 public:
  explicit CompiledTemplate(std::string_view pattern);

  // Writes the template with `value` into `out` (emptied first, its capacity kept for the next
  // call); gives the error, as formatTemplate does.
  ErrorNumber format(const TemplateValue& value, std::string& out) const;
  // The same for a number.
  ErrorNumber formatNumber(double value, std::string& out) const;

 private:
  // Writes the text in front of the field; gives the error that stops the template there, if
  // any, when the value is a string (`isString`) or a number.
  ErrorNumber formatBefore(bool isString, std::string& out) const;

  std::string before_;                          // literal text in front of the field
  TemplateField field_;                         // the first field; kind none when there is none
  ErrorNumber error_ = ErrorNumber::none;       // met while scanning to the field
  std::string after_;                           // literal text behind the field
  ErrorNumber afterError_ = ErrorNumber::none;  // met while reading the text behind the field
  uint32_t fieldKey_ = 0;                       // the numeric field's parts in one word
};

struct TemplateResult {
  std::string text;  // everything written, also when an error follows
  // none, illegalFunctionCall (no field, empty template, field too wide) or typeMismatch
  ErrorNumber error = ErrorNumber::none;
};

// Writes the literal text up to the template's first field, the value in that field and the
// literal text after it up to the next field or the end. The template is scanned at every call:
// this is the way for a template not known in advance.
TemplateResult formatTemplate(std::string_view pattern, const TemplateValue& value);
// The same written into `out` (emptied first, its capacity kept for the next call); gives the
// error.
ErrorNumber formatTemplate(std::string_view pattern, const TemplateValue& value, std::string& out);

}  // namespace tw
