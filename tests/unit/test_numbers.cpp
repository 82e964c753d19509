// Free-format number text and the decimal digits behind it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "console/numbers.h"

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

}  // namespace
}  // namespace tw
