#include "platform/terminal/terminal_input.h"

#include <algorithm>

namespace tw {
namespace {

constexpr char escapeByte = '\x1b';
// The longest setting a shape answer carries between "$r" and its string end, and the largest
// number a position answer's fields are read to (a terminal has no such rows).
constexpr size_t longestSetting = 32;
constexpr int largestPlace = 10000;

// A whole answer of `length` bytes, or the start of one when `length` is 0.
struct Scan {
  size_t length = 0;
  bool started = false;  // the bytes so far fit, and more are needed
};

// The shape answer, ESC P [01] $ r SETTING ESC \, at the front of `bytes`; `setting` gets the
// report's digit and what stands between "$r" and the string end.
Scan scanShapeAnswer(std::string_view bytes, char& status, std::string_view& setting) {
  constexpr std::string_view lead = "\x1bP";
  for (size_t i = 0; i < lead.size(); ++i) {
    if (i >= bytes.size()) return {0, true};
    if (bytes[i] != lead[i]) return {};
  }
  if (bytes.size() < 3) return {0, true};
  status = bytes[2];
  if (status != '0' && status != '1') return {};
  constexpr std::string_view request = "$r";
  for (size_t i = 0; i < request.size(); ++i) {
    if (3 + i >= bytes.size()) return {0, true};
    if (bytes[3 + i] != request[i]) return {};
  }
  size_t start = 5;
  for (size_t i = start; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == escapeByte) {
      if (i + 1 >= bytes.size()) return {0, true};
      if (bytes[i + 1] != '\\') return {};
      setting = bytes.substr(start, i - start);
      return {i + 2, false};
    }
    if (c < 0x20 || c > 0x7e || i - start >= longestSetting) return {};
  }
  return {0, true};
}

// The position answer, ESC [ ROW ; COLUMN R, at the front of `bytes`.
Scan scanPositionAnswer(std::string_view bytes, std::pair<int, int>& place) {
  if (bytes.empty() || bytes[0] != escapeByte) return {};
  if (bytes.size() < 2) return {0, true};
  if (bytes[1] != '[') return {};
  int numbers[2] = {0, 0};
  int index = 0;
  bool digits = false;
  for (size_t i = 2; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c >= '0' && c <= '9') {
      numbers[index] = std::min(numbers[index] * 10 + (c - '0'), largestPlace);
      digits = true;
    } else if (c == ';' && index == 0 && digits) {
      index = 1;
      digits = false;
    } else if (c == 'R' && index == 1 && digits) {
      place = {numbers[0], numbers[1]};
      return {i + 1, false};
    } else {
      return {};
    }
  }
  return {0, true};
}

// What a shape answer's setting says: "N q" with N the shape, for a report of a valid request.
CursorShapeReport shapeOf(char status, std::string_view setting) {
  CursorShapeReport report;
  constexpr std::string_view request = " q";
  if (status != '1' || setting.size() <= request.size() || !setting.ends_with(request))
    return report;
  std::string_view number = setting.substr(0, setting.size() - request.size());
  int shape = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return report;
    shape = std::min(shape * 10 + (c - '0'), largestPlace);
  }
  constexpr int lastShape = 6;  // DECSCUSR's shapes are 0 to 6
  if (shape <= lastShape) report.shape = shape;
  return report;
}

}  // namespace

void TerminalAnswers::asked(bool shape) {
  shapeOwed_ = shape;
  positionOwed_ = true;
}

TerminalAnswers::Reading TerminalAnswers::read(std::string_view bytes) const {
  Reading reading;
  if (bytes.empty()) return reading;
  char status = 0;
  std::string_view setting;
  Scan shape = shapeOwed_ ? scanShapeAnswer(bytes, status, setting) : Scan{};
  if (shape.length > 0) {
    reading.found.length = shape.length;
    reading.shape = shapeOf(status, setting);
    return reading;
  }
  std::pair<int, int> place;
  Scan position = positionOwed_ ? scanPositionAnswer(bytes, place) : Scan{};
  if (position.length > 0) {
    reading.found.length = position.length;
    reading.place = place;
    return reading;
  }
  reading.found.partial = shape.started || position.started;
  return reading;
}

TerminalAnswers::Found TerminalAnswers::look(std::string_view bytes) const {
  return read(bytes).found;
}

size_t TerminalAnswers::take(std::string_view bytes) {
  Reading reading = read(bytes);
  if (reading.shape) {
    shape_ = reading.shape;
    shapeOwed_ = false;
  }
  if (reading.place) {
    position_ = reading.place;
    // Answered in order: a shape answer not come by now is not coming.
    positionOwed_ = false;
    shapeOwed_ = false;
  }
  return reading.found.length;
}

}  // namespace tw
