// Numbers and strings through print templates.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "console/bit_copy.h"
#include "console/templates.h"

namespace tw {
namespace {

struct MoneyRow {
  float value;
  const char* wide;    // "$$######.##"
  const char* narrow;  // "$$#####.##"
};

TEST(DollarTemplates, TheMoneyTable) {
  const std::vector<MoneyRow> rows = {
      {0.0f, "      $0.00", "     $0.00"},
      {-0.0f, "      $0.00", "     $0.00"},
      {5.0f, "      $5.00", "     $5.00"},
      {-5.0f, "     -$5.00", "    -$5.00"},
      {0.5f, "      $0.50", "     $0.50"},
      {-0.001f, "     -$0.00", "    -$0.00"},
      {-0.004f, "     -$0.00", "    -$0.00"},
      {0.125f, "      $0.13", "     $0.13"},
      {2.675f, "      $2.67", "     $2.67"},
      {1234.5f, "   $1234.50", "  $1234.50"},
      {-1234.567f, "  -$1234.57", " -$1234.57"},
      {99999.995f, "  $99999.99", " $99999.99"},
      {1234567.89f, "$1234567.88", "%$1234567.88"},
      {1000000.0f, "$1000000.00", "%$1000000.00"},
      {-1000000.0f, "%-$1000000.00", "%-$1000000.00"},
      {12345678.0f, "%$12345678.00", "%$12345678.00"},
      {1e10f, "%$10000000000.00", "% $10000.00E+06"},
      {-1e10f, "%-$100000.00E+05", "%-$10000.00E+06"},
      {1e12f, "% $100000.00E+07", "% $10000.00E+08"},
  };
  for (const MoneyRow& row : rows) {
    SCOPED_TRACE(row.value);
    TemplateResult wide = formatTemplate("$$######.##", row.value);
    EXPECT_EQ(wide.text, row.wide);
    EXPECT_EQ(wide.error, ErrorNumber::none);
    TemplateResult narrow = formatTemplate("$$#####.##", row.value);
    EXPECT_EQ(narrow.text, row.narrow);
    EXPECT_EQ(narrow.error, ErrorNumber::none);
  }
}

struct Example {
  std::string pattern;
  TemplateValue value;
  std::string text;
  int error = 0;
};

void checkExamples(const std::vector<Example>& examples) {
  for (const Example& e : examples) {
    SCOPED_TRACE("template \"" + e.pattern + "\"");
    TemplateResult result = formatTemplate(e.pattern, e.value);
    EXPECT_EQ(result.text, e.text);
    EXPECT_EQ(numberOf(result.error), e.error);
  }
}

TEST(Templates, FieldKinds) {
  checkExamples({
      {"FINAL BALANCE: $$######.##", 1234.5f, "FINAL BALANCE:    $1234.50"},
      {"CREDIT: $$#####.##", 5.0f, "CREDIT:      $5.00"},
      {"##.##", 1.5f, " 1.50"},
      {"##.##", -12.5f, "%-12.50"},
      {"##.##", 1234567.0f, "% 1.23E+06"},
      {"#,###,###.##", 1234567.0f, "1,234,567.00"},
      {"#,###,###.##", 1234.0f, "    1,234.00"},
      {"**$#,###.##", 1234.5f, "**$1,234.50"},
      {"**$#,###.##", -1.5f, "*****-$1.50"},
      {"**##.##", 1.5f, "***1.50"},
      {"+##.##", 1.5f, " +1.50"},
      {"+##.##", -1.5f, " -1.50"},
      {"##.##-", -1.5f, " 1.50-"},
      {"##.##-", 1.5f, " 1.50 "},
      {"##.##+", 1.5f, " 1.50+"},
      {"##.##+", -1.5f, " 1.50-"},
      {"##.##^^^^", 1234.5f, " 1.23E+03"},
      {"##.##^^^^", 0.0f, " 0.00E+00"},
      {"##.##^^^^", -0.00125f, "-1.25E-03"},
      {"##.##^^^^^", 1234.5f, " 1.23E+003"},
      {"##.##^^^^-", -1234.5f, "12.35E+02-"},
      {"####.##^^^^", 0.0f, "   0.00E+00"},
      {".##^^^^", 0.0f, ".00E+00"},
      {".##^^^^", 0.5f, ".50E+00"},
      {"**#.##^^^^", 1.5f, "*15.00E-01"},
      {"$$##.##^^^^", -12.5f, "-$12.50E+00"},
      {"##.##", 0.5f, " 0.50"},
      {".##", 0.5f, ".50"},
      {".##", -0.5f, "%-.50"},
      {"###", 0.7f, "  1"},
      {"###", 0.3f, "  0"},
      {"###.", 12.0f, " 12."},
      {"##.##", 0.00001f, " 0.00"},
      {"##.##", 9.999f, "10.00"},
      {"##", int16_t{-32768}, "%-32768"},
      {"###########", int32_t{-2147483647 - 1}, "-2147483648"},
  });
}

TEST(Templates, LiteralTextAroundTheField) {
  checkExamples({
      {"##.## dollars", 1.5f, " 1.50 dollars"},
      // The second field waits for a value that never comes.
      {"A ## B ## C", 1.0f, "A  1 B "},
      {"_###", 1.0f, "# 1"},
      {"$##", 5.0f, "$ 5"},
      {"*##", 5.0f, "* 5"},
      {"a.b", 1.0f, "a.b", 5},
      {"x##.##,", 1.5f, "x 1.50,"},
      // A "+" in front of anything but a numeric field is plain text.
      {"+a##", 1.0f, "+a 1"},
      {"++##", 1.0f, "+ +1"},
      {"##+", 1.0f, " 1+"},
      {"\\\\", 1.0f, "", 13},
      {"#^^^", 1.0f, "1^^^"},
      {"## +", 1.0f, " 1 +"},
  });
}

TEST(Templates, StringFields) {
  checkExamples({
      {"!", std::string("Yes"), "Y"},
      {"[!]", std::string(""), "[ ]"},
      {"&!", std::string("abc"), "abc"},
      {"\\  \\|", std::string("abcdef"), "abcd|"},
      {"\\\\|", std::string("a"), "a |"},
      {"<&>", std::string("text"), "<text>"},
      {"+!", std::string("x"), "+x"},
      {"\\ x", std::string("x"), "\\ x", 5},
  });
}

TEST(Templates, LiteralRunsAroundEscapesAndSigns) {
  checkExamples({
      // A "+" in front of a string field is literal, and does not lead the next field.
      {"+!##", std::string("x"), "+x"},
      {"+!+##", std::string("x"), "+x"},
      {"+&_&", std::string("ab"), "+ab&"},
      {"x+\\ \\##", std::string("abc"), "x+abc"},
      // An escaped "+" is plain text; a "+" before an escape is plain text too.
      {"_+##", 1.0f, "+ 1"},
      {"+_##", 1.0f, "+#1"},
      {"a_!b##", 2.5f, "a!b 3"},
      {"**$##.##__x", -2.5f, "**-$2.50_x"},
      // The last character is always literal.
      {"##_", 1.0f, " 1_"},
      {"##+_", 1.0f, " 1+_"},
      {"$$#.## + ##", 3.0f, " $3.00 + "},
      // Commas that need more room than the field has, and commas with room to spare.
      {"#,###.##", 1234567.0f, "%1,234,567.00"},
      {"##,###,###", 12345.0f, "    12,345"},
      {"+.##^^^^^", 0.5f, "+.50E+000"},
  });
}

std::string hashes(int count) {
  return std::string(static_cast<size_t>(count), '#');
}

TEST(Templates, Errors) {
  checkExamples({
      {"", 1.0f, "", 5},
      {"no field", 1.0f, "no field", 5},
      {"+", 1.0f, "+", 5},
      // 25 positions are too many; 24 still fit.
      {"ab" + hashes(25), 1.0f, "ab", 5},
      {"$$" + hashes(22), 1.0f, std::string(22, ' ') + "$1"},
      {hashes(11) + "." + hashes(13), 1.0f, "", 5},
      {hashes(11) + "." + hashes(12), 0.5f, std::string(10, ' ') + "0.5" + std::string(11, '0')},
      {"+" + hashes(23), 1.0f, std::string(22, ' ') + "+1"},
      {"+" + hashes(24), 1.0f, "", 5},
      {"##.## then " + hashes(25), 1.0f, " 1.00 then ", 5},
      {"ab!", 1.0f, "ab", 13},
      {"ab##", std::string("x"), "ab", 13},
  });
}

// ---- An oracle in plain decimal string arithmetic ----

// A non-negative decimal integer as a string of digits, most significant first.
std::string multiplySmall(const std::string& number, int factor) {
  std::string out(number.size(), '0');
  int carry = 0;
  for (size_t i = number.size(); i-- > 0;) {
    int d = (number[i] - '0') * factor + carry;
    out[i] = static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  while (carry > 0) {
    out.insert(out.begin(), static_cast<char>('0' + carry % 10));
    carry /= 10;
  }
  return out;
}

// Adds one to a decimal integer string.
std::string addOne(std::string number) {
  size_t i = number.size();
  while (i > 0 && number[i - 1] == '9') number[--i] = '0';
  if (i == 0)
    number.insert(number.begin(), '1');
  else
    ++number[i - 1];
  return number;
}

// Keeps the leading `keep` digits of a decimal integer, rounding half up on the next one; the
// result has the dropped digits replaced by zeros so that its magnitude is unchanged.
std::string roundToLeading(const std::string& number, size_t keep) {
  if (number.size() <= keep) return number;
  std::string head = number.substr(0, keep);
  if (number[keep] >= '5') head = addOne(head);
  return head + std::string(number.size() - keep - (head.size() > keep ? 1 : 0), '0');
}

// The exact value of a finite float as digits and a power of ten: |f| = digits x 10^-scale.
void exactDecimal(float f, std::string& digits, int& scale) {
  uint32_t bits = tw::bitCopy<uint32_t>(f);
  int biased = static_cast<int>((bits >> 23) & 0xff);
  uint32_t mantissa = bits & 0x7fffff;
  int power = biased == 0 ? -149 : biased - 150;
  if (biased != 0) mantissa |= 0x800000;
  digits = std::to_string(mantissa);
  scale = 0;
  for (; power > 0; --power) digits = multiplySmall(digits, 2);
  // m x 2^-s = m x 5^s / 10^s.
  for (; power < 0; ++power) {
    digits = multiplySmall(digits, 5);
    ++scale;
  }
}

// What "$$######.##" must show for f, worked out from the exact stored value.
std::string oracleDollars(float f) {
  const bool negative = std::signbit(f) && f != 0;
  std::string digits;
  int scale = 0;
  exactDecimal(std::fabs(f), digits, scale);
  size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  // Sixteen significant digits, half up; the value is then digits x 10^-scale still.
  digits = roundToLeading(digits, 16);
  // Cents: value x 100 rounded half up to an integer.
  std::string cents;
  int centScale = scale - 2;  // value x 100 = digits x 10^-centScale
  if (centScale <= 0) {
    cents = digits + std::string(static_cast<size_t>(-centScale), '0');
  } else if (static_cast<size_t>(centScale) >= digits.size()) {
    // Only a first dropped digit 5 or more gives one cent.
    bool up = static_cast<size_t>(centScale) == digits.size() && digits[0] >= '5';
    cents = up ? "1" : "0";
  } else {
    std::string kept = digits.substr(0, digits.size() - centScale);
    cents = digits[kept.size()] >= '5' ? addOne(kept) : kept;
  }
  while (cents.size() < 3) cents.insert(cents.begin(), '0');
  std::string body = std::string(negative ? "-" : "") + "$" + cents.substr(0, cents.size() - 2) +
                     "." + cents.substr(cents.size() - 2);
  const size_t width = 11;
  if (body.size() <= width) return std::string(width - body.size(), ' ') + body;
  if (body.size() - width <= 4) return "%" + body;
  // Far too wide: six digits before the point and two after, then the exponent.
  int wholeDigits = static_cast<int>(digits.size()) - scale;  // digits before the point
  std::string eight = roundToLeading(digits, 8);
  if (eight.size() > digits.size()) ++wholeDigits;
  int exponent = wholeDigits - 6;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return std::string("%") + (negative ? "-" : " ") + "$" + eight.substr(0, 6) + "." +
         eight.substr(6, 2) + buffer;
}

TEST(DollarTemplates, AgreeWithExactDecimalArithmetic) {
  std::mt19937 random(20240611);
  std::vector<float> values;
  std::uniform_real_distribution<float> money(-2e7f, 2e7f);
  std::uniform_real_distribution<float> small(-2.0f, 2.0f);
  std::uniform_int_distribution<int> centsOf(-2000000000, 2000000000);
  std::uniform_int_distribution<uint32_t> anyBits;
  for (int i = 0; i < 20000; ++i) values.push_back(money(random));
  for (int i = 0; i < 5000; ++i) values.push_back(small(random));
  // Typed amounts: a whole number of cents stored as the nearest float.
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<float>(centsOf(random) / 100.0));
  // Any finite float at all, from the smallest to the largest.
  while (values.size() < 60000) {
    float f = tw::bitCopy<float>(anyBits(random));
    if (std::isfinite(f)) values.push_back(f);
  }
  // Halves of a cent, which the rounding must carry up.
  for (float f : {0.125f, 0.375f, -0.625f, 1.005f, 2.675f, 8388607.5f, 99999.995f})
    values.push_back(f);
  // The template scanned for each value, and the same template compiled once and filled in
  // with every value in turn.
  const CompiledTemplate compiled("$$######.##");
  int failures = 0;
  for (float f : values) {
    std::string expected = oracleDollars(f);
    std::string actual = formatTemplate("$$######.##", f).text;
    std::string filled(compiled.fillNumber(f).text);
    if ((actual != expected || filled != expected) && ++failures <= 10)
      ADD_FAILURE() << "value " << std::hexfloat << f << ": got \"" << actual
                    << "\" and, compiled, \"" << filled << "\", expected \"" << expected << "\"";
  }
  EXPECT_EQ(failures, 0);
}

// ---- The compiled form against the template scanned for each value ----

// Values of every kind a numeric field meets: amounts whose exact digits are short (k / 2^j) at
// and around the halves where the rounding carries, amounts of typed cents (which are not exact)
// and the floats at and beside every half cent up to $20, of both signs, whole numbers of both
// integer widths at their ends, zeros of both signs, the largest and smallest floats, and values
// too wide for any field. A compiled template lays most of them into its field in whole units
// of its last place, and the rest through the 16-digit form.
std::vector<TemplateValue> fieldValues() {
  const float amounts[] = {1.25f,
                           -1.25f,
                           0.125f,
                           -0.125f,
                           0.375f,
                           2.5f,
                           -2.5f,
                           0.5f,
                           0.05f,
                           0.005f,
                           0.0625f,
                           0.99609375f,
                           9.995f,
                           99999.995f,
                           1234567.89f,
                           123456.75f,
                           16777216.0f,
                           1e15f,
                           -1e15f,
                           1e10f,
                           1e12f,
                           1e30f,
                           0.001f,
                           12.34f,
                           -0.004f,
                           0.0f,
                           -0.0f,
                           std::ldexp(1.0f, -20),
                           std::ldexp(1.0f, -30),
                           std::ldexp(3.0f, -27),
                           std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min()};
  const int16_t shorts[] = {0, -32768, 32767, 5};
  const int32_t longs[] = {-2147483647 - 1, 2147483647, 99999};
  // Each put in on its own: GCC 12 optimising warns falsely about a list of variants.
  constexpr int drawn = 400;  // random amounts of each kind
  std::vector<TemplateValue> values;
  constexpr int kHalfCents = 2000;  // the half cents from $0.005 to $19.995
  values.reserve(std::size(amounts) + std::size(shorts) + std::size(longs) + 6 * kHalfCents +
                 2 * drawn);
  for (float amount : amounts) values.emplace_back(amount);
  for (int16_t number : shorts) values.emplace_back(number);
  for (int32_t number : longs) values.emplace_back(number);
  for (int cents = 0; cents < kHalfCents; ++cents) {
    const float half = static_cast<float>((cents + 0.5) / 100);
    for (float value : {half, std::nextafter(half, 0.0f), std::nextafter(half, 1e9f)}) {
      values.emplace_back(value);
      values.emplace_back(-value);
    }
  }
  std::mt19937 random(20261221);
  std::uniform_int_distribution<int> numerator(-2000000, 2000000);
  std::uniform_int_distribution<int> binaryPlaces(0, 24);
  std::uniform_int_distribution<int> cents(-200000000, 200000000);
  for (int i = 0; i < drawn; ++i) {
    values.emplace_back(std::ldexp(static_cast<float>(numerator(random)), -binaryPlaces(random)));
    values.emplace_back(static_cast<float>(cents(random) / 100.0));
  }
  return values;
}

TEST(CompiledTemplates, FillInAsTheTemplateScannedForEachValue) {
  const std::vector<std::string> patterns = {
      "$$######.##",
      "$$#####.##",
      "AMOUNT: $$#####.## DOLLARS",
      "##.##",
      "###",
      "###.",
      ".##",
      "#.#",
      "**##.##",
      "**$##.##",
      "+##.##",
      "##.##-",
      "##.##+",
      "+.##",
      "$$" + hashes(22),
      hashes(11) + "." + hashes(12),
      "#." + hashes(22),
      "#,###,###.##",
      "##.##^^^^",
      "$$##.##^^^^-",
      "A ## B ## C",
      "_###",
      // Templates that stop a number: no field, a string field, fields too wide.
      "",
      "no field",
      "ab!",
      "ab" + hashes(25),
      "##.## then " + hashes(25),
  };
  const std::vector<TemplateValue> values = fieldValues();
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE("template \"" + pattern + "\"");
    const CompiledTemplate compiled(pattern);
    // Each value twice in a row: filling one in leaves nothing behind for the next.
    for (const TemplateValue& value : values)
      for (int time = 0; time < 2; ++time) {
        const TemplateResult scanned = formatTemplate(pattern, value);
        const CompiledTemplate::Filled filled = compiled.fillNumber(templateNumber(value));
        EXPECT_EQ(filled.text, scanned.text) << "value " << templateNumber(value);
        EXPECT_EQ(filled.error, scanned.error) << "value " << templateNumber(value);
      }
  }
}

// Two compiled templates with the same field, filled in one after the other with the same
// values, as the listing fills the balance on the screen and in the work file: each shows its
// own literal text around the value.
TEST(CompiledTemplates, TemplatesWithTheSameFieldKeepTheirOwnText) {
  const std::string screenPattern = "        BALANCE: $$######.##";
  const std::string filePattern = "   BALANCE: $$######.##";
  const CompiledTemplate onScreen(screenPattern);
  const CompiledTemplate inFile(filePattern);
  for (const TemplateValue& value : fieldValues()) {
    const double number = templateNumber(value);
    const std::string shown(onScreen.fillNumber(number).text);
    const std::string written(inFile.fillNumber(number).text);
    EXPECT_EQ(shown, formatTemplate(screenPattern, value).text) << "value " << number;
    EXPECT_EQ(written, formatTemplate(filePattern, value).text) << "value " << number;
  }
}

}  // namespace
}  // namespace tw
