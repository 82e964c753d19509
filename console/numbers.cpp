#include "console/numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tw {

namespace {

// Significant digits kept in free format for each kind of number.
constexpr int kShortDigits = 7;
constexpr int kLongDigits = 16;
constexpr int kAmountDigits = 7;

// The precision (digits after the first) at which scientific notation shows every digit of the
// value, so that the text carries the exact binary value and no rounding happens on the way.
int exactPrecision(double magnitude) {
  int binaryExponent = 0;
  double fraction = std::frexp(magnitude, &binaryExponent);
  // magnitude = mantissa * 2^(binaryExponent - 53) with an integer mantissa below 2^53.
  auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  int scale = binaryExponent - 53 + zeros;
  int bits = 64 - std::countl_zero(mantissa);
  // An integer needs at most its decimal length; a fraction m * 2^-s has exactly as many
  // significant digits as m * 5^s.
  double estimate = scale >= 0 ? (bits + scale) * 0.30103 : bits * 0.30103 + (-scale) * 0.69898;
  int digits = static_cast<int>(estimate) + 2;
  // At least 17 digits, so that the digit which decides the 16-digit rounding is always there.
  return digits < 17 ? 17 : digits;
}

// Adds one to the last of `digits`, carrying leftward through nines; true when the carry runs
// out of the first digit (the digits are then all zeros).
bool incrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  return true;
}

// Removes trailing zeros, keeping at least one digit.
void dropTrailingZeros(std::string& digits) {
  size_t end = digits.find_last_not_of('0');
  digits.resize(end == std::string::npos ? 1 : end + 1);
}

// The free-format text of a form rounded to `significant` digits: sign, number, one blank.
std::string freeText(DecimalForm form, int significant) {
  roundDigits(form, significant);
  const int n = static_cast<int>(form.digits.size());
  const int p = form.point;
  std::string text(1, form.sign);
  if (form.digits == "0") {
    text += "0 ";
    return text;
  }
  if (p > significant || n - p > significant) {
    text += form.digits[0];
    if (n > 1) {
      text += '.';
      text.append(form.digits, 1);
    }
    int exponent = p - 1;
    text += 'E';
    text += exponent >= 0 ? '+' : '-';
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
  } else if (p <= 0) {
    text += '.';
    text.append(static_cast<size_t>(-p), '0');
    text += form.digits;
  } else {
    text.append(form.digits, 0, static_cast<size_t>(p < n ? p : n));
    if (p > n) text.append(static_cast<size_t>(p - n), '0');
    if (n > p) {
      text += '.';
      text.append(form.digits, static_cast<size_t>(p));
    }
  }
  text += ' ';
  return text;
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

  // Every finite double has a finite decimal expansion; take all of it (at most 767 digits).
  char buffer[800 + 16];
  int precision = exactPrecision(magnitude);
  if (precision > 800) precision = 800;
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                  std::chars_format::scientific, precision)
                        .ptr;
  // The text reads d1.d2d3...e[+-]x.
  const char* exponentMark = static_cast<const char*>(std::memchr(buffer, 'e', end - buffer));
  int exponent = 0;
  std::from_chars(exponentMark + (exponentMark[1] == '+' ? 2 : 1), end, exponent);
  form.point = exponent + 1;

  form.digits.assign(1, buffer[0]);
  form.digits.append(buffer + 2, 15);
  // The 17th digit decides the rounding of the 16th.
  if (buffer[2 + 15] >= '5' && incrementDigits(form.digits)) {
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
  form.digits.resize(static_cast<size_t>(count));
  if (roundUp && incrementDigits(form.digits)) {
    form.digits = "1";
    ++form.point;
  }
  dropTrailingZeros(form.digits);
}

// The free-format item of a 16-bit integer.
std::string freeFormat(int16_t value) {
  return freeText(decimalForm(value), kShortDigits);
}

// The free-format item of a 32-bit integer.
std::string freeFormat(int32_t value) {
  return freeText(decimalForm(value), kLongDigits);
}

// The free-format item of an amount: at most 7 significant digits, taken from the 16-digit form.
std::string freeFormat(float value) {
  return freeText(decimalForm(value), kAmountDigits);
}

}  // namespace tw
