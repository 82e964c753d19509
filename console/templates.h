// Numbers through print templates such as "$$######.##".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "console/numbers.h"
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

// What scanning a template gives whatever the value: the literal text in front of its first
// field, the field, and the literal text behind it up to the next field or the end, with the
// errors met on the way.
struct TemplateParts {
  std::string before;                          // literal text in front of the field
  TemplateField field;                         // the first field; kind none when there is none
  ErrorNumber error = ErrorNumber::none;       // met while scanning to the field
  std::string after;                           // literal text behind the field
  ErrorNumber afterError = ErrorNumber::none;  // met while reading the text behind the field
};

// The text of one numeric field. The longest is well below this: a "%", fewer than 25
// positions with up to 7 commas among them, the exponent and a trailing sign.
using FieldText = FixedText<64>;

// A number's text in a numeric field, made once and laid into every template with that field
// (the listing shows each balance on the screen and writes it into the work file).
struct FilledField {
  double value = 0;       // the number
  uint32_t fieldKey = 0;  // the field the text was made for, in one word; 0 for none
  FieldText text;         // what the number shows as in it
};

// A template scanned once, then filled in with number after number. The program's own
// templates are fixed texts, each compiled once where it is printed. Filling one in gives the
// text and the error formatTemplate gives for the same template and value; a field without an
// exponent or commas is filled from the value rounded to its places in integer arithmetic
// (money in whole cents), except for a value just below a half, which the 16-digit form
// rounds as it stands.
class CompiledTemplate {
 public:
  explicit CompiledTemplate(std::string_view pattern);

  // The literal text in front of the field, and behind it up to the next field or the end.
  std::string_view before() const { return parts_.before; }
  std::string_view after() const { return parts_.after; }
  // What stops a number at the field, once the text in front of it is written; and what stops
  // the statement once the text behind the field is written.
  ErrorNumber numberError() const { return numberError_; }
  ErrorNumber afterError() const { return parts_.afterError; }
  // No byte of the literal texts is below 32 (a number's text never has one): they hold no
  // control code.
  bool plain() const { return plain_; }
  // The text of a number in the field, for a template whose numberError() is none.
  FilledField fillField(double value) const;
  // Whether `filled` was made for this template's field, and shows here as it stands.
  bool fieldOf(const FilledField& filled) const {
    return fieldKey_ != 0 && filled.fieldKey == fieldKey_;
  }

  // The template filled in with a number, as one text, and the error that follows it.
  struct Filled {
    std::string text;
    ErrorNumber error = ErrorNumber::none;
    bool plain = false;  // no byte of the text is below 32: it holds no control code
  };
  Filled fillNumber(double value) const;

 private:
  TemplateParts parts_;
  ErrorNumber numberError_ = ErrorNumber::none;  // what stops a number at the field, if anything
  bool plain_ = false;     // the literal text holds no byte below 32 (a number's text never does)
  uint32_t fieldKey_ = 0;  // the numeric field's parts in one word; 0 without one
  // What filling the field from the number scaled to a whole number needs (a field without an
  // exponent or commas, with at most 19 places), worked out once.
  struct ScaledLayout {
    int places = -1;            // decimal places; -1 for a field the 16-digit form fills
    int intPositions = 0;       // positions before the point
    char fill = ' ';            // what unused leading positions show
    bool point = false;         // the field has a decimal point
    bool dollar = false;        // a "$" floats in front of the first digit
    bool plus = false;          // positive values show "+"
    bool trailingSign = false;  // the sign stands after the number
  };
  ScaledLayout scaled_;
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

// The number a value puts into a numeric field: its own, or 0 for a string.
double templateNumber(const TemplateValue& value);

}  // namespace tw
