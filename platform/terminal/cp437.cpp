// Code page 437 glyphs as Unicode, with UTF-8 and ASCII output and the reverse lookup.
#include "platform/terminal/cp437.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace tw {
namespace {

// The glyph of every code. 1..31 and 127 are the PC's pictures for the control codes, which
// iconv would give as control characters; 128..255 are the IBM437 letters, lines and symbols.
constexpr std::array<char32_t, 256> kGlyphs = [] {
  std::array<char32_t, 256> table{};
  constexpr char32_t low[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
                                0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
                                0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
                                0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  for (int i = 0; i < 32; ++i) table[i] = low[i];
  for (int i = 32; i < 127; ++i) table[i] = static_cast<char32_t>(i);
  table[127] = 0x2302;
  for (int i = 0; i < 128; ++i) table[128 + i] = high[i];
  return table;
}();

// What a terminal without UTF-8 shows instead: the nearest plain letter, a line drawn with
// + - | =, a shade as #, and something suggestive for the pictures of the control codes.
constexpr std::string_view kAsciiLow = " oO*****#o#mfdd*><|!PS-|^v><L-^v";
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><||/~o..vn2# ";
static_assert(kAsciiLow.size() == 32 && kAsciiHigh.size() == 128);

// Unicode -> code pairs for every code whose glyph is not its own ASCII value, sorted.
using ReversePair = std::pair<char32_t, uint8_t>;
constexpr std::array<ReversePair, 160> kReverse = [] {
  std::array<ReversePair, 160> pairs{};
  size_t n = 0;
  for (int code = 1; code < 32; ++code) pairs[n++] = {kGlyphs[code], static_cast<uint8_t>(code)};
  pairs[n++] = {kGlyphs[127], 127};
  for (int code = 128; code < 256; ++code) {
    pairs[n++] = {kGlyphs[code], static_cast<uint8_t>(code)};
  }
  std::sort(pairs.begin(), pairs.begin() + n);
  return pairs;
}();

}  // namespace

int unicodeToCp437(char32_t character) {
  if (character < 0x80) return static_cast<int>(character);
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), ReversePair{character, 0});
  if (it != kReverse.end() && it->first == character) return it->second;
  return -1;
}

char32_t cp437ToUnicode(uint8_t code) {
  return kGlyphs[code];
}

void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char cp437ToAscii(uint8_t code) {
  if (code < 32) return kAsciiLow[code];
  if (code == 127) return '^';
  if (code > 127) return kAsciiHigh[code - 128];
  return static_cast<char>(code);
}

void appendGlyph(std::string& out, uint8_t code, bool utf8) {
  // 0 and 255 are blank on the PC; a plain space draws them the same on every terminal.
  if (drawsAsItself(code)) {
    out.push_back(static_cast<char>(code));
  } else if (code == 0 || code == 255) {
    out.push_back(' ');
  } else if (utf8) {
    appendUtf8(out, kGlyphs[code]);
  } else {
    out.push_back(cp437ToAscii(code));
  }
}

int glyphSize(uint8_t code, bool utf8) {
  if (!utf8 || drawsAsItself(code) || code == 0 || code == 255) return 1;
  char32_t glyph = kGlyphs[code];
  return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : 3;
}

}  // namespace tw
