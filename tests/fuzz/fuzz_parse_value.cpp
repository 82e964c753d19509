// Random lines through the item converter, item after item as prompted input would go, checking
// that the position only moves forward, stays in the line, and agrees with the delimiter.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "console/parse_value.h"
#include "tests/fake/fake_platform.h"

namespace {

constexpr tw::TypeCode types[] = {tw::TypeCode::int16, tw::TypeCode::string, tw::TypeCode::single,
                                  tw::TypeCode::real64, tw::TypeCode::int32};

// Stops the run with a message libFuzzer shows alongside the input.
void check(bool holds, const char* what) {
  if (!holds) {
    __builtin_printf("invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the destination of each item in turn, three bits apiece.
  uint8_t selector = data[0];
  std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

  tw::fake::FakePlatform host;
  tw::Errors errors(host.platform);
  tw::StringSpace strings(errors);
  errors.setConverting(true);

  size_t position = 0;
  for (int item = 0; item < 8; ++item) {
    tw::TypeCode type = types[((selector >> (item % 3 * 3)) & 7) % 5];
    tw::ParsedItem parsed;
    try {
      parsed = tw::parseValue(line, position, type, strings, errors);
    } catch (const tw::RaisedError& e) {
      int number = tw::numberOf(e.number);
      check(number == 6 || number == 13 || number == 14 || number == 16,
            "only the conversion errors are raised");
      check(type == tw::TypeCode::string ? number >= 14 : number <= 13,
            "string items fail only for want of space, numbers only by their value");
      return 0;
    }
    check(parsed.position >= position, "the position never moves backwards");
    check(parsed.position <= line.size(), "the position stays within the line");
    if (parsed.position == line.size()) {
      check(!parsed.delimiter.has_value(), "the end of the line is no character");
    } else {
      check(parsed.delimiter.has_value(), "a delimiter stands before the end");
      check(*parsed.delimiter == static_cast<uint8_t>(line[parsed.position]),
            "the delimiter is the character at the position");
    }
    if (auto* text = std::get_if<tw::TempString>(&parsed.value)) {
      check(type == tw::TypeCode::string, "a string comes only for a string destination");
      check(text->text().size() <= parsed.position - position,
            "a string is no longer than its item");
      if (!parsed.delimiter || *parsed.delimiter == ',')
        check(text->text().empty() || text->text().back() != ' ' ||
                  line.substr(position, parsed.position - position).find('"') !=
                      std::string_view::npos,
              "an unquoted string loses its trailing spaces");
    } else {
      check(type != tw::TypeCode::string, "a number comes only for a numeric destination");
    }
    if (auto* single = std::get_if<float>(&parsed.value))
      check(*single == *single && *single - *single == 0, "a single is finite");
    if (auto* real = std::get_if<double>(&parsed.value))
      check(*real == *real && *real - *real == 0, "a double is finite");
    // As prompted input does: the next item starts after a comma; anything else ends the line.
    if (parsed.delimiter != ',') break;
    position = parsed.position + 1;
  }
  return 0;
}
