#include "console/templates.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

#include "console/numbers.h"
#include "console/plain_text.h"

namespace tw {

namespace {

// A numeric field holds fewer than this many positions.
constexpr int kFieldLimit = 25;

using Field = TemplateField;

// Walks one template, writing literal text and stopping in front of the value of a field.
class Scanner {
 public:
  Scanner(std::string_view pattern, std::string& out) : t_(pattern), out_(out) {}

  // Writes literal text up to the next field and reads that field; kind none when the template
  // ran out first. Sets error_ for a numeric field that is too wide.
  Field next();

  ErrorNumber error() const { return error_; }
  // Goes on where `other`, a scanner of the same template, stopped.
  void resumeAfter(const Scanner& other) {
    pos_ = other.pos_;
    pendingPlus_ = other.pendingPlus_;
  }

 private:
  bool at(size_t i, char c) const { return i < t_.size() && t_[i] == c; }
  // Writes the literal run from literalStart_ up to `end`.
  void writeLiteral(size_t end) {
    out_.append(t_.substr(literalStart_, end - literalStart_));
    literalStart_ = end;
  }
  Field numericField(size_t start);

  std::string_view t_;
  std::string& out_;
  size_t pos_ = 0;
  size_t literalStart_ = 0;   // start of the literal text not yet written
  bool pendingPlus_ = false;  // the character before pos_ is a "+" that may lead a field
  ErrorNumber error_ = ErrorNumber::none;
};

// Writes literal text up to the next field and reads that field.
Field Scanner::next() {
  literalStart_ = pos_;
  while (pos_ < t_.size()) {
    const char c = t_[pos_];
    if (c == '!' || c == '&') {
      writeLiteral(pos_);
      pendingPlus_ = false;
      ++pos_;
      Field field;
      field.kind = FieldKind::string;
      field.stringWidth = c == '!' ? 1 : -1;
      return field;
    }
    if (c == '#') return numericField(pos_);
    if (pos_ + 1 == t_.size()) {
      ++pos_;
      break;
    }
    switch (c) {
      case '+':
        pendingPlus_ = true;
        ++pos_;
        continue;
      case '.':
        if (at(pos_ + 1, '#')) return numericField(pos_);
        break;
      case '_':
        // The escape itself is not written; the character behind it starts the next run.
        writeLiteral(pos_);
        literalStart_ = pos_ + 1;
        pos_ += 2;
        pendingPlus_ = false;
        continue;
      case '\\': {
        size_t end = pos_ + 1;
        while (at(end, ' ')) ++end;
        if (at(end, '\\')) {
          writeLiteral(pos_);
          pendingPlus_ = false;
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
    pendingPlus_ = false;
    ++pos_;
  }
  pendingPlus_ = false;
  writeLiteral(pos_);
  return Field{};
}

// Reads a numeric field whose first character stands at `start`.
Field Scanner::numericField(size_t start) {
  Field field;
  field.kind = FieldKind::numeric;
  NumericField& f = field.numeric;
  int before = 0;
  int after = 0;
  // A "+" just before the field is the field's own, not literal text.
  const bool ledByPlus = pendingPlus_;
  writeLiteral(ledByPlus ? start - 1 : start);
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
    error_ = ErrorNumber::illegalFunctionCall;
    return field;
  }
  f.intPositions = static_cast<uint8_t>(before);
  f.decimalPositions = static_cast<uint8_t>(after);
  return field;
}

// Writes `count` digits of `digits` from place `first` on, with "0" for places outside them.
void putDigits(FieldText& out, std::string_view digits, int first, int count) {
  if (count <= 0) return;
  const int end = first + count;
  const int size = static_cast<int>(digits.size());
  int place = first;
  if (place < 0) {
    const int zeros = (end < 0 ? end : 0) - place;
    out.fill(zeros, '0');
    place += zeros;
  }
  if (place < end && place < size) {
    const int taken = (end < size ? end : size) - place;
    out.put(digits.substr(static_cast<size_t>(place), static_cast<size_t>(taken)));
    place += taken;
  }
  out.fill(end - place, '0');
}

// Writes the digits before the point, grouped by three with "," when the field asks for it.
void putWhole(FieldText& out, std::string_view digits, int point, bool commas) {
  if (!commas) {
    putDigits(out, digits, 0, point);
    return;
  }
  int group = point % 3 == 0 ? 3 : point % 3;
  for (int place = 0; place < point; place += group, group = 3) {
    if (place > 0) out.put(',');
    putDigits(out, digits, place, group);
  }
}

// Writes the point and `places` decimal places of a form whose point is `point`.
void putDecimals(FieldText& out, std::string_view digits, int point, int places) {
  out.put('.');
  putDigits(out, digits, point, places);
}

// Writes the exponent letter, its sign and its magnitude in two or three digits.
void putExponent(FieldText& out, int exponent, bool wide) {
  out.put('E');
  out.put(exponent >= 0 ? '+' : '-');
  const int magnitude = exponent < 0 ? -exponent : exponent;
  const int width = wide ? 3 : 2;
  char text[12];
  const int length =
      static_cast<int>(std::to_chars(text, text + sizeof text, magnitude).ptr - text);
  out.fill(width - length, '0');
  if (length > width) {
    // Too many digits: the highest ones are dropped and the first shown one becomes "%".
    out.put('%');
    out.put(std::string_view(text + length - width + 1, static_cast<size_t>(width - 1)));
  } else {
    out.put(std::string_view(text, static_cast<size_t>(length)));
  }
}

// Formats a number into a numeric field (the field's sign, fill, dollar, digits, exponent).
// Kept out of line: the scaled way is the one that runs line after line.
[[gnu::noinline]] void formatNumber(FieldText& out, NumericField f, bool point, double value) {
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
      if (spare < 0) out.put('%');
      const bool leadingZero = spare > 0 && plain.point <= 0;
      if (spare > 0) out.fill(spare - (leadingZero ? 1 : 0), fill);
      if (leadingSign) out.put(sign);
      if (f.dollar) out.put('$');
      const std::string_view digits = zero ? std::string_view() : plain.digits.view();
      if (leadingZero)
        out.put('0');
      else
        putWhole(out, digits, plain.point, f.commas);
      if (point) putDecimals(out, digits, plain.point, places);
      if (f.trailingSign) out.put(sign != 0 ? sign : ' ');
      return;
    }
    // Far too wide: the exponent form behind the marker.
    f.overflow = true;
    out.put('%');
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
  out.fill(fillCount, fill);
  if (leadingSign)
    out.put(sign);
  else if (signHeld && room >= 1)
    out.put(fill);  // the position held for a sign that this value does not have
  if (f.dollar) out.put('$');
  // Zero shows a "0" for its one place before the point, and nothing when there is none.
  const std::string_view digits = zero ? std::string_view() : form.digits.view();
  putWhole(out, digits, k, f.commas);
  if (point) putDecimals(out, digits, k, places);
  putExponent(out, exponent, f.wideExponent);
  if (f.trailingSign) out.put(sign != 0 ? sign : ' ');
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

// The two digits of every number below 100, for writing digits two at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// Writes the decimal digits of `number` so that they end in front of `end`, with leading zeros
// to `count` digits; none at all for 0 and a count of 0. Gives where the digits start.
char* putDigitsBefore(char* end, uint64_t number, int count) {
  char* p = end;
  for (; number >= 100; number /= 100) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * (number % 100)], 2);
  }
  if (number >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * number], 2);
  } else if (number != 0) {
    *--p = static_cast<char>('0' + number);
  }
  while (end - p < count) *--p = '0';
  return p;
}

// `number` / 10^power, and the remainder in `rest`. The powers that fields and amounts mostly
// have are constants here, which the compiler divides by without a division instruction.
uint64_t dividedByPowerOfTen(uint64_t number, size_t power, uint64_t& rest) {
  uint64_t quotient = 0;
  switch (power) {
    case 0:
      quotient = number;
      break;
    case 1:
      quotient = number / 10;
      break;
    case 2:
      quotient = number / 100;
      break;
    case 3:
      quotient = number / 1000;
      break;
    case 4:
      quotient = number / 10000;
      break;
    default:
      quotient = number / powersOfTen[power];
      break;
  }
  rest = number - quotient * powersOfTen[power];
  return quotient;
}

// The numeric field's parts in one word, never 0, for comparing fields at a glance.
uint32_t keyOf(const Field& field) {
  const NumericField& f = field.numeric;
  const bool flags[] = {field.point, f.dollar,       f.starFill, f.commas,
                        f.plus,      f.trailingSign, f.exponent, f.wideExponent};
  uint32_t key = 1;  // set in every key
  for (bool flag : flags) key = key << 1 | (flag ? 1u : 0u);
  return (key << 8 | f.intPositions) << 8 | f.decimalPositions;
}

// Blanks and asterisks enough for the fill of any field, which has fewer positions than this.
constexpr std::string_view kBlankFill = "                        ";
constexpr std::string_view kStarFill = "************************";
static_assert(kBlankFill.size() == kFieldLimit - 1 && kStarFill.size() == kFieldLimit - 1);

// Formats a number into a field laid out by `layout` the way formatNumber does, from the value
// times 10^places rounded to a whole number in 64-bit arithmetic: money in whole cents. False,
// with nothing written, for a value that this does not cover, and for a value so close below a
// half that the 16-digit form's own rounding decides.
template <typename Layout>
bool formatScaled(FieldText& out, const Layout& layout, double value) {
  uint64_t scaled = 0;
  if (!roundedAtPlaces(std::fabs(value), layout.places, scaled)) return false;
  // Built from the right: the trailing sign, the places behind the point, the whole part, and
  // what stands in front of it. The fill is written last, a block of it at once, into room
  // that the longest rest of a field leaves free.
  char text[FieldText::capacity];
  char* const end = text + sizeof text;
  char* p = end;
  // A value below zero keeps its sign even where it shows as zero.
  const char sign = value < 0 ? '-' : (layout.plus ? '+' : 0);
  if (layout.trailingSign) *--p = sign != 0 ? sign : ' ';
  uint64_t fraction = 0;  // the digits after the point
  const uint64_t integer =
      dividedByPowerOfTen(scaled, static_cast<size_t>(layout.places), fraction);
  if (layout.point) {
    p = putDigitsBefore(p, fraction, layout.places);
    *--p = '.';
  }
  char* const wholeEnd = p;
  p = putDigitsBefore(p, integer, 0);  // none for a value below one
  const int wholeDigits = static_cast<int>(wholeEnd - p);
  const bool leadingSign = sign != 0 && !layout.trailingSign;
  const int spare =
      layout.intPositions - (wholeDigits + (layout.dollar ? 1 : 0) + (leadingSign ? 1 : 0));
  // Far too wide: formatNumber's exponent form.
  if (spare <= -5) return false;
  const bool leadingZero = spare > 0 && integer == 0;
  if (leadingZero) *--p = '0';
  if (layout.dollar) *--p = '$';
  if (leadingSign) *--p = sign;
  if (spare > 0) {
    const std::string_view fill = layout.fill == '*' ? kStarFill : kBlankFill;
    static_assert(FieldText::capacity >= 64);  // the rest takes 40 characters at most
    std::memcpy(p - fill.size(), fill.data(), fill.size());
    p -= spare - (leadingZero ? 1 : 0);
  }
  if (spare < 0) *--p = '%';
  out.put(std::string_view(p, static_cast<size_t>(end - p)));
  return true;
}

TemplateParts scanParts(std::string_view pattern) {
  TemplateParts parts;
  if (pattern.empty()) {
    // Refused before anything is written.
    parts.error = ErrorNumber::illegalFunctionCall;
    return parts;
  }
  Scanner scanner(pattern, parts.before);
  parts.field = scanner.next();
  parts.error = scanner.error();
  if (parts.error == ErrorNumber::none && parts.field.kind != FieldKind::none) {
    // A field found behind it waits for a value that never comes, but it is read all the same,
    // so a field that is too wide is still refused.
    Scanner rest(pattern, parts.after);
    rest.resumeAfter(scanner);
    rest.next();
    parts.afterError = rest.error();
  }
  return parts;
}

// What stops a value at the field: a string (`isString`) or a number.
ErrorNumber stopAtField(const TemplateParts& parts, bool isString) {
  if (parts.error != ErrorNumber::none) return parts.error;
  // The scan began at the template's start: a template without any field cannot take a value.
  if (parts.field.kind == FieldKind::none) return ErrorNumber::illegalFunctionCall;
  if ((parts.field.kind == FieldKind::string) != isString) return ErrorNumber::typeMismatch;
  return ErrorNumber::none;
}

}  // namespace

CompiledTemplate::CompiledTemplate(std::string_view pattern)
    : parts_(scanParts(pattern)), numberError_(stopAtField(parts_, false)) {
  plain_ = isPlainText(parts_.before) && isPlainText(parts_.after);
  const Field& field = parts_.field;
  const NumericField& f = field.numeric;
  if (field.kind != FieldKind::numeric) return;
  fieldKey_ = keyOf(field);
  const int places = field.point ? f.decimalPositions - 1 : 0;
  if (f.exponent || f.commas || places >= static_cast<int>(powersOfTen.size())) return;
  scaled_ = {places,   f.intPositions, f.starFill ? '*' : ' ', field.point,
             f.dollar, f.plus,         f.trailingSign};
}

FilledField CompiledTemplate::fillField(double value) const {
  FilledField filled;
  filled.value = value;
  filled.fieldKey = fieldKey_;
  if (scaled_.places < 0 || !formatScaled(filled.text, scaled_, value))
    formatNumber(filled.text, parts_.field.numeric, parts_.field.point, value);
  return filled;
}

CompiledTemplate::Filled CompiledTemplate::fillNumber(double value) const {
  Filled filled{parts_.before, numberError_, plain_};
  if (numberError_ != ErrorNumber::none) return filled;
  filled.text.append(fillField(value).text.view());
  filled.text.append(parts_.after);
  filled.error = parts_.afterError;
  return filled;
}

double templateNumber(const TemplateValue& value) {
  return std::visit(
      [](auto v) -> double {
        if constexpr (std::is_same_v<decltype(v), std::string>)
          return 0;
        else
          return static_cast<double>(v);
      },
      value);
}

TemplateResult formatTemplate(std::string_view pattern, const TemplateValue& value) {
  TemplateResult result;
  result.error = formatTemplate(pattern, value, result.text);
  return result;
}

ErrorNumber formatTemplate(std::string_view pattern, const TemplateValue& value, std::string& out) {
  const TemplateParts parts = scanParts(pattern);
  const std::string* text = std::get_if<std::string>(&value);
  out.assign(parts.before);
  if (ErrorNumber error = stopAtField(parts, text != nullptr); error != ErrorNumber::none)
    return error;
  if (text) {
    formatString(out, *text, parts.field.stringWidth);
  } else {
    const double number = templateNumber(value);
    FieldText shown;
    formatNumber(shown, parts.field.numeric, parts.field.point, number);
    out.append(shown.view());
  }
  out.append(parts.after);
  return parts.afterError;
}

}  // namespace tw
