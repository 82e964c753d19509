/*
 * Picks the terminal's own answers out of bytes that also hold typed keys. The two functions keep
 * no state: each scans the string from its front, erases the first answer it accepts and leaves
 * the rest, so an answer cut short stays in place for a call with more bytes.
 */
#include "platform/terminal/terminal_input.h"

#include <algorithm>
#include <string_view>

namespace tw {

std::optional<std::pair<int, int>> takeCursorReport(std::string& bytes) {
  for (size_t start = bytes.find('\x1b'); start != std::string::npos;
       start = bytes.find('\x1b', start + 1)) {
    size_t i = start + 1;
    if (i >= bytes.size() || bytes[i] != '[') continue;
    int numbers[2] = {0, 0};
    int index = 0;
    bool digits = false;
    for (++i; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c >= '0' && c <= '9') {
        // The cap stops a long run of digits from overflowing the int.
        numbers[index] = std::min(numbers[index] * 10 + (c - '0'), 10000);
        digits = true;
      } else if (c == ';' && index == 0 && digits) {
        ++index;
        digits = false;
      } else {
        break;
      }
    }
    // ESC [ 12 ; 40 R gives {12, 40} and loses its eight bytes; an arrow key's ESC [ A stops at
    // the A and stays.
    if (i < bytes.size() && bytes[i] == 'R' && index == 1 && digits) {
      bytes.erase(start, i + 1 - start);
      return std::pair<int, int>{numbers[0], numbers[1]};
    }
  }
  return std::nullopt;
}

std::optional<CursorShapeReport> takeCursorShapeReport(std::string& bytes) {
  for (size_t start = bytes.find("\x1bP"); start != std::string::npos;
       start = bytes.find("\x1bP", start + 1)) {
    // The string ends at ST (ESC \); an unfinished one is not the answer yet.
    size_t end = bytes.find("\x1b\\", start + 2);
    if (end == std::string::npos) return std::nullopt;
    std::string_view body = std::string_view(bytes).substr(start + 2, end - start - 2);
    if (body.size() < 3 || body.substr(1, 2) != "$r") continue;
    CursorShapeReport report;
    std::string_view setting = body.substr(3);
    // "N q": the shape's number, then the request's own final characters.
    if (body[0] == '1' && setting.size() >= 3 && setting.ends_with(" q")) {
      int shape = 0;
      bool digits = true;
      for (char c : setting.substr(0, setting.size() - 2)) {
        digits = digits && c >= '0' && c <= '9';
        // A non-digit has already cleared `digits`, so the number it spoils is not used.
        shape = std::min(shape * 10 + (c - '0'), 100);
      }
      if (digits && shape <= 6) report.shape = shape;
    }
    // A refusal is erased too, and is returned with no shape.
    bytes.erase(start, end + 2 - start);
    return report;
  }
  return std::nullopt;
}

}  // namespace tw
