// Random numbers through free format and through print templates, random or built field by
// field. Free format shows at most 7 significant digits within half a unit of the last one, and
// gives the float back exactly when its digits all fit; integers come out exact; the 16-digit
// form of any double reads back as that double to 16 digits. A template raises only 5 or 13; a
// field built from its parts either fills exactly its width or starts with "%", and the digits
// it shows are the value rounded to its decimal places.
//
// Input: a first byte (bits 0-1 the kind of value: float, 16-bit, 32-bit or string; bit 2 a
// built field instead of template text), eight value bytes (also read as a double), then either
// the template text, or the field's parts: a flag byte, the counts of "#" before and after the
// point, and the lengths of the literal text before and after the field. The value bytes, read
// as a count of units, also give a half unit near which the value scaled to whole units is
// checked against the 16-digit form.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "console/numbers.h"
#include "console/templates.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using tw::fuzz::check;
using tw::fuzz::Reader;

// The digits a text shows, the sign and exponent aside: how many, and the number they make.
struct ShownNumber {
  int significant = 0;  // digits from the first non-zero one on, before any exponent
  double value = 0;     // the text read as a number, without its sign
  bool minus = false;   // a "-" stands in the text
};

// Reads the number a free-format or field text shows, skipping fill, "$", "," and markers.
ShownNumber readShown(std::string_view text) {
  ShownNumber shown;
  // A "-" is the value's sign wherever it stands, before the number or after its exponent,
  // unless it is the exponent's own.
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '-' && (i == 0 || text[i - 1] != 'E')) shown.minus = true;
  std::string plain;
  bool leading = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      if (c != '0') leading = false;
      if (!leading) ++shown.significant;
      plain += c;
    } else if (c == '.') {
      plain += c;
    } else if (c == 'E') {
      // The exponent's sign and digits; a "%" among them stands for dropped hundreds.
      plain += 'e';
      plain.append(text.substr(i + 1));
      break;
    }
  }
  if (plain.empty() || plain == ".") plain = "0";
  shown.value = std::strtod(plain.c_str(), nullptr);
  return shown;
}

// Checks the free format of a float: sign, at most 7 digits within half a unit of the seventh,
// and the float itself back when its decimal digits all fit.
void checkFreeFloat(float value) {
  std::string text = tw::freeFormat(value);
  check(text.size() >= 3 && text.back() == ' ', "a free-format item ends in one blank");
  if (!std::isfinite(value)) return;
  check(text[0] == (value < 0 ? '-' : ' '), "the sign position shows the sign");
  std::string_view number(text.data() + 1, text.size() - 2);
  check(number.find(' ') == std::string_view::npos, "no blank inside the number");
  ShownNumber shown = readShown(number);
  check(shown.significant <= 7, "at most 7 significant digits");
  double exact = std::fabs(static_cast<double>(value));
  check(std::fabs(shown.value - exact) <= exact * 5.0000001e-7,
        "free format is within half a unit of the seventh digit");
  if (tw::decimalForm(value).digits.size() <= 7) {
    std::string digits(number);
    if (value < 0) digits.insert(0, "-");
    check(std::strtof(digits.c_str(), nullptr) == value,
          "a float whose digits all show reads back as itself");
  }
}

// Checks the free format of an integer: exactly its decimal digits.
template <typename Integer>
void checkFreeInteger(Integer value) {
  long long wide = value;
  std::string expected = (wide < 0 ? "-" : " ") + std::to_string(wide < 0 ? -wide : wide) + " ";
  check(tw::freeFormat(value) == expected, "an integer shows exactly");
}

// Checks the 16-digit form of a double and its rounding to fewer digits.
void checkDecimalForm(double value, int count) {
  tw::DecimalForm form = tw::decimalForm(value);
  const std::string digits(form.digits.view());
  check(!digits.empty() && digits.size() <= 16, "1 to 16 digits");
  check(digits.find_first_not_of("0123456789") == std::string::npos, "only digits");
  if (!std::isfinite(value) || value == 0) return;
  check(digits[0] != '0' && digits.back() != '0', "no leading or trailing zeros");
  check(form.sign == (value < 0 ? '-' : ' '), "the sign of the value");
  std::string text = "0." + digits + "e" + std::to_string(form.point);
  double read = std::strtod(text.c_str(), nullptr);
  double magnitude = std::fabs(value);
  // Half a unit of the 16th digit, and what reading it back to a double rounds.
  if (std::isfinite(read))
    check(std::fabs(read - magnitude) <= magnitude * 6.2e-16 + 5e-324,
          "16 digits within half a unit");

  tw::DecimalForm rounded = form;
  tw::roundDigits(rounded, count);
  check(rounded.digits.size() <= static_cast<size_t>(count < 1 ? 1 : count),
        "rounding keeps at most the count");
  std::string roundedText =
      "0." + std::string(rounded.digits.view()) + "e" + std::to_string(rounded.point);
  double unit = std::pow(10.0, form.point - count);
  double roundedValue = std::strtod(roundedText.c_str(), nullptr);
  if (std::isfinite(unit) && std::isfinite(roundedValue) && unit > magnitude * 1e-14)
    check(std::fabs(roundedValue - magnitude) <= unit * 0.5 + magnitude * 1.5e-15,
          "rounding moves half a unit at most");
}

// Checks the value scaled to whole units of `places` decimal places, wherever that way takes it,
// against the 16-digit form rounded to those places.
void checkScaled(double magnitude, int places) {
  uint64_t rounded = 0;
  if (!tw::roundedAtPlaces(magnitude, places, rounded)) return;
  tw::DecimalForm form = tw::decimalForm(magnitude);
  const int count = form.point + places;
  uint64_t expected = 0;
  if (count >= 0) {
    tw::roundDigits(form, count);
    if (form.digits.view() != "0") {
      for (char digit : form.digits.view()) expected = expected * 10 + (digit - '0');
      const int zeros = form.point + places - static_cast<int>(form.digits.size());
      check(zeros >= 0 && zeros < 20, "the rounded form ends at or before the last place");
      expected *= tw::powersOfTen[static_cast<size_t>(zeros)];
    }
  }
  check(rounded == expected, "the value in whole units is the 16-digit form's rounding");
}

// Checks the scaled way at and around a half unit: `unit` + 0.5 of `places` decimal places,
// `steps` doubles away from the nearest double to it.
void checkAroundHalf(uint64_t unit, int places, int steps) {
  double value = (static_cast<double>(unit) + 0.5) / std::pow(10.0, places);
  for (; steps > 0; --steps) value = std::nextafter(value, 1e300);
  for (; steps < 0; ++steps) value = std::nextafter(value, 0.0);
  checkScaled(value, places);
  checkScaled(static_cast<float>(value), places);
}

// The parts of one numeric field, read from a flag byte and two counts.
struct FieldParts {
  bool leadingPlus, dollar, star, commas, point, exponent, wide, trailing, trailingPlus;
  int before, after;
};

// The field's template text, and the positions it stands for before and after the point.
std::string fieldText(const FieldParts& parts, int& intPositions, int& decimalPositions) {
  std::string text;
  intPositions = 0;
  decimalPositions = 0;
  if (parts.leadingPlus) {
    text += '+';
    ++intPositions;
  }
  if (parts.star) {
    text += parts.dollar ? "**$" : "**";
    intPositions += parts.dollar ? 3 : 2;
  } else if (parts.dollar) {
    text += "$$";
    intPositions += 2;
  }
  int before = parts.before;
  // Without "$$", "**" or a point followed by "#", the field needs a "#" to start.
  if (!parts.star && !parts.dollar && before == 0 && !(parts.point && parts.after > 0)) before = 1;
  for (int i = 0; i < before; ++i) {
    text += '#';
    ++intPositions;
    if (parts.commas && i == 0) {
      text += ',';
      ++intPositions;
    }
  }
  if (parts.point) {
    text += '.';
    text.append(static_cast<size_t>(parts.after), '#');
    decimalPositions = 1 + parts.after;
  }
  if (parts.exponent) text += parts.wide ? "^^^^^" : "^^^^";
  if (parts.trailing && !parts.leadingPlus) text += parts.trailingPlus ? '+' : '-';
  return text;
}

// Formats `value` through a field built from its parts between plain literal text, and checks
// the error, the width, and the number shown.
void checkBuiltField(Reader& reader, const tw::TemplateValue& value) {
  uint8_t flags = reader.byte();
  FieldParts parts{};
  parts.leadingPlus = flags & 1;
  parts.dollar = flags & 2;
  parts.star = flags & 4;
  parts.commas = flags & 8;
  parts.point = flags & 16;
  parts.exponent = flags & 32;
  parts.wide = flags & 64;
  parts.trailing = flags & 128;
  uint8_t counts = reader.byte();
  parts.before = counts % 16;
  parts.after = (counts / 16) % 12;
  parts.trailingPlus = reader.byte() & 1;
  uint8_t lengths = reader.byte();
  // Letters and blanks only: nothing the scanner could take for a field or a part of one.
  const std::string before = std::string("AMOUNT ").substr(0, lengths % 8);
  const std::string after = std::string(" DOLLARS").substr(0, (lengths / 8) % 9);

  int intPositions = 0, decimalPositions = 0;
  std::string field = fieldText(parts, intPositions, decimalPositions);
  tw::TemplateResult result = tw::formatTemplate(before + field + after, value);
  const bool tooWide = intPositions + decimalPositions >= 25;
  const bool text = std::holds_alternative<std::string>(value);
  check(tw::numberOf(result.error) == (tooWide ? 5
                                       : text  ? 13
                                               : 0),
        "the error the field calls for");
  if (result.error != tw::ErrorNumber::none) {
    check(result.text == before, "an error leaves only the literal text before the field");
    return;
  }
  check(result.text.size() >= before.size() + after.size() &&
            result.text.compare(0, before.size(), before) == 0 &&
            result.text.compare(result.text.size() - after.size(), after.size(), after) == 0,
        "literal text stands unchanged around the field");
  std::string shown =
      result.text.substr(before.size(), result.text.size() - before.size() - after.size());
  int width = intPositions + decimalPositions;
  if (parts.exponent) width += parts.wide ? 5 : 4;
  if (parts.trailing && !parts.leadingPlus) width += 1;
  const bool trailingSign = parts.trailing && !parts.leadingPlus;
  const bool plus = parts.leadingPlus || (trailingSign && parts.trailingPlus);
  const int places = parts.point ? parts.after : 0;
  double number = tw::templateNumber(value);
  // An exponent field is wider than itself when it has no position for a leading sign, when its
  // positions hold no digit at all (it shows one anyway), and when it has commas (it counts
  // them as digits and groups those digits with further commas).
  int digitsBefore = intPositions - (parts.dollar ? 1 : 0) - (trailingSign ? 0 : 1);
  bool exponentFits = digitsBefore >= 0 && digitsBefore + places > 0 && !parts.commas;
  if (!parts.exponent || exponentFits)
    check(shown.size() == static_cast<size_t>(width) || (!shown.empty() && shown[0] == '%'),
          "the field fits exactly or starts with %");
  if (!std::isfinite(number)) return;
  ShownNumber read = readShown(shown);
  check(read.minus == (number < 0), "a minus sign exactly for a value below zero");
  if (plus && number >= 0)
    check(shown.find('+') != std::string::npos, "a plus field shows + for a positive value");
  double magnitude = std::fabs(number);
  if (shown.find('E') == std::string::npos) {
    // Rounded half up to the places on the 16-digit form, so within half a unit of the last place.
    double unit = std::pow(10.0, -places);
    check(std::fabs(read.value - magnitude) <= unit * 0.5000001 + magnitude * 1e-15,
          "the field shows the value rounded to its places");
  } else if (std::isfinite(read.value) && shown.find('%', 1) == std::string::npos) {
    check(std::fabs(read.value - magnitude) <= magnitude * 0.5 + 1e-300 ||
              (magnitude < 1e-30 && read.value == 0),
          "the exponent form shows the value's magnitude");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader{data, size};
  uint8_t mode = reader.byte();
  uint8_t bytes[8];
  for (uint8_t& b : bytes) b = reader.byte();
  float single;
  int16_t shortValue;
  int32_t longValue;
  double real;
  std::memcpy(&single, bytes, sizeof single);
  std::memcpy(&shortValue, bytes, sizeof shortValue);
  std::memcpy(&longValue, bytes, sizeof longValue);
  std::memcpy(&real, bytes, sizeof real);

  checkFreeFloat(single);
  checkFreeInteger(shortValue);
  checkFreeInteger(longValue);
  checkDecimalForm(real, mode >> 3);
  checkDecimalForm(single, mode >> 3);
  const int places = (mode >> 3) % 13;
  checkScaled(std::fabs(real), places);
  checkScaled(std::fabs(static_cast<double>(single)), places);
  uint64_t unit;
  std::memcpy(&unit, bytes, sizeof unit);
  checkAroundHalf(unit >> (unit % 64), places, static_cast<int>(mode & 7) - 3);

  tw::TemplateValue value;
  switch (mode & 3) {
    case 0:
      value = single;
      break;
    case 1:
      value = shortValue;
      break;
    case 2:
      value = longValue;
      break;
    default:
      value = std::string(reinterpret_cast<const char*>(bytes), 8);
      break;
  }
  if (mode & 4) {
    checkBuiltField(reader, value);
    return 0;
  }
  std::string_view pattern(reinterpret_cast<const char*>(data) + reader.at, size - reader.at);
  tw::TemplateResult result = tw::formatTemplate(pattern, value);
  int error = tw::numberOf(result.error);
  check(error == 0 || error == 5 || error == 13, "only errors 5 and 13");
  if (pattern.empty()) check(error == 5 && result.text.empty(), "the empty template is 5");
  tw::TemplateResult again = tw::formatTemplate(pattern, value);
  check(again.text == result.text && again.error == result.error, "the same text every time");
  if (!std::holds_alternative<std::string>(value)) {
    // The template compiled once gives what the template scanned for the value gives.
    const tw::CompiledTemplate compiled(pattern);
    tw::CompiledTemplate::Filled filled = compiled.fillNumber(std::visit(
        [](auto v) -> double {
          if constexpr (std::is_same_v<decltype(v), std::string>)
            return 0;
          else
            return static_cast<double>(v);
        },
        value));
    check(filled.text == result.text && filled.error == result.error,
          "the compiled template fills in what the scanned one writes");
  }
  return 0;
}
