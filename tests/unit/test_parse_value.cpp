// Converting typed items into their destinations: the grammar, the limits, the delimiters.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "console/bit_copy.h"
#include "console/parse_value.h"
#include "tests/fake/fake_platform.h"

namespace tw {
namespace {

class ParseValueTest : public ::testing::Test {
 protected:
  ParseValueTest() { errors.setConverting(true); }

  ParsedItem parse(std::string_view line, TypeCode type, size_t position = 0) {
    return parseValue(line, position, type, strings, errors);
  }

  // The error number that parsing `line` raises, or 0 when it raises none.
  int raised(std::string_view line, TypeCode type) {
    try {
      parse(line, type);
    } catch (const RaisedError& e) {
      return numberOf(e.number);
    }
    return 0;
  }

  fake::FakePlatform host;
  Errors errors{host.platform};
  StringSpace strings{errors};
};

// What a one-item line comes to: accepted with a value, rejected by its delimiter, or an error.
enum class Outcome { accepted, rejected, overflow, typeMismatch };

struct SingleCase {
  const char* line;
  Outcome outcome;
  float value;  // for accepted lines
};

// The plain form reads one Amount: a line is accepted only when its item ends the line.
TEST_F(ParseValueTest, SingleDestinationTable) {
  const std::string fortyOneNines(41, '9');
  const SingleCase cases[] = {
      {"12.34", Outcome::accepted, 12.340000152587890625f},
      {"-5", Outcome::accepted, -5},
      {"", Outcome::accepted, 0},
      {"+", Outcome::accepted, 0},
      {"-", Outcome::accepted, 0},
      {".", Outcome::accepted, 0},
      {".5", Outcome::accepted, 0.5f},
      {"5.", Outcome::accepted, 5},
      {"1e3", Outcome::accepted, 1000},
      {"1E+3", Outcome::accepted, 1000},
      {"1d3", Outcome::accepted, 1000},
      {"1D-3", Outcome::accepted, 0.001f},
      {"1e", Outcome::accepted, 1},
      {"1e+", Outcome::accepted, 1},
      {"1 000", Outcome::accepted, 1000},
      {"  - 1 2 . 5 e 1  ", Outcome::accepted, -125},
      // Blanks between the digits of a run, among leading zeros and after the point.
      {"0 0.0 5", Outcome::accepted, 0.05f},
      {"00 07", Outcome::accepted, 7},
      {"0.0 0 1 5", Outcome::accepted, 0.0015f},
      {"1\t2\n3", Outcome::accepted, 123},
      {"1\r2.5", Outcome::accepted, 12.5f},
      {"12.345678", Outcome::accepted, 12.3456783294677734375f},
      {"1234567.89", Outcome::accepted, 1234567.875f},
      {"0.001", Outcome::accepted, 0.001f},
      {"1,2", Outcome::rejected, 0},
      {"1,000", Outcome::rejected, 0},
      {"abc", Outcome::rejected, 0},
      {"$12", Outcome::rejected, 0},
      {"12x", Outcome::rejected, 0},
      {"1.2.3", Outcome::rejected, 0},
      {"--5", Outcome::rejected, 0},
      {"..", Outcome::accepted, 0},  // the second point is taken when no digit came first
      {"..5", Outcome::rejected, 0},
      {fortyOneNines.c_str(), Outcome::overflow, 0},
      {"1e39", Outcome::overflow, 0},
      {"-1e39", Outcome::overflow, 0},
      {"3.4e38", Outcome::accepted, 3.4e38f},
      {"1e400", Outcome::overflow, 0},
      {"1e99999", Outcome::overflow, 0},  // the exponent sticks at 32767, never wraps
      {"1e-50", Outcome::accepted, 0},
      {"-1e-50", Outcome::accepted, 0},
      {"1e-99999", Outcome::accepted, 0},
      {"1e-45", Outcome::accepted, 1.40129846e-45f},
      {"12%", Outcome::accepted, 12},
      {"12.5%", Outcome::typeMismatch, 0},
      {"40000%", Outcome::typeMismatch, 0},
      {"&H1F", Outcome::accepted, 31},
      {"&O17", Outcome::accepted, 15},
      {"&17", Outcome::accepted, 15},
      {"&HFFFF", Outcome::accepted, -1},
      {"1234567890123456789", Outcome::accepted, 1234567890123456780.0f},
  };
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(std::string("line \"") + c.line + "\"");
    int error = raised(c.line, TypeCode::single);
    switch (c.outcome) {
      case Outcome::overflow:
        EXPECT_EQ(error, 6);
        continue;
      case Outcome::typeMismatch:
        EXPECT_EQ(error, 13);
        continue;
      default:
        break;
    }
    ASSERT_EQ(error, 0);
    ParsedItem item = parse(c.line, TypeCode::single);
    if (c.outcome == Outcome::rejected) {
      EXPECT_TRUE(item.delimiter.has_value());
      continue;
    }
    EXPECT_FALSE(item.delimiter.has_value());
    ASSERT_TRUE(std::holds_alternative<float>(item.value));
    // Bit for bit, so that a negative zero or a value one place off shows.
    EXPECT_EQ(tw::bitCopy<uint32_t>(std::get<float>(item.value)), tw::bitCopy<uint32_t>(c.value))
        << std::get<float>(item.value) << " instead of " << c.value;
  }
}

// The largest single plus half a place rounds beyond it; the double just below does not.
TEST_F(ParseValueTest, SingleRangeBoundary) {
  EXPECT_EQ(raised("3.4028235677973366E+38", TypeCode::single), 6);
  EXPECT_EQ(raised("-3.4028235677973366E+38", TypeCode::single), 6);
  ParsedItem below = parse("3.4028235677973362E+38", TypeCode::single);
  EXPECT_EQ(std::get<float>(below.value), FLT_MAX);
  ParsedItem largest = parse("3.4028234663852886E+38", TypeCode::single);
  EXPECT_EQ(std::get<float>(largest.value), FLT_MAX);
}

struct StringCase {
  const char* line;
  bool accepted;
  const char* value;
};

// The question form reads one string.
TEST_F(ParseValueTest, StringDestinationTable) {
  const StringCase cases[] = {
      {"y", true, "y"},
      {"   Y   ", true, "Y"},
      {"\"  Y  \"", true, "  Y  "},
      {"\"A,B\"", true, "A,B"},
      {"A,B", false, ""},
      {"\"A\" B", false, ""},
      {"", true, ""},
      {"   ", true, ""},
      {"\"\"", true, ""},
      {"\"A\"   ", true, "A"},
      {"\"open to the end ", true, "open to the end "},
      {"a\"b\"", true, "a\"b\""},  // a mark after the first character is an ordinary one
      {"\tY", true, "Y"},          // a tab is skipped in front
      {"Y\t", true, "Y\t"},        // but only spaces are taken off behind
      {"Y \t ", true, "Y \t"},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(std::string("line \"") + c.line + "\"");
    ParsedItem item = parse(c.line, TypeCode::string);
    EXPECT_EQ(!item.delimiter.has_value(), c.accepted);
    if (!c.accepted) continue;
    ASSERT_TRUE(std::holds_alternative<TempString>(item.value));
    EXPECT_EQ(std::get<TempString>(item.value).text(), c.value);
  }
}

// Each item reports where its delimiter stands; the next one starts after a comma.
TEST_F(ParseValueTest, DelimitersAndPositions) {
  std::string_view line = "12 , -3.5e1 ,  x  ,\"q\" ;";
  ParsedItem first = parse(line, TypeCode::int16);
  EXPECT_EQ(std::get<int16_t>(first.value), 12);
  EXPECT_EQ(first.position, 3u);
  EXPECT_EQ(first.delimiter, ',');

  ParsedItem second = parse(line, TypeCode::real64, first.position + 1);
  EXPECT_EQ(std::get<double>(second.value), -35.0);
  EXPECT_EQ(second.position, 12u);
  EXPECT_EQ(second.delimiter, ',');

  ParsedItem third = parse(line, TypeCode::string, second.position + 1);
  EXPECT_EQ(std::get<TempString>(third.value).text(), "x");
  EXPECT_EQ(third.position, 18u);
  EXPECT_EQ(third.delimiter, ',');

  ParsedItem fourth = parse(line, TypeCode::string, third.position + 1);
  EXPECT_EQ(std::get<TempString>(fourth.value).text(), "q");
  EXPECT_EQ(fourth.position, 23u);
  EXPECT_EQ(fourth.delimiter, ';');

  // After a trailing comma the next item is empty and ends the line.
  ParsedItem empty = parse("5,", TypeCode::single, 2);
  EXPECT_EQ(std::get<float>(empty.value), 0.0f);
  EXPECT_EQ(empty.position, 2u);
  EXPECT_FALSE(empty.delimiter.has_value());

  // Trailing blanks are passed over, so the end of the line is the delimiter.
  ParsedItem trailing = parse("  7  ", TypeCode::int32);
  EXPECT_EQ(trailing.position, 5u);
  EXPECT_FALSE(trailing.delimiter.has_value());

  // A character that ends the number is not consumed.
  ParsedItem stopped = parse("1.2.3", TypeCode::single);
  EXPECT_EQ(stopped.position, 3u);
  EXPECT_EQ(stopped.delimiter, '.');
}

struct IntegerCase {
  const char* line;
  int error;
  int64_t value;
};

// Integer destinations take an exact integer unchanged and round anything else, ties to even.
TEST_F(ParseValueTest, IntegerDestinations) {
  const IntegerCase int16Cases[] = {
      {"32767", 0, 32767},   {"-32768", 0, -32768},   {"32768", 6, 0},
      {"-32769", 6, 0},      {"12.5", 0, 12},         {"13.5", 0, 14},
      {"-2.5", 0, -2},       {"-32768.4", 0, -32768}, {"32767.5", 6, 0},
      {"1e4", 0, 10000},     {"&H8000", 0, -32768},   {"&H10000", 6, 0},
      {"&HFFFFFFFF", 0, -1}, {"1e400", 6, 0},         {"", 0, 0},
      {"12%", 0, 12},        {"12.7!", 0, 13},        {"0.5", 0, 0},
      {"-3.5", 0, -4},       {"2.4999999", 0, 2},     {"-0.4", 0, 0},
  };
  for (const IntegerCase& c : int16Cases) {
    SCOPED_TRACE(std::string("int16 line \"") + c.line + "\"");
    EXPECT_EQ(raised(c.line, TypeCode::int16), c.error);
    if (c.error) continue;
    EXPECT_EQ(std::get<int16_t>(parse(c.line, TypeCode::int16).value), c.value);
  }
  const IntegerCase int32Cases[] = {
      {"2147483647", 0, 2147483647},
      {"-2147483648", 0, INT32_MIN},
      {"2147483648", 6, 0},
      {"-2147483649", 6, 0},
      {"2147483647.4", 0, 2147483647},
      {"2147483647.5", 6, 0},
      {"&H10000", 0, 65536},
      {"&H-1", 0, -1},
      {"&H80000000", 0, INT32_MIN},
      {"1e9", 0, 1000000000},
      {"1e10", 6, 0},
      {"0.5", 0, 0},
      {"1.5", 0, 2},
      {"99999999999", 6, 0},
  };
  for (const IntegerCase& c : int32Cases) {
    SCOPED_TRACE(std::string("int32 line \"") + c.line + "\"");
    EXPECT_EQ(raised(c.line, TypeCode::int32), c.error);
    if (c.error) continue;
    EXPECT_EQ(std::get<int32_t>(parse(c.line, TypeCode::int32).value), c.value);
  }
}

// Doubles: typical amounts agree with a correctly rounding conversion; the extremes are bounded.
TEST_F(ParseValueTest, DoubleDestination) {
  for (const char* line : {"0.1", "12.34", "99.99", "123456.78", "-0.07", "1e-5", "1e308",
                           "4.9e-324", "2.2250738585072014e-308", "1e22", "1e23", "8.5e-7"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(std::get<double>(parse(line, TypeCode::real64).value), std::strtod(line, nullptr));
  }
  // The largest double's 17-digit form lies just below it and still rounds to it; the next
  // decimal up is at or past it.
  EXPECT_EQ(std::get<double>(parse("1.7976931348623157e308", TypeCode::real64).value), DBL_MAX);
  EXPECT_EQ(raised("1.7976931348623158e308", TypeCode::real64), 6);
  EXPECT_EQ(raised("1e400", TypeCode::real64), 6);
  EXPECT_EQ(std::get<double>(parse("1e-400", TypeCode::real64).value), 0.0);

  // A negative zero never comes out.
  double zero = std::get<double>(parse("-0.000", TypeCode::real64).value);
  EXPECT_FALSE(std::signbit(zero));

  // Digits after the 18th are dropped, not rounded: this one lies just above a tie between two
  // doubles, and the dropped digit is what would lift it to the upper one.
  EXPECT_EQ(std::get<double>(parse("9007199254740993.0000001", TypeCode::real64).value),
            9007199254740992.0);

  // Digits past the 18th still place the point, however many there are.
  std::string many = std::string("1").append(40, '0').append("e-40");
  EXPECT_EQ(std::get<double>(parse(many, TypeCode::real64).value), 1.0);
  std::string tiny = "0." + std::string(300, '0') + "1e300";
  EXPECT_EQ(std::get<double>(parse(tiny, TypeCode::real64).value), 0.1);
  // The largest exponent with many digits in front must not wrap round to a small number.
  std::string huge = std::string(40, '1') + "e32767";
  EXPECT_EQ(raised(huge, TypeCode::real64), 6);
}

// Random numbers of up to 17 digits land within one place of the correctly rounded double.
TEST_F(ParseValueTest, DoubleWithinOnePlaceOfStrtod) {
  uint64_t state = 88172645463325252ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    uint64_t digits = next() % 100000000000000000ull;
    int exponent = static_cast<int>(next() % 590) - 300;
    std::string line = std::to_string(digits) + "e" + std::to_string(exponent);
    double expected = std::strtod(line.c_str(), nullptr);
    double got = std::get<double>(parse(line, TypeCode::real64).value);
    ASSERT_TRUE(got == expected || std::nextafter(got, expected) == expected) << line;
  }
}

// Radix numbers: no blanks inside, a 16-bit reading when the upper half is zero.
TEST_F(ParseValueTest, RadixNumbers) {
  const IntegerCase cases[] = {
      {"&h1f", 0, 31},
      {"&o17", 0, 15},
      {"&-17", 0, -15},
      {"&H-8000", 0, -32768},
      {"&H7FFFFFFF", 0, INT32_MAX},
      {"&", 0, 0},
      {"&H", 0, 0},
      {"&O", 0, 0},
      {"&HFFFFFFFF", 0, -1},
      {"&H8000", 0, -32768},
      {"&H10000", 0, 65536},
      {"&37777777777", 0, -1},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.line);
    ParsedItem item = parse(c.line, TypeCode::int32);
    EXPECT_EQ(std::get<int32_t>(item.value), c.value);
    EXPECT_FALSE(item.delimiter.has_value());
  }
  // A radix number ends at the first character that is not one of its digits.
  EXPECT_EQ(parse("&H 1F", TypeCode::single).delimiter, '1');
  EXPECT_EQ(parse("&8", TypeCode::single).delimiter, '8');
  EXPECT_EQ(parse("&HG", TypeCode::single).delimiter, 'G');
  EXPECT_EQ(std::get<float>(parse("&H8000", TypeCode::single).value), -32768.0f);
  // Past 32 bits the digit that overflowed ends the number and it fits no integer type.
  EXPECT_FALSE(parse("&HFFFFFFFFF", TypeCode::single).delimiter.has_value());
  EXPECT_EQ(parse("&HFFFFFFFFF1", TypeCode::single).delimiter, '1');
  EXPECT_EQ(raised("&HFFFFFFFFF&", TypeCode::single), 13);
}

// Type suffixes: # and ! pass; % and & demand an integer of their width.
TEST_F(ParseValueTest, TypeSuffixes) {
  const IntegerCase cases[] = {
      {"12#", 0, 12},
      {"12!", 0, 12},
      {"12 %", 0, 12},
      {"-32768%", 0, -32768},
      {"32768%", 13, 0},
      {"32768&", 0, 32768},
      {"2147483648&", 13, 0},
      {"-2147483648&", 0, INT32_MIN},
      {"1e2%", 13, 0},
      {"12.%", 13, 0},
      {"&H7FFF%", 0, 32767},
      {"&H10000%", 13, 0},
      {"&H10000&", 0, 65536},
      {"&HFFFFFFFF%", 0, -1},
      {"0012%", 0, 12},
      {"1e400%", 13, 0},  // the suffix is checked before the value meets its destination
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(raised(c.line, TypeCode::single), c.error);
    if (c.error) continue;
    ParsedItem item = parse(c.line, TypeCode::single);
    EXPECT_EQ(std::get<float>(item.value), static_cast<float>(c.value));
    EXPECT_FALSE(item.delimiter.has_value());
  }
  EXPECT_EQ(parse("12%%", TypeCode::single).delimiter, '%');
  EXPECT_EQ(parse("&H1F %", TypeCode::single).delimiter, '%');  // no blank before a radix suffix
}

// A string item needs a temporary slot and room in the string space.
TEST_F(ParseValueTest, StringSpaceErrors) {
  StringSpace small(errors, 3);
  auto parseSmall = [&](std::string_view line) {
    return parseValue(line, 0, TypeCode::string, small, errors);
  };
  try {
    parseSmall("abcd");
    FAIL() << "no error";
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.number, ErrorNumber::outOfStringSpace);
  }
  EXPECT_EQ(std::get<TempString>(parseSmall("\"abc\"").value).text(), "abc");
  EXPECT_EQ(small.used(), 0u);

  std::vector<TempString> held;
  for (int i = 0; i < StringSpace::temporaryLimit; ++i) held.push_back(strings.makeTemp("t"));
  EXPECT_EQ(raised("x", TypeCode::string), 16);
  held.pop_back();
  EXPECT_EQ(raised("x", TypeCode::string), 0);
}

}  // namespace
}  // namespace tw
