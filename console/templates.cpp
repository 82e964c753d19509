#include "console/templates.h"

#include <type_traits>

#include "console/numbers.h"

namespace tw {

namespace {

constexpr int kIllegalFunctionCall = 5;
constexpr int kTypeMismatch = 13;
// A numeric field holds fewer than this many positions.
constexpr int kFieldLimit = 25;

// What the scanner found at its position.
enum class FieldKind { none, numeric, string };

struct Field {
  FieldKind kind = FieldKind::none;
  NumericField numeric;
  bool point = false;   // the numeric field has a decimal point
  int stringWidth = 0;  // characters of a string field; -1 for "&" (the whole string)
};

// Walks one template, writing literal text and stopping in front of the value of a field.
class Scanner {
 public:
  Scanner(std::string_view pattern, std::string& out) : t_(pattern), out_(out) {}

  // Writes literal text up to the next field and reads that field; kind none when the template
  // ran out first. Sets error_ for a numeric field that is too wide.
  Field next();

  int error() const { return error_; }

 private:
  bool at(size_t i, char c) const { return i < t_.size() && t_[i] == c; }
  void flushPlus() {
    if (pendingPlus_) out_ += '+';
    pendingPlus_ = false;
  }
  Field numericField(size_t start);

  std::string_view t_;
  std::string& out_;
  size_t pos_ = 0;
  bool pendingPlus_ = false;
  int error_ = 0;
};

// Writes literal text up to the next field and reads that field.
Field Scanner::next() {
  while (pos_ < t_.size()) {
    const char c = t_[pos_];
    if (c == '!' || c == '&') {
      flushPlus();
      ++pos_;
      Field field;
      field.kind = FieldKind::string;
      field.stringWidth = c == '!' ? 1 : -1;
      return field;
    }
    if (c == '#') return numericField(pos_);
    if (pos_ + 1 == t_.size()) {
      flushPlus();
      out_ += c;
      ++pos_;
      break;
    }
    switch (c) {
      case '+':
        flushPlus();
        pendingPlus_ = true;
        ++pos_;
        continue;
      case '.':
        if (at(pos_ + 1, '#')) return numericField(pos_);
        break;
      case '_':
        flushPlus();
        out_ += t_[pos_ + 1];
        pos_ += 2;
        continue;
      case '\\': {
        size_t end = pos_ + 1;
        while (at(end, ' ')) ++end;
        if (at(end, '\\')) {
          flushPlus();
          Field field;
          field.kind = FieldKind::string;
          field.stringWidth = static_cast<int>(end - pos_ + 1);
          pos_ = end + 1;
          return field;
        }
        break;
      }
      case '$':
      case '*':
        if (at(pos_ + 1, c)) return numericField(pos_);
        break;
      default:
        break;
    }
    flushPlus();
    out_ += c;
    ++pos_;
  }
  return Field{};
}

// Reads a numeric field whose first character stands at `start`.
Field Scanner::numericField(size_t start) {
  Field field;
  field.kind = FieldKind::numeric;
  NumericField& f = field.numeric;
  int before = 0;
  int after = 0;
  const bool ledByPlus = pendingPlus_;
  if (ledByPlus) {
    f.plus = true;
    ++before;
    pendingPlus_ = false;
  }
  size_t i = start;
  if (at(i, '$')) {
    f.dollar = true;
    before += 2;
    i += 2;
  } else if (at(i, '*')) {
    f.starFill = true;
    before += 2;
    i += 2;
    if (at(i, '$')) {
      f.dollar = true;
      ++before;
      ++i;
    }
  }
  // Positions before the point, then the point and the places after it.
  while (i < t_.size() && !field.point) {
    if (t_[i] == '#') {
      ++before;
    } else if (t_[i] == ',') {
      ++before;
      f.commas = true;
    } else if (t_[i] == '.') {
      field.point = true;
      after = 1;
    } else {
      break;
    }
    ++i;
  }
  if (field.point)
    while (at(i, '#')) {
      ++after;
      ++i;
    }
  if (at(i, '^') && at(i + 1, '^') && at(i + 2, '^') && at(i + 3, '^')) {
    f.exponent = true;
    i += 4;
    if (at(i, '^')) {
      f.wideExponent = true;
      ++i;
    }
  }
  if (!ledByPlus && (at(i, '-') || at(i, '+'))) {
    f.trailingSign = true;
    if (t_[i] == '+') f.plus = true;
    ++i;
  }
  pos_ = i;
  if (before + after >= kFieldLimit) {
    error_ = kIllegalFunctionCall;
    return field;
  }
  f.intPositions = static_cast<uint8_t>(before);
  f.decimalPositions = static_cast<uint8_t>(after);
  return field;
}

// Zero writes no digits of its own: only the zeros that the field's places ask for.
const std::string kNoDigits;

// Writes `count` digits of `digits` from `first` on, with "0" for places beyond its end.
void appendDigits(std::string& out, const std::string& digits, int first, int count) {
  for (int i = first; i < first + count; ++i)
    out += i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(i)] : '0';
}

// Writes the digits before the point, grouped by three with "," when the field asks for it.
void appendWhole(std::string& out, const std::string& digits, int point, bool commas) {
  for (int i = 0; i < point; ++i) {
    if (commas && i > 0 && (point - i) % 3 == 0) out += ',';
    appendDigits(out, digits, i, 1);
  }
}

// Writes the point and D decimal places of a form whose point is `point`.
void appendDecimals(std::string& out, const std::string& digits, int point, int places) {
  out += '.';
  int zeros = point < 0 ? (-point < places ? -point : places) : 0;
  out.append(static_cast<size_t>(zeros), '0');
  appendDigits(out, digits, point + zeros, places - zeros);
}

// Writes the exponent letter, its sign and its magnitude in two or three digits.
void appendExponent(std::string& out, int exponent, bool wide) {
  out += 'E';
  out += exponent >= 0 ? '+' : '-';
  int magnitude = exponent < 0 ? -exponent : exponent;
  const int width = wide ? 3 : 2;
  std::string text = std::to_string(magnitude);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  // Too many digits: the highest ones are dropped and the first shown one becomes "%".
  if (static_cast<int>(text.size()) > width) {
    text.erase(0, text.size() - width);
    text[0] = '%';
  }
  out += text;
}

// Formats a number into a numeric field (the field's sign, fill, dollar, digits, exponent).
void formatNumber(std::string& out, NumericField f, bool point, double value) {
  DecimalForm form = decimalForm(value);
  const int places = point ? f.decimalPositions - 1 : 0;
  const char sign = form.sign == '-' ? '-' : (f.plus ? '+' : 0);
  const bool leadingSign = sign != 0 && !f.trailingSign;
  const char fill = f.starFill ? '*' : ' ';
  const int intPositions = f.intPositions;

  if (!f.exponent) {
    DecimalForm plain = form;
    if (plain.point + places >= 0)
      roundDigits(plain, plain.point + places);
    else
      plain.digits = "0";
    const bool zero = plain.digits == "0";
    if (zero) plain.point = 0;
    const int whole = plain.point > 0 ? plain.point : 0;
    int needed = whole + (f.dollar ? 1 : 0) + (leadingSign ? 1 : 0);
    if (f.commas && plain.point > 0) needed += (plain.point - 1) / 3;
    const int spare = intPositions - needed;
    if (spare > -5) {
      if (spare < 0) out += '%';
      const bool leadingZero = spare > 0 && plain.point <= 0;
      if (spare > 0) out.append(static_cast<size_t>(spare - (leadingZero ? 1 : 0)), fill);
      if (leadingSign) out += sign;
      if (f.dollar) out += '$';
      const std::string& digits = zero ? kNoDigits : plain.digits;
      if (leadingZero)
        out += '0';
      else
        appendWhole(out, digits, plain.point, f.commas);
      if (point) appendDecimals(out, digits, plain.point, places);
      if (f.trailingSign) out += sign != 0 ? sign : ' ';
      return;
    }
    // Far too wide: the exponent form behind the marker.
    f.overflow = true;
    out += '%';
  }

  // Exponent form: k digits before the point, the sign position held whatever the sign.
  const bool signHeld = !f.trailingSign;
  int k = intPositions - (f.dollar ? 1 : 0) - (signHeld ? 1 : 0);
  if (k < 0) k = 0;
  int count = k + places;
  if (count <= 0) {
    k = 1;
    count = 1;
  }
  roundDigits(form, count);
  const bool zero = form.digits == "0";
  int exponent = 0;
  if (zero) {
    if (k > 1) k = 1;
  } else {
    exponent = form.point - k;
  }
  const int room = intPositions - (f.dollar ? 1 : 0) - k;
  const int fillCount = room - (signHeld ? 1 : 0);
  if (fillCount > 0) out.append(static_cast<size_t>(fillCount), fill);
  if (leadingSign)
    out += sign;
  else if (signHeld && room >= 1)
    out += fill;  // the position held for a sign that this value does not have
  if (f.dollar) out += '$';
  // Zero shows a "0" for its one place before the point, and nothing when there is none.
  const std::string& digits = zero ? kNoDigits : form.digits;
  appendWhole(out, digits, k, f.commas);
  if (point) appendDecimals(out, digits, k, places);
  appendExponent(out, exponent, f.wideExponent);
  if (f.trailingSign) out += sign != 0 ? sign : ' ';
}

// Writes a string left-aligned in a field of `width` characters (-1: the whole string).
void formatString(std::string& out, const std::string& text, int width) {
  if (width < 0) {
    out += text;
    return;
  }
  const size_t w = static_cast<size_t>(width);
  out.append(text, 0, text.size() < w ? text.size() : w);
  if (text.size() < w) out.append(w - text.size(), ' ');
}

}  // namespace

// Writes the literal text up to the template's first field, the value in that field and the
// literal text after it up to the next field or the end.
TemplateResult formatTemplate(std::string_view pattern, const TemplateValue& value) {
  TemplateResult result;
  if (pattern.empty()) {
    result.error = kIllegalFunctionCall;
    return result;
  }
  Scanner scanner(pattern, result.text);
  Field field = scanner.next();
  if (scanner.error() != 0) {
    result.error = scanner.error();
    return result;
  }
  // The scan began at the template's start: a template without any field cannot take a value.
  if (field.kind == FieldKind::none) {
    result.error = kIllegalFunctionCall;
    return result;
  }
  const std::string* text = std::get_if<std::string>(&value);
  if ((field.kind == FieldKind::string) != (text != nullptr)) {
    result.error = kTypeMismatch;
    return result;
  }
  if (text) {
    formatString(result.text, *text, field.stringWidth);
  } else {
    double number = std::visit(
        [](auto v) -> double {
          if constexpr (std::is_same_v<decltype(v), std::string>)
            return 0;
          else
            return static_cast<double>(v);
        },
        value);
    formatNumber(result.text, field.numeric, field.point, number);
  }
  // The literal text behind the field; a field found there waits for a value that never comes,
  // but it is read all the same, so a field that is too wide is still refused.
  scanner.next();
  result.error = scanner.error();
  return result;
}

}  // namespace tw
