#include "platform/dos_names.h"

#include <utility>

#include "platform/platform.h"

namespace tw {

namespace {

// Splits a name at its first "." into the name part and the extension.
std::pair<std::string_view, std::string_view> splitName(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// One field of a pattern against one field of a name.
bool fieldMatches(std::string_view pattern, std::string_view field) {
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') return true;
    if (i >= field.size()) {
      if (p != '?') return false;
      continue;
    }
    if (p != '?' && upperAscii(p) != upperAscii(field[i])) return false;
  }
  return i >= field.size();
}

}  // namespace

bool equalFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

// Devices are known by their name part in every directory, whatever the extension.
int printerNumber(std::string_view path) {
  size_t slash = path.find_last_of("\\/:");
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string_view name = splitName(last).first;
  for (const PrinterPort& port : printerPorts)
    if (equalFolded(name, port.name)) return port.number;
  return 0;
}

bool matchesDosPattern(std::string_view pattern, std::string_view name) {
  auto [patternName, patternExtension] = splitName(pattern);
  auto [entryName, entryExtension] = splitName(name);
  return fieldMatches(patternName, entryName) && fieldMatches(patternExtension, entryExtension);
}

}  // namespace tw
