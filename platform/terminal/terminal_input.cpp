#include "platform/terminal/terminal_input.h"

#include <algorithm>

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
        numbers[index] = std::min(numbers[index] * 10 + (c - '0'), 10000);
        digits = true;
      } else if (c == ';' && index == 0 && digits) {
        ++index;
        digits = false;
      } else {
        break;
      }
    }
    if (i < bytes.size() && bytes[i] == 'R' && index == 1 && digits) {
      bytes.erase(start, i + 1 - start);
      return std::pair<int, int>{numbers[0], numbers[1]};
    }
  }
  return std::nullopt;
}

}  // namespace tw
