// Free-format number text and the decimal digits behind it.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "console/bit_copy.h"
#include "console/numbers.h"
#include "console/templates.h"

namespace tw {
namespace {

std::string show(const DecimalForm& f) {
  return std::string(1, f.sign) + "0." + std::string(f.digits.view()) + "e" +
         std::to_string(f.point);
}

struct FreeCase {
  std::variant<int16_t, int32_t, float> value;
  const char* text;
};

TEST(FreeFormat, EveryKindOfNumber) {
  const std::vector<FreeCase> cases = {
      {int16_t{5}, " 5 "},
      {int16_t{-5}, "-5 "},
      {int16_t{0}, " 0 "},
      {int16_t{60}, " 60 "},
      {int16_t{32767}, " 32767 "},
      {int16_t{-32768}, "-32768 "},
      {int32_t{0}, " 0 "},
      {int32_t{12345678}, " 12345678 "},
      {int32_t{INT32_MIN}, "-2147483648 "},
      {int32_t{INT32_MAX}, " 2147483647 "},
      {5.0f, " 5 "},
      {-5.0f, "-5 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {1.5f, " 1.5 "},
      {0.1f, " .1 "},
      {-0.5f, "-.5 "},
      {12.34f, " 12.34 "},
      {-1234.567f, "-1234.567 "},
      {99999.995f, " 99999.99 "},
      {2.0f / 3.0f, " .6666667 "},
      {1234567.0f, " 1234567 "},
      {1234567.5f, " 1234568 "},
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {16777216.0f, " 1.677722E+07 "},
      {FLT_MAX, " 3.402823E+38 "},
      {0.1234567f, " .1234567 "},
      {0.0123456f, " .0123456 "},
      {0.001234567f, " 1.234567E-03 "},
      {0.00001234f, " 1.234E-05 "},
      {0.00005f, " .00005 "},
      {0.0000001f, " .0000001 "},
      {0.00000012f, " 1.2E-07 "},
      {0.00000001f, " 1E-08 "},
      // Rounding to seven digits carries through the nines.
      {1999999.5f, " 2000000 "},
      {-0.99999994f, "-.9999999 "},
      // The smallest amount there is still shows its digits.
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
  };
  for (const FreeCase& c : cases) {
    std::string text = std::visit([](auto v) { return freeFormat(v); }, c.value);
    EXPECT_EQ(text, c.text) << "index " << (&c - cases.data());
  }
}

struct FormCase {
  double value;
  DecimalForm form;
};

TEST(FreeFormat, EverySixteenBitIntegerAsItsDecimalFormGivesIt) {
  // The 16-bit item is written straight from the integer; the 32-bit one goes through the
  // decimal form, and for these values both have the same digits.
  for (int value = INT16_MIN; value <= INT16_MAX; ++value) {
    ASSERT_EQ(freeFormat(static_cast<int16_t>(value)), freeFormat(static_cast<int32_t>(value)))
        << value;
  }
}

TEST(DecimalForm, SixteenDigitsFromTheExactValue) {
  const std::vector<FormCase> cases = {
      {0.0, {' ', "0", 1}},
      {-0.0, {' ', "0", 1}},
      {1.0, {' ', "1", 1}},
      {-5.0, {'-', "5", 1}},
      {100.0, {' ', "1", 3}},
      {0.125, {' ', "125", 0}},
      {0.001, {' ', "1", -2}},
      // 0.1000000000000000055... : the 17th digit is 0, the trailing zeros go.
      {0.1, {' ', "1", 0}},
      // 0.29999999999999998889...: the 17th digit 8 carries through every nine.
      {0.3, {' ', "3", 0}},
      // 0.66666666666666662965...: the 17th digit 2 leaves the 16th alone.
      {2.0 / 3.0, {' ', "6666666666666666", 0}},
      // 703.38199999999994815...: the 17th digit is 4 and the 18th 8; rounding first to 17
      // digits would wrongly give 703.382.
      {703.382, {' ', "7033819999999999", 3}},
      // The amount 2.675 is stored as 2.6749999523162841796875.
      {static_cast<double>(2.675f), {' ', "2674999952316284", 1}},
      {static_cast<double>(1234567.89f), {' ', "1234567875", 7}},
      {static_cast<double>(-1234.567f), {'-', "1234567016601563", 4}},
      // Integers of up to 16 digits come out exact.
      {9007199254740991.0, {' ', "9007199254740991", 16}},
      {1e15 + 1, {' ', "1000000000000001", 16}},
      // 99999999999999991611392: seventeenth digit 1.
      {1e23, {' ', "9999999999999999", 23}},
      // The largest and the smallest doubles, whose expansions run to hundreds of digits.
      {DBL_MAX, {' ', "1797693134862316", 309}},
      {std::numeric_limits<double>::denorm_min(), {' ', "4940656458412465", -323}},
      {-DBL_MIN, {'-', "2225073858507201", -307}},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(show(decimalForm(c.value)), show(c.form)) << "value " << c.value;
  }
}

struct RoundCase {
  DecimalForm before;
  int count;
  DecimalForm after;
};

TEST(RoundDigits, HalfUpWithCarry) {
  const std::vector<RoundCase> cases = {
      {{' ', "123", 1}, 5, {' ', "123", 1}},    // fewer digits than the count
      {{' ', "123", 1}, 3, {' ', "123", 1}},    // exactly as many
      {{' ', "12345", 2}, 3, {' ', "123", 2}},  // next digit 4 stays
      {{' ', "1235", 2}, 3, {' ', "124", 2}},   // next digit 5 rounds up
      {{'-', "1235", 2}, 3, {'-', "124", 2}},   // the sign stays as it is
      {{' ', "1201", 1}, 3, {' ', "12", 1}},    // trailing zeros of the result go
      {{' ', "12951", 1}, 3, {' ', "13", 1}},   // carry leaves a trailing zero behind
      {{' ', "99995", 2}, 4, {' ', "1", 3}},    // carry out of the first digit
      {{' ', "9999999999999999", 0}, 15, {' ', "1", 1}},
      {{' ', "5", 0}, 0, {' ', "1", 1}},     // count 0, first digit 5
      {{' ', "95", -2}, 0, {' ', "1", -1}},  // count 0 moves the point by one
      {{'-', "4999", 0}, 0, {'-', "0", 1}},  // count 0, first digit below 5: zero
      {{' ', "0", 1}, 0, {' ', "0", 1}},     // zero stays zero
  };
  for (const RoundCase& c : cases) {
    DecimalForm form = c.before;
    roundDigits(form, c.count);
    EXPECT_EQ(show(form), show(c.after)) << show(c.before) << " to " << c.count;
  }
}

TEST(RoundDigits, WorksOnTheSixteenDigitForm) {
  // 0.285 is stored as 0.28499999999999997557...; its 16-digit form is already 0.285, so two
  // digits give 0.29 where the exact value would give 0.28.
  DecimalForm form = decimalForm(0.285);
  EXPECT_EQ(show(form), show({' ', "285", 0}));
  roundDigits(form, 2);
  EXPECT_EQ(show(form), show({' ', "29", 0}));
}

// The cents of an amount are the digits a dollar field of the listing shows for it, without the
// field's blanks, its dollar sign and the marker of a value too wide for it.
TEST(CentsText, TheDigitsOfTheListingsDollarField) {
  const CompiledTemplate balanceField("$$######.##");
  struct CentsCase {
    float amount;
    std::string cents;
  };
  const CentsCase cases[] = {
      {129.5f, "129.50"},
      {-20.5f, "-20.50"},
      {0.07f, "0.07"},
      {0, "0.00"},
      {0.285f, "0.28"},
      {0.125f, "0.13"},
      {0.004f, "0.00"},
      {-0.004f, "-0.00"},
      {9.995f, "9.99"},
      {99999.99f, "99999.99"},
      {100000.01f, "100000.01"},
      {1234567.875f, "1234567.88"},
      {16777217.0f, "16777216.00"},
      {-3.0e9f, "-3000000000.00"},
  };
  for (const CentsCase& c : cases) {
    EXPECT_EQ(centsText(c.amount).view(), c.cents) << c.amount;
    std::string shown(balanceField.fillNumber(c.amount).text);
    std::erase_if(shown, [](char ch) { return ch == ' ' || ch == '$' || ch == '%'; });
    EXPECT_EQ(shown, c.cents) << c.amount;
  }
}

// The widest amounts there are fit the text whole: every whole digit of the largest
// single-precision value (its sixteen significant ones, then zeros), the sign and the cents.
TEST(CentsText, TheLargestAmountsFitWhole) {
  // Built by appends: GCC 12 at -O2 takes a sum of string temporaries for a copy out of bounds.
  std::string largest = "3402823466385289";
  largest.append(23, '0').append(".00");
  EXPECT_EQ(centsText(FLT_MAX).view(), largest);
  EXPECT_EQ(centsText(-FLT_MAX).view(), std::string(1, '-').append(largest));
  EXPECT_LE(largest.size() + 1, centsTextCapacity);
}

// ---- The form worked out from the whole decimal expansion, as a reference ----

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

// Adds one to the last of `count` digits, carrying leftward through nines; true when the carry
// runs out of the first digit.
bool incrementText(char* digits, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// The 16-digit form from every digit of the exact value, written out by to_chars.
DecimalForm referenceForm(double value) {
  DecimalForm form;
  if (value == 0 || std::isnan(value)) return form;
  if (value < 0) form.sign = '-';
  double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) magnitude = std::numeric_limits<double>::max();
  // Every finite double has a finite decimal expansion; take all of it (at most 767 digits).
  char buffer[800 + 16];
  int precision = exactPrecision(magnitude);
  if (precision > 800) precision = 800;
  // printf's conversion is exact in every C library we build with; not every C++ library has
  // the floating-point to_chars yet.
  const int written = std::snprintf(buffer, sizeof buffer, "%.*e", precision, magnitude);
  const char* end = buffer + written;
  // The text reads d1.d2d3...e[+-]x.
  const char* exponentMark = static_cast<const char*>(std::memchr(buffer, 'e', end - buffer));
  int exponent = 0;
  std::from_chars(exponentMark + (exponentMark[1] == '+' ? 2 : 1), end, exponent);
  form.point = exponent + 1;
  // The first digit and the fifteen behind the point, rounded on the one after them.
  char digits[16];
  digits[0] = buffer[0];
  std::memcpy(digits + 1, buffer + 2, 15);
  int count = 16;
  if (buffer[2 + 15] >= '5' && incrementText(digits, count)) {
    digits[0] = '1';
    count = 1;
    ++form.point;
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  form.digits = DigitString(std::string_view(digits, static_cast<size_t>(count)));
  return form;
}

// Values of every kind that reach the form, a third of a million of each.
std::vector<double> formSamples() {
  constexpr int kEach = 350000;
  std::mt19937_64 random(20240917);
  std::vector<double> values;
  values.reserve(3 * kEach);
  // Any finite float.
  std::uniform_int_distribution<uint32_t> floatBits;
  while (values.size() < kEach) {
    float f = tw::bitCopy<float>(floatBits(random));
    if (std::isfinite(f)) values.push_back(f);
  }
  // Whole cents as typed, stored as the nearest float, from one cent to tens of millions.
  std::uniform_int_distribution<int> digitCount(1, 10);
  std::uniform_int_distribution<int64_t> anyCents(-9999999999, 9999999999);
  for (int i = 0; i < kEach; ++i) {
    int64_t limit = 1;
    for (int d = digitCount(random); d > 0; --d) limit *= 10;
    values.push_back(static_cast<float>(static_cast<double>(anyCents(random) % limit) / 100.0));
  }
  // Any finite double; one in eight with a zero exponent field, a subnormal.
  std::uniform_int_distribution<uint64_t> doubleBits;
  while (values.size() < 3 * kEach) {
    uint64_t bits = doubleBits(random);
    if (values.size() % 8 == 0) bits &= ~(uint64_t{0x7ff} << 52);
    double d = tw::bitCopy<double>(bits);
    if (std::isfinite(d)) values.push_back(d);
  }
  // The edges: where 64-bit arithmetic stops holding the integer, and the ends of the range.
  for (double edge : {0x1p63, 0x1p64, 0x1p64 - 2048, 0x1p65, 0x1.fffffffffffffp63, 0x1p-27, 0x1p-28,
                      0x1.fffffffffffffp-1, 0x1.0000000000001p0, 0x1p-1022, 0x0.fffffffffffffp-1022,
                      DBL_MAX, DBL_MIN, 1e16, 1e17, 99999999999999995.0, 0.5, 5e-324}) {
    values.push_back(edge);
    values.push_back(-edge);
  }
  return values;
}

TEST(DecimalForm, AgreesWithTheWholeExpansion) {
  const std::vector<double> values = formSamples();
  ASSERT_GT(values.size(), 1000000u);
  int failures = 0;
  for (double value : values) {
    DecimalForm expected = referenceForm(value);
    DecimalForm actual = decimalForm(value);
    if (!(actual == expected) && ++failures <= 10)
      ADD_FAILURE() << "value " << std::hexfloat << value << ": got " << show(actual)
                    << ", expected " << show(expected);
  }
  EXPECT_EQ(failures, 0);
}

// ---- The value scaled to whole units of a decimal place, against the 16-digit form ----

// The 16-digit form rounded to `places` decimal places, as a whole number of units of the last
// place: what a template field shows. None where that number has more than 19 digits.
std::optional<uint64_t> formAtPlaces(double magnitude, int places) {
  DecimalForm form = decimalForm(magnitude);
  const int count = form.point + places;
  if (count < 0) return 0;
  roundDigits(form, count);
  if (form.digits == DigitString("0")) return 0;
  const int digits = static_cast<int>(form.digits.size());
  const int zeros = form.point + places - digits;
  if (digits + zeros > 19) return std::nullopt;
  uint64_t number = 0;
  for (char digit : form.digits.view()) number = number * 10 + static_cast<uint64_t>(digit - '0');
  for (int i = 0; i < zeros; ++i) number *= 10;
  return number;
}

// The exact value rounded half up to `places` decimal places, as a whole number of units of the
// last place, read from every digit of the expansion (for values below 10^15 units).
uint64_t exactAtPlaces(double magnitude, int places) {
  char buffer[1200];
  std::snprintf(buffer, sizeof buffer, "%.*f", places + 1080, magnitude);
  const char* point = std::strchr(buffer, '.');
  uint64_t number = 0;
  for (const char* c = buffer; c < point; ++c)
    number = number * 10 + static_cast<uint64_t>(*c - '0');
  for (int i = 1; i <= places; ++i) number = number * 10 + static_cast<uint64_t>(point[i] - '0');
  return number + (point[1 + places] >= '5' ? 1 : 0);
}

// Values at and around the half units of `places` decimal places: the double nearest each half
// and its neighbours a few steps away, and the nearest float and its neighbours.
std::vector<double> aroundHalves(int places, const std::vector<uint64_t>& units) {
  constexpr int kSteps = 3;
  std::vector<double> values;
  const double scale = std::pow(10.0, places);
  for (uint64_t unit : units) {
    const double half = (static_cast<double>(unit) + 0.5) / scale;
    double below = half, above = half;
    values.push_back(half);
    for (int step = 0; step < kSteps; ++step) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, DBL_MAX);
      values.push_back(below);
      values.push_back(above);
    }
    const float single = static_cast<float>(half);
    values.push_back(single);
    values.push_back(std::nextafter(single, 0.0f));
    values.push_back(std::nextafter(single, FLT_MAX));
  }
  return values;
}

TEST(RoundedAtPlaces, AgreesWithTheSixteenDigitFormAtAndAroundEveryHalf) {
  std::mt19937_64 random(20261230);
  int accepted = 0, refused = 0, formRoundsUpFromBelow = 0;
  for (int places : {0, 1, 2, 3, 4, 6, 9}) {
    SCOPED_TRACE(testing::Message() << places << " places");
    // Every half unit up to 2,000, and halves at random up to the 15 digits the way covers.
    std::vector<uint64_t> units;
    for (uint64_t unit = 0; unit < 2000; ++unit) units.push_back(unit);
    std::uniform_int_distribution<uint64_t> anyUnits(0, powersOfTen[15] - 1);
    for (int i = 0; i < 4000; ++i) units.push_back(anyUnits(random) >> (random() % 48));
    for (double value : aroundHalves(places, units)) {
      const std::optional<uint64_t> expected = formAtPlaces(value, places);
      uint64_t rounded = 0;
      if (!roundedAtPlaces(value, places, rounded)) {
        ++refused;
        continue;
      }
      ++accepted;
      ASSERT_TRUE(expected.has_value()) << std::hexfloat << value;
      ASSERT_EQ(rounded, *expected) << std::hexfloat << value;
    }
    // Where the 16-digit form reads a value just below a half as the half, the way is refused.
    for (double value : aroundHalves(places, units)) {
      const std::optional<uint64_t> expected = formAtPlaces(value, places);
      if (!expected || *expected >= powersOfTen[15] || *expected == exactAtPlaces(value, places))
        continue;
      ++formRoundsUpFromBelow;
      uint64_t rounded = 0;
      EXPECT_FALSE(roundedAtPlaces(value, places, rounded)) << std::hexfloat << value;
    }
  }
  // The values below a half that the form rounds up are there to be refused; with 15 digits a
  // double's neighbours of a half are among them, but most values take the way.
  EXPECT_GT(formRoundsUpFromBelow, 0);
  EXPECT_GT(accepted, 2 * refused);
}

TEST(RoundedAtPlaces, EveryAmountBelowTenToTheThirteenTakesTheWayInCents) {
  constexpr int kCents = 2;
  constexpr double kLargestCovered = 1e12;  // its cents have 15 digits
  int amounts = 0;
  for (double value : formSamples()) {
    const double magnitude = std::fabs(value);
    if (static_cast<double>(static_cast<float>(value)) != value || magnitude >= kLargestCovered)
      continue;
    ++amounts;
    uint64_t rounded = 0;
    ASSERT_TRUE(roundedAtPlaces(magnitude, kCents, rounded)) << std::hexfloat << value;
    ASSERT_EQ(rounded, formAtPlaces(magnitude, kCents)) << std::hexfloat << value;
  }
  EXPECT_GT(amounts, 100000);
}

TEST(RoundedAtPlaces, RefusesWhatItDoesNotCover) {
  struct Case {
    double magnitude;
    int places;
    std::optional<uint64_t> rounded;  // none: refused
  } cases[] = {
      {0.0, 2, 0},
      {5e-324, 2, 0},  // the smallest double: no cent
      {0.004, 2, 0},
      {0.005, 2, 1},                                // the double is just above the half
      {0.125, 2, 13},                               // an exact half rounds up
      {99999999999999.0 / 100, 2, 99999999999999},  // 14 digits of cents
      {1e13, 2, std::nullopt},                      // 16 digits: the form's own rounding
      {1e20, 0, std::nullopt},                      // beyond 64 bits
      {0x1p64, 0, std::nullopt},
      {-1.5, 2, std::nullopt},  // a magnitude is never below zero
      {std::numeric_limits<double>::infinity(), 2, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), 2, std::nullopt},
      {1.5, -1, std::nullopt},
      {1.5, 30, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.magnitude << " at " << c.places);
    uint64_t rounded = 0;
    const bool taken = roundedAtPlaces(c.magnitude, c.places, rounded);
    EXPECT_EQ(taken, c.rounded.has_value());
    if (taken && c.rounded) {
      EXPECT_EQ(rounded, *c.rounded);
    }
  }
}

}  // namespace
}  // namespace tw
