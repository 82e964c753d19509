// The PC character set (code page 437) on a Unicode terminal: the glyph of every code, the
// UTF-8 bytes that draw it, an ASCII stand-in for terminals outside a UTF-8 locale, and the way
// back from a typed Unicode character to its code.
#pragma once

#include <cstdint>
#include <string>

namespace tw {

// The code page 437 code of a Unicode character, or -1 when the character set has none.
int unicodeToCp437(char32_t character);

// The Unicode character of a code; the control codes 1..31 and 127 have their PC glyphs, 0 is
// U+0000 and 255 is U+00A0 (no-break space).
char32_t cp437ToUnicode(uint8_t code);

// Appends the UTF-8 encoding of a Unicode character (an invalid one as U+FFFD).
void appendUtf8(std::string& out, char32_t character);

// The bytes that draw a code on the terminal: UTF-8 of its glyph, or a printable ASCII
// stand-in when the terminal is not UTF-8. Codes 0 and 255 draw as a blank.
void appendGlyph(std::string& out, uint8_t code, bool utf8);

// Whether a code is printable ASCII, which draws as itself in either character set.
constexpr bool drawsAsItself(uint8_t code) {
  return code >= ' ' && code < 127;
}

// How many bytes appendGlyph appends for a code.
int glyphSize(uint8_t code, bool utf8);

// The printable ASCII character that stands in for a code outside a UTF-8 locale.
char cp437ToAscii(uint8_t code);

}  // namespace tw
