#include "console/parse_value.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace tw {

namespace {

constexpr int significandDigits = 18;
// 10^0 to 10^18, which widen a significand to its full count of digits in one step.
constexpr auto significandScales = [] {
  std::array<uint64_t, significandDigits + 1> scales{};
  uint64_t scale = 1;
  for (uint64_t& entry : scales) {
    entry = scale;
    scale *= 10;
  }
  return scales;
}();
constexpr int lowestExponent = -346;
constexpr int highestExponent = 314;
constexpr int exponentCeiling = 32767;

// The smallest double that would round beyond the largest single: the largest single plus half
// of its last place, which ties away to infinity.
constexpr double singleLimit = 3.4028235677973366e+38;

// Powers of ten for each octal digit of an exponent's magnitude: 10^d, 10^(8d), 10^(64d) for
// d from 0 to 7, positive and negative. The compiler rounds each literal correctly to extended
// precision, so every factor carries at most half a unit of error in its last place.
constexpr long double positivePowers[3][8] = {
    {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L},
    {1e0L, 1e8L, 1e16L, 1e24L, 1e32L, 1e40L, 1e48L, 1e56L},
    {1e0L, 1e64L, 1e128L, 1e192L, 1e256L, 1e320L, 1e384L, 1e448L},
};
constexpr long double negativePowers[3][8] = {
    {1e-0L, 1e-1L, 1e-2L, 1e-3L, 1e-4L, 1e-5L, 1e-6L, 1e-7L},
    {1e-0L, 1e-8L, 1e-16L, 1e-24L, 1e-32L, 1e-40L, 1e-48L, 1e-56L},
    {1e-0L, 1e-64L, 1e-128L, 1e-192L, 1e-256L, 1e-320L, 1e-384L, 1e-448L},
};

// Item blanks: what is skipped before an item and before its delimiter.
bool isItemBlank(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Inside a decimal number a carriage return is skipped as well.
bool isNumberBlank(uint8_t c) {
  return isItemBlank(c) || c == '\r';
}

// The value of a digit in radix 16 (0..15), or 16 for anything else.
int digitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 16;
}

// What one numeric item amounts to before it meets its destination.
struct Number {
  double value = 0;       // rounded to a double, meaningful unless `overflow`
  bool overflow = false;  // at or beyond the largest double
  int32_t exact = 0;      // the item as an integer, meaningful when it fits 32 bits
  bool fits32 = false;    // an integer that fits a signed 32-bit value
  bool fits16 = false;    // an integer that fits a signed 16-bit value
};

// Reads the characters of one line; the cursor never moves backwards.
class Scanner {
 public:
  Scanner(std::string_view line, size_t position)
      : line_(line), position_(position < line.size() ? position : line.size()) {}

  bool atEnd() const { return position_ >= line_.size(); }
  // The character under the cursor, or -1 at the end of the line.
  int peek() const { return atEnd() ? -1 : static_cast<uint8_t>(line_[position_]); }
  void advance() { ++position_; }
  size_t position() const { return position_; }
  std::string_view line() const { return line_; }

  void skipItemBlanks() {
    while (!atEnd() && isItemBlank(static_cast<uint8_t>(line_[position_]))) ++position_;
  }
  // The next character of a decimal number, past any blanks in between. Every blank is below
  // the first printable character, so most characters need one look.
  int peekInNumber() {
    for (; position_ < line_.size(); ++position_) {
      const auto c = static_cast<uint8_t>(line_[position_]);
      if (c > ' ' || !isNumberBlank(c)) return c;
    }
    return -1;
  }

 private:
  std::string_view line_;
  size_t position_;
};

// Multiplies the significand by ten to the given power, one factor per octal digit of the
// power's magnitude, in extended precision.
long double scaleByPowerOfTen(uint64_t significand, int exponent) {
  long double value = static_cast<long double>(significand);
  unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  const auto& powers = exponent < 0 ? negativePowers : positivePowers;
  for (int place = 0; place < 3 && magnitude != 0; ++place, magnitude >>= 3) {
    unsigned digit = magnitude & 7u;
    if (digit != 0) value *= powers[place][digit];
  }
  return value;
}

// Sets the integer reading and both fit flags from a value known to fit 32 bits.
void setExact(Number& number, int64_t value) {
  number.exact = static_cast<int32_t>(value);
  number.fits32 = true;
  number.fits16 = value >= INT16_MIN && value <= INT16_MAX;
}

// Reads a decimal number from the cursor (blanks inside are skipped) and converts it.
Number scanDecimal(Scanner& in) {
  bool negative = false;
  int c = in.peekInNumber();
  if (c == '+' || c == '-') {
    negative = c == '-';
    in.advance();
  }

  uint64_t significand = 0;
  int significantCount = 0;  // digits taken into the significand
  bool significantSeen = false;
  int digitsBeforePoint = 0;  // digits before the point from the first significant one
  int zerosAfterPoint = 0;    // zeros between the point and the first significant digit
  bool anyDigit = false;
  bool pointSeen = false;
  bool secondPoint = false;  // a second point ended the number; no exponent may follow
  uint64_t integer = 0;      // the digits as an integer, saturated just above 32 bits
  constexpr uint64_t integerCeiling = uint64_t{1} << 32;

  for (;;) {
    c = in.peekInNumber();
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      // A run of digits in one go: blanks may stand between any two of them, but seldom do.
      do {
        in.advance();
        int digit = c - '0';
        integer = integer * 10 + static_cast<uint64_t>(digit);
        if (integer > integerCeiling) integer = integerCeiling;
        if (digit != 0) significantSeen = true;
        if (!significantSeen) {
          if (pointSeen) ++zerosAfterPoint;
        } else {
          if (!pointSeen) ++digitsBeforePoint;
          if (significantCount < significandDigits) {
            significand = significand * 10 + static_cast<uint64_t>(digit);
            ++significantCount;
          }
        }
        c = in.peek();
      } while (c >= '0' && c <= '9');
    } else if (c == '.') {
      if (!pointSeen) {
        pointSeen = true;
        in.advance();
        continue;
      }
      // A second point: taken only when no digit has come yet.
      if (!anyDigit) in.advance();
      secondPoint = true;
      break;
    } else {
      break;
    }
  }

  bool exponentSeen = false;
  int exponent = 0;
  if (!secondPoint) {
    c = in.peekInNumber();
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      in.advance();
      exponentSeen = true;
      bool exponentNegative = false;
      c = in.peekInNumber();
      if (c == '+' || c == '-') {
        exponentNegative = c == '-';
        in.advance();
      }
      for (c = in.peekInNumber(); c >= '0' && c <= '9'; c = in.peekInNumber()) {
        in.advance();
        exponent = exponent * 10 + (c - '0');
        if (exponent > exponentCeiling) exponent = exponentCeiling;
      }
      if (exponentNegative) exponent = -exponent;
    }
  }

  Number number;
  if (!pointSeen && !exponentSeen && integer < integerCeiling) {
    int64_t signedInteger =
        negative ? -static_cast<int64_t>(integer) : static_cast<int64_t>(integer);
    if (signedInteger >= INT32_MIN && signedInteger <= INT32_MAX) setExact(number, signedInteger);
  }

  if (!significantSeen) return number;  // every zero, or no digit at all: 0, positive

  significand *= significandScales[static_cast<size_t>(significandDigits - significantCount)];
  // Counted in full width so that a huge exponent letter part cannot wrap around.
  int decimalExponent = exponent + digitsBeforePoint - zerosAfterPoint - significandDigits;
  if (decimalExponent < lowestExponent) decimalExponent = lowestExponent;
  if (decimalExponent > highestExponent) decimalExponent = highestExponent;

  long double magnitude = scaleByPowerOfTen(significand, decimalExponent);
  if (magnitude >= static_cast<long double>(DBL_MAX)) {
    number.overflow = true;
    return number;
  }
  double value = static_cast<double>(magnitude);
  if (value == 0)
    value = 0;  // a zero is always positive
  else if (negative)
    value = -value;
  number.value = value;
  return number;
}

// Reads a radix number after its ampersand: &H hexadecimal, &O or a bare & octal.
Number scanRadix(Scanner& in) {
  in.advance();  // the ampersand
  unsigned radix = 8;
  int c = in.peek();
  if (c == 'H' || c == 'h') {
    radix = 16;
    in.advance();
  } else if (c == 'O' || c == 'o') {
    in.advance();
  }
  bool negative = false;
  c = in.peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    in.advance();
  }
  uint64_t accumulated = 0;
  bool tooLong = false;
  for (c = in.peek(); c >= 0 && static_cast<unsigned>(digitValue(static_cast<uint8_t>(c))) < radix;
       c = in.peek()) {
    in.advance();
    accumulated = accumulated * radix + static_cast<unsigned>(digitValue(static_cast<uint8_t>(c)));
    if (accumulated > UINT32_MAX) {
      // The digit that overflowed ends the number; what is left is no integer of any width.
      tooLong = true;
      break;
    }
  }
  auto pattern = static_cast<uint32_t>(accumulated);
  if (negative) pattern = 0u - pattern;

  Number number;
  if ((pattern >> 16) == 0) {
    setExact(number, static_cast<int16_t>(static_cast<uint16_t>(pattern)));
  } else {
    setExact(number, static_cast<int32_t>(pattern));
  }
  number.value = number.exact;
  if (tooLong) number.fits32 = number.fits16 = false;
  return number;
}

// `value` rounded to the nearest integer, ties to even: below 2^52 adding and taking away 2^52
// leaves no fraction bits, so the addition rounds in the processor's default way, which is
// this one; from 2^52 up every double is an integer already. (The maths library's rounding
// would be one more shared library to load at every start.)
double nearestEven(double value) {
  constexpr double noFractionBits = 4503599627370496.0;  // 2^52
  double magnitude = std::fabs(value);
  if (!(magnitude < noFractionBits)) return value;
  return std::copysign((magnitude + noFractionBits) - noFractionBits, value);
}

// A double rounded to the nearest integer (ties to even), checked against [low, high].
int64_t roundToInteger(double value, int64_t low, int64_t high, Errors& errors) {
  double rounded = nearestEven(value);
  if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high)))
    errors.raiseError(ErrorNumber::overflow);
  return static_cast<int64_t>(rounded);
}

// Converts a scanned number to the destination's type.
InputValue convertNumber(const Number& number, TypeCode type, Errors& errors) {
  switch (type) {
    case TypeCode::int16:
      if (number.fits16) return static_cast<int16_t>(number.exact);
      if (number.overflow) errors.raiseError(ErrorNumber::overflow);
      return static_cast<int16_t>(roundToInteger(number.value, INT16_MIN, INT16_MAX, errors));
    case TypeCode::int32:
      if (number.fits32) return number.exact;
      if (number.overflow) errors.raiseError(ErrorNumber::overflow);
      return static_cast<int32_t>(roundToInteger(number.value, INT32_MIN, INT32_MAX, errors));
    case TypeCode::real64:
      if (number.overflow) errors.raiseError(ErrorNumber::overflow);
      return number.value;
    case TypeCode::single:
    default: {
      if (number.overflow || std::fabs(number.value) >= singleLimit)
        errors.raiseError(ErrorNumber::overflow);
      auto single = static_cast<float>(number.value);
      // A value too small for a single comes out as zero, and zero is always positive.
      if (single == 0) single = 0;
      return single;
    }
  }
}

// Reads a string item: quoted, or up to the next comma without its trailing spaces.
InputValue scanString(Scanner& in, StringSpace& strings) {
  in.skipItemBlanks();
  std::string_view line = in.line();
  size_t start = in.position();
  if (in.peek() == '"') {
    in.advance();
    start = in.position();
    while (!in.atEnd() && in.peek() != '"') in.advance();
    size_t end = in.position();
    if (!in.atEnd()) in.advance();  // the closing mark
    in.skipItemBlanks();
    return strings.makeTemp(line.substr(start, end - start));
  }
  while (!in.atEnd() && in.peek() != ',') in.advance();
  size_t end = in.position();
  while (end > start && line[end - 1] == ' ') --end;
  return strings.makeTemp(line.substr(start, end - start));
}

}  // namespace

// Converts the item that starts at `position`: the value, where its delimiter stands, and that
// delimiter.
ParsedItem parseValue(std::string_view line, size_t position, TypeCode type, StringSpace& strings,
                      Errors& errors) {
  Scanner in(line, position);
  ParsedItem item;
  if (type == TypeCode::string) {
    item.value = scanString(in, strings);
  } else {
    in.skipItemBlanks();
    bool radix = in.peek() == '&';
    Number number = radix ? scanRadix(in) : scanDecimal(in);
    int suffix = radix ? in.peek() : in.peekInNumber();
    if (suffix == '#' || suffix == '!') {
      in.advance();
    } else if (suffix == '%' || suffix == '&') {
      in.advance();
      if (!(suffix == '%' ? number.fits16 : number.fits32))
        errors.raiseError(ErrorNumber::typeMismatch);
    }
    item.value = convertNumber(number, type, errors);
    in.skipItemBlanks();
  }
  item.position = in.position();
  if (!in.atEnd()) item.delimiter = static_cast<uint8_t>(in.peek());
  return item;
}

}  // namespace tw
