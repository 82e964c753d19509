#include "console/numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "console/bit_copy.h"

namespace tw {

namespace {

// Significant digits kept in free format for each kind of number.
constexpr int kShortDigits = 7;
constexpr int kLongDigits = 16;
constexpr int kAmountDigits = 7;

// Digits of the decimal form, and the digits read from the exact value: one more, which rounds.
constexpr int kFormDigits = formDigits;
constexpr int kReadDigits = kFormDigits + 1;
// Limbs of nine digits kept while multiplying out a long value.
constexpr int kLeadingLimbs = 7;

// Writes the nine decimal digits of a limb below 10^9, with leading zeros.
void writeNineDigits(char* out, uint32_t limb) {
  for (int i = 8; i >= 0; --i) {
    out[i] = static_cast<char>('0' + limb % 10);
    limb /= 10;
  }
}

// Limbs of nine decimal digits.
constexpr uint64_t kLimbBase = 1000000000;
// The largest steps whose factor keeps limb x factor + carry below 2^64.
constexpr int kFiveStep = 14;
constexpr int kTwoStep = 34;
// The longest integer that a double's digits come from, a 53-bit mantissa times 5^1074, has
// 767 digits.
constexpr int kAllLimbs = 86;

// A non-negative integer in base 10^9, least significant limb first, of which at most `Kept`
// limbs are kept: below them limbs are dropped and counted.
template <int Kept>
class DecimalInteger {
 public:
  constexpr DecimalInteger() : DecimalInteger(0) {}
  constexpr explicit DecimalInteger(uint64_t value) {
    do {
      limbs_[size_++] = static_cast<uint32_t>(value % kLimbBase);
      value /= kLimbBase;
    } while (value != 0);
  }

  // The product of a value below 10^18 and a number, kept to its leading limbs.
  constexpr DecimalInteger(uint64_t value, const DecimalInteger& number)
      : dropped_(number.dropped_) {
    const uint64_t low = value % kLimbBase;
    const uint64_t high = value / kLimbBase;
    // Each column adds at most two products below 10^18, well inside 64 bits.
    uint64_t carry = 0;
    size_ = 1;
    for (int i = 0; i < number.size_ + 2; ++i) {
      uint64_t column = carry;
      if (i < number.size_) column += low * number.limbs_[i];
      if (i > 0 && i <= number.size_) column += high * number.limbs_[i - 1];
      carry = column / kLimbBase;
      limbs_[i] = static_cast<uint32_t>(column - carry * kLimbBase);
      if (limbs_[i] != 0) size_ = i + 1;
    }
    dropExcess();
  }

  // Multiplies by a factor of at most 2^34, then drops the limbs beyond the kept ones.
  constexpr void multiply(uint64_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const uint64_t product = limbs_[i] * factor + carry;
      carry = product / kLimbBase;
      limbs_[i] = static_cast<uint32_t>(product - carry * kLimbBase);
    }
    for (; carry != 0; carry /= kLimbBase)
      limbs_[size_++] = static_cast<uint32_t>(carry % kLimbBase);
    dropExcess();
  }

  // Multiplies by 2^exponent, or by 5^-exponent for a negative exponent, step by step.
  void scale(int exponent) {
    if (exponent >= 0) {
      for (; exponent >= kTwoStep; exponent -= kTwoStep) multiply(uint64_t{1} << kTwoStep);
      if (exponent > 0) multiply(uint64_t{1} << exponent);
    } else {
      int count = -exponent;
      for (; count >= kFiveStep; count -= kFiveStep) multiply(powersOfFive[kFiveStep]);
      if (count > 0) multiply(powersOfFive[static_cast<size_t>(count)]);
    }
  }

  // True when the leading 19 digits are those of the exact value. Each drop loses less than one
  // unit of the lowest kept limb, relative to at least 10^(9 x (Kept - 1)); over the 80 drops
  // at most behind a value the loss stays below 10^11 units of the lowest limb, so it carries
  // at most one into the third limb, and from there only through limbs of nines. With the top
  // three limbs (19 digits or more) out of its reach, the leading digits and their count hold.
  bool leadingDigitsExact() const {
    if (dropped_ == 0) return true;
    for (int i = 2; i < size_ - 3; ++i)
      if (limbs_[i] != kLimbBase - 1) return true;
    return false;
  }

  // How many decimal digits the number has, the dropped limbs included.
  int digitCount() const {
    int top = 1;
    for (uint32_t limb = limbs_[size_ - 1]; limb >= 10; limb /= 10) ++top;
    return top + 9 * (size_ - 1 + dropped_);
  }

  // Writes the leading digits, at least `wanted` of them where the number has that many and at
  // most wanted + 8; returns how many were written.
  int writeLeadingDigits(char* out, int wanted) const {
    int index = size_ - 1;
    int written = static_cast<int>(std::to_chars(out, out + 9, limbs_[index]).ptr - out);
    while (written < wanted && index > 0) {
      writeNineDigits(out + written, limbs_[--index]);
      written += 9;
    }
    return written;
  }

 private:
  // Drops the lowest limbs beyond the kept ones.
  constexpr void dropExcess() {
    if (size_ <= Kept) return;
    const int excess = size_ - Kept;
    std::copy(limbs_ + excess, limbs_ + size_, limbs_);
    size_ = Kept;
    dropped_ += excess;
  }

  uint32_t limbs_[Kept + 2] = {};  // the limbs in use are the first size_; two spare for carries
  int size_ = 0;                   // limbs in use, at least one
  int dropped_ = 0;                // low limbs dropped, each a factor of 10^9 in magnitude
};

// A long value's leading limbs, and the whole of it.
using LeadingInteger = DecimalInteger<kLeadingLimbs>;
using ExactInteger = DecimalInteger<kAllLimbs>;

// factor^0, factor^1, ... kept to their leading limbs, each a step beyond the one before.
template <size_t Count>
constexpr std::array<LeadingInteger, Count> leadingPowers(uint64_t factor) {
  std::array<LeadingInteger, Count> powers;
  powers[0] = LeadingInteger(1);
  for (size_t i = 1; i < Count; ++i) {
    powers[i] = powers[i - 1];
    powers[i].multiply(factor);
  }
  return powers;
}

// 5^(14 j) for 14 j up to 1074, and 2^(34 j) for 34 j up to 1023: a double's largest scales.
// Each step of making one drops limbs at most once, 76 times at most; a value built on it
// drops twice more.
constexpr auto kLeadingFives = leadingPowers<1074 / kFiveStep + 1>(powersOfFive[kFiveStep]);
constexpr auto kLeadingTwos = leadingPowers<1023 / kTwoStep + 1>(uint64_t{1} << kTwoStep);

// Adds one to the last digit, carrying leftward through nines; true when the carry runs out of
// the first digit (the digits are then all zeros).
bool incrementDigits(DigitString& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// Removes trailing zeros, keeping at least one digit.
void dropTrailingZeros(DigitString& digits) {
  size_t size = digits.size();
  while (size > 1 && digits[size - 1] == '0') --size;
  digits.truncate(size);
}

// Writes an exponent's sign and magnitude, the magnitude in at least two digits.
template <size_t N>
void putExponent(FixedText<N>& text, int exponent) {
  text.put(exponent >= 0 ? '+' : '-');
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) text.put('0');
  char digits[12];
  const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  text.put(std::string_view(digits, static_cast<size_t>(end - digits)));
}

// The free-format text of a form rounded to `significant` digits: sign, number, one blank.
std::string freeText(DecimalForm form, int significant) {
  roundDigits(form, significant);
  const std::string_view digits = form.digits.view();
  const int n = static_cast<int>(digits.size());
  const int p = form.point;
  // The longest item: sign, 16 digits, point, "E+308" and the blank.
  FixedText<32> text;
  text.put(form.sign);
  if (digits == "0") {
    text.put("0 ");
    return std::string(text.view());
  }
  if (p > significant || n - p > significant) {
    text.put(digits[0]);
    if (n > 1) {
      text.put('.');
      text.put(digits.substr(1));
    }
    text.put('E');
    putExponent(text, p - 1);
  } else if (p <= 0) {
    text.put('.');
    text.fill(-p, '0');
    text.put(digits);
  } else {
    text.put(digits.substr(0, static_cast<size_t>(p)));
    text.fill(p - n, '0');
    if (n > p) {
      text.put('.');
      text.put(digits.substr(static_cast<size_t>(p)));
    }
  }
  text.put(' ');
  return std::string(text.view());
}

// The integer mantissa x 2^exponent, or mantissa x 5^-exponent for a negative exponent, into
// `whole` when it fits in 64 bits; false when it does not.
bool wholeInSixtyFourBits(uint64_t mantissa, int exponent, uint64_t& whole) {
  if (exponent >= 0) {
    if (64 - std::countl_zero(mantissa) + exponent > 64) return false;
    whole = mantissa << exponent;
    return true;
  }
  const int scale = -exponent;
  return scale < static_cast<int>(powersOfFive.size()) &&
         !__builtin_mul_overflow(mantissa, powersOfFive[static_cast<size_t>(scale)], &whole);
}

}  // namespace

// The 16-significant-digit form of a value, rounded half up on the 17th digit.
DecimalForm decimalForm(double value) {
  DecimalForm form;
  // Zero of either sign, and a value that is not a number, show as zero.
  if (value == 0 || std::isnan(value)) return form;
  if (value < 0) form.sign = '-';
  double magnitude = std::fabs(value);
  // A value beyond the largest real cannot arise from a stored number; show the largest.
  if (std::isinf(magnitude)) magnitude = std::numeric_limits<double>::max();

  uint64_t mantissa = 0;
  int exponent = 0;
  binaryParts(magnitude, mantissa, exponent);

  // The value is an integer times 10^-scale: mantissa x 2^exponent, or mantissa x 5^scale when
  // the exponent is -scale. Its leading digits come from 64-bit arithmetic when the integer
  // fits, which covers amounts and whole numbers, and from exact limbs otherwise.
  const int scale = exponent < 0 ? -exponent : 0;
  char leading[kReadDigits + 8];  // also room for the 20 digits of a 64-bit integer
  int written = 0;
  int length = 0;
  uint64_t whole = 0;
  if (wholeInSixtyFourBits(mantissa, exponent, whole)) {
    // At most 20 digits, which the buffer holds.
    length =
        static_cast<int>(std::to_chars(leading, leading + sizeof leading, whole).ptr - leading);
    written = length < kReadDigits ? length : kReadDigits;
  } else {
    // The leading limbs alone nearly always settle the digits; when they do not, all of them.
    const int step = exponent >= 0 ? kTwoStep : kFiveStep;
    const size_t steps = static_cast<size_t>((exponent >= 0 ? exponent : scale) / step);
    const int rest = (exponent >= 0 ? exponent : scale) % step;
    LeadingInteger number(mantissa, exponent >= 0 ? kLeadingTwos[steps] : kLeadingFives[steps]);
    if (rest > 0)
      number.multiply(exponent >= 0 ? uint64_t{1} << rest
                                    : powersOfFive[static_cast<size_t>(rest)]);
    if (number.leadingDigitsExact()) {
      length = number.digitCount();
      written = number.writeLeadingDigits(leading, kReadDigits);
    } else {
      ExactInteger exact(mantissa);
      exact.scale(exponent);
      length = exact.digitCount();
      written = exact.writeLeadingDigits(leading, kReadDigits);
    }
  }
  form.point = length - scale;

  form.digits.assign(std::string_view(leading, written < kFormDigits ? written : kFormDigits));
  // The 17th digit decides the rounding of the 16th; the ones after it play no part.
  if (written >= kReadDigits && leading[kFormDigits] >= '5' && incrementDigits(form.digits)) {
    form.digits = "1";
    ++form.point;
  }
  dropTrailingZeros(form.digits);
  return form;
}

// Rounds the form to `count` significant digits, half up, carrying through nines.
void roundDigits(DecimalForm& form, int count) {
  if (static_cast<int>(form.digits.size()) <= count) return;
  if (count <= 0) {
    // Nothing is kept: only the first digit can bring the value up to one unit.
    if (count == 0 && form.digits[0] >= '5') {
      form.digits = "1";
      ++form.point;
    } else {
      form.digits = "0";
      form.point = 1;
    }
    return;
  }
  bool roundUp = form.digits[static_cast<size_t>(count)] >= '5';
  form.digits.truncate(static_cast<size_t>(count));
  if (roundUp && incrementDigits(form.digits)) {
    form.digits = "1";
    ++form.point;
  }
  dropTrailingZeros(form.digits);
}

// The free-format item of a 16-bit integer: its five digits at most always fit, so they are
// written straight from the integer, as the decimal form would give them. The item, seven
// characters at most, is put together in one word and stored at once, so the copy into the
// string reads it back from that one store instead of waiting for single bytes to settle.
std::string freeFormat(int16_t value) {
  static_assert(kShortDigits >= 5);
  int magnitude = value < 0 ? -static_cast<int>(value) : value;
  // Built from the right: each character goes in front of the ones before it, as the word's
  // lowest byte, so that the first character of the item ends up lowest.
  uint64_t word = ' ';
  size_t length = 1;
  do {
    word = word << 8 | static_cast<uint64_t>('0' + magnitude % 10);
    ++length;
    magnitude /= 10;
  } while (magnitude > 0);
  word = word << 8 | static_cast<uint64_t>(value < 0 ? '-' : ' ');
  ++length;
  char text[8];
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(text, &word, sizeof text);
  } else {
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(word >> (8 * i));
  }
  return std::string(text, length);
}

// The free-format item of a 32-bit integer.
std::string freeFormat(int32_t value) {
  return freeText(decimalForm(value), kLongDigits);
}

// The free-format item of an amount: at most 7 significant digits, taken from the 16-digit form.
std::string freeFormat(float value) {
  return freeText(decimalForm(value), kAmountDigits);
}

// Rounded at the cents from the same 16-digit form as a dollar field.
CentsText centsText(float value) {
  constexpr int places = 2;
  DecimalForm form = decimalForm(value);
  if (form.point + places >= 0)
    roundDigits(form, form.point + places);
  else
    form.digits = "0";
  const std::string_view digits = form.digits == "0" ? std::string_view() : form.digits.view();
  const int point = digits.empty() ? 0 : form.point;
  // The digit at place `i` of the plain form (0 is the first before the point), or 0.
  auto digitAt = [&](int i) {
    return i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(i)] : '0';
  };
  CentsText text;
  if (form.sign == '-') text.put('-');
  if (point <= 0) text.put('0');
  for (int i = 0; i < point; ++i) text.put(digitAt(i));
  text.put('.');
  for (int i = 0; i < places; ++i) text.put(digitAt(point + i));
  return text;
}

}  // namespace tw
