// DOS name rules that hold on every host: the printer devices known by name in every directory,
// and the matching of a name against a pattern with * and ?.
#pragma once

#include <string_view>

namespace tw {

// ASCII upper-casing; bytes outside a..z pass unchanged, as the PC's own upper-casing does.
constexpr char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether two names are the same with a..z and A..Z taken as one.
bool equalFolded(std::string_view a, std::string_view b);

// The printer that the last component of a path names (LPT1..LPT3 as its name part, any
// extension, any directory): its number 1..3, or 0 when it names no printer.
int printerNumber(std::string_view path);

// Whether a file name matches a DOS pattern, compared case-insensitively. The name part and the
// extension are matched separately; "?" takes one character or the padding after the end, "*"
// takes the rest of its field.
bool matchesDosPattern(std::string_view pattern, std::string_view name);

}  // namespace tw
