// Strings: upper-casing, comparison, assignment, and the limits of the string space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/strings.h"
#include "tests/fake/fake_platform.h"

namespace tw {
namespace {

class StringsTest : public ::testing::Test {
 protected:
  // The error number that `body` raises while errors go straight back, or 0.
  template <typename Body>
  int raised(Body body) {
    errors.setConverting(true);
    int number = 0;
    try {
      body();
    } catch (const RaisedError& e) {
      number = numberOf(e.number);
    }
    errors.setConverting(false);
    return number;
  }

  fake::FakePlatform host;
  Errors errors{host.platform};
  StringSpace strings{errors, 64};
};

TEST_F(StringsTest, ToUpperChangesOnlyLowerCaseLetters) {
  const std::pair<std::string, std::string> cases[] = {
      {"y", "Y"},
      {"lpt1", "LPT1"},
      {"Yes", "YES"},
      {"`az{", "`AZ{"},  // the neighbours of a and z stay
      {"@[0-9]", "@[0-9]"},
      {"\x80\xe1\xff", "\x80\xe1\xff"},  // bytes from 128 up stay
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {"", ""},
  };
  for (const auto& [source, upper] : cases) {
    SCOPED_TRACE(source);
    EXPECT_EQ(strings.toUpper(source).text(), upper);
    EXPECT_EQ(strings.toUpper(strings.makeTemp(source)).text(), upper);
  }
  EXPECT_EQ(strings.temporaries(), 0);
  EXPECT_EQ(strings.used(), 0u);
}

TEST_F(StringsTest, ToUpperOfTheEmptyStringCannotFail) {
  std::vector<TempString> held;
  for (int i = 0; i < StringSpace::temporaryLimit; ++i) held.push_back(strings.makeTemp("t"));
  EXPECT_EQ(raised([&] { EXPECT_EQ(strings.toUpper("").text(), ""); }), 0);
  EXPECT_EQ(raised([&] { strings.toUpper("y"); }), 16);
}

TEST_F(StringsTest, CompareStringsIsByteWiseAndUnsigned) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const Case cases[] = {
      {"Y", "Y", 0},
      {"y", "Y", 1},
      {"LPT1", "LPT1 ", -1},
      {"LPT1 ", "LPT1", 1},
      {"", "", 0},
      {"", "a", -1},
      {"a", "", 1},
      {"\x80", "a", 1},               // unsigned: 128 is above 97
      {"a\xff", "b", -1},             // the first differing byte decides, not the length
      {std::string("\0", 1), "", 1},  // a zero byte is a byte like any other
      {std::string("a\0", 2), std::string("a\x01", 2), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " against " + c.b);
    int result = StringSpace::compareStrings(c.a, c.b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

TEST_F(StringsTest, AssignStringReplacesAndReleases) {
  StringVariable answer(strings);
  EXPECT_EQ(answer.text(), "");
  strings.assignString(answer, "Y");
  strings.assignString(answer, "N");
  EXPECT_EQ(answer.text(), "N");
  EXPECT_EQ(strings.used(), 1u);  // the text of "Y" is gone

  // A temporary moves in: its slot is given back, its bytes now belong to the variable.
  strings.assignString(answer, strings.toUpper("lpt2"));
  EXPECT_EQ(answer.text(), "LPT2");
  EXPECT_EQ(strings.temporaries(), 0);
  EXPECT_EQ(strings.used(), 4u);

  // A variable is copied; the source keeps its value.
  StringVariable copy(strings);
  strings.assignString(copy, answer);
  EXPECT_EQ(copy.text(), "LPT2");
  EXPECT_EQ(answer.text(), "LPT2");
  EXPECT_EQ(strings.used(), 8u);

  strings.assignString(copy, copy);
  EXPECT_EQ(copy.text(), "LPT2");
  EXPECT_EQ(strings.used(), 8u);

  strings.assignString(copy, "");
  EXPECT_EQ(copy.text(), "");
  EXPECT_EQ(strings.used(), 4u);
}

TEST_F(StringsTest, VariablesAndTemporariesGiveTheirSpaceBack) {
  {
    StringVariable scoped(strings);
    strings.assignString(scoped, "abc");
    TempString temp = strings.makeTemp("de");
    EXPECT_EQ(strings.used(), 5u);
    EXPECT_EQ(strings.temporaries(), 1);
  }
  EXPECT_EQ(strings.used(), 0u);
  EXPECT_EQ(strings.temporaries(), 0);
}

TEST_F(StringsTest, TwentyFirstTemporaryIsTooComplex) {
  std::vector<TempString> held;
  for (int i = 0; i < StringSpace::temporaryLimit; ++i) held.push_back(strings.makeTemp("t"));
  EXPECT_EQ(raised([&] { strings.makeTemp("u"); }), 16);
  EXPECT_EQ(raised([&] { strings.makeTemp(""); }), 16);
  EXPECT_EQ(strings.temporaries(), StringSpace::temporaryLimit);

  // Consuming one frees its slot for the next.
  StringVariable v(strings);
  strings.assignString(v, std::move(held.back()));
  held.pop_back();
  EXPECT_EQ(raised([&] { held.push_back(strings.makeTemp("u")); }), 0);
}

TEST_F(StringsTest, UntrappedTooComplexEndsTheProgramWithItsReport) {
  host.handles.outputConsole = false;  // no pause for a key
  std::vector<TempString> held;
  for (int i = 0; i < StringSpace::temporaryLimit; ++i) held.push_back(strings.makeTemp("t"));
  EXPECT_EQ(errors.runTrapped([&] { strings.makeTemp("u"); }), RunEnd::untrapped)
      << "the program went on";
  EXPECT_NE(host.handles.output.find("String formula too complex in line No line number in module "
                                     "TWS     "),
            std::string::npos)
      << host.handles.output;
}

TEST_F(StringsTest, OutOfStringSpace) {
  EXPECT_EQ(raised([&] { strings.makeTemp(std::string(65, 'x')); }), 14);
  EXPECT_EQ(strings.temporaries(), 0);

  StringVariable big(strings);
  strings.assignString(big, std::string(60, 'x'));
  EXPECT_EQ(raised([&] { strings.makeTemp("12345"); }), 14);
  EXPECT_EQ(raised([&] { strings.toUpper("12345"); }), 14);

  // A copy is paid for before the old text goes, so a failed assignment changes nothing.
  StringVariable other(strings);
  strings.assignString(other, "ab");
  EXPECT_EQ(raised([&] { strings.assignString(other, "abcde"); }), 14);
  EXPECT_EQ(other.text(), "ab");
  EXPECT_EQ(strings.used(), 62u);

  // Released space is there again at once.
  strings.assignString(big, "");
  EXPECT_EQ(raised([&] { strings.assignString(other, std::string(64, 'y')); }), 14);
  EXPECT_EQ(raised([&] { strings.assignString(other, std::string(62, 'y')); }), 0);
  EXPECT_EQ(strings.used(), 62u);
}

}  // namespace
}  // namespace tw
