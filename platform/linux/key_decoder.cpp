// The terminal's key bytes to PC key words. The grammar of xterm-compatible terminals is read
// directly (CSI and SS3 with modifier parameters, CSI u, the Linux console's F1..F5), and the key
// strings of the terminfo entry are matched first, so that a terminal with unusual strings works
// too. Every mapping is a table; the code only walks the grammar.
#include "platform/linux/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/linux/cp437.h"

#ifdef TW_HAVE_TINFO
// Declared by hand: <term.h> defines macros such as `lines` and `columns` that break C++ code.
extern "C" {
struct term;
int setupterm(const char* term, int fildes, int* errret);
char* tigetstr(const char* capname);
extern struct term* cur_term;
int del_curterm(struct term* oterm);
}
#endif

namespace tw {
namespace {

constexpr uint8_t escape = 0x1b;
// A sequence longer than this without its final byte is noise, not a key.
constexpr size_t longestSequence = 256;

// The scan codes of one key without a character, by the modifier held with it.
struct NamedKey {
  uint8_t plain, shift, ctrl, alt;
};

// Keys that exist in the PC keyboard's table or that a terminal can send. Scan codes the
// console has no use for (Ctrl+Up 141 and the like) are still the PC's own, so the console
// simply ignores them.
enum NamedKeyIndex {
  keyUp,
  keyDown,
  keyRight,
  keyLeft,
  keyHome,
  keyEnd,
  keyPageUp,
  keyPageDown,
  keyInsert,
  keyDelete,
  keyBegin,
  keyBackTab,
  keyF1,
  keyF2,
  keyF3,
  keyF4,
  keyF5,
  keyF6,
  keyF7,
  keyF8,
  keyF9,
  keyF10,
  keyF11,
  keyF12,
  namedKeyCount
};

constexpr std::array<NamedKey, namedKeyCount> namedKeys = {{
    {72, 72, 141, 152},    // Up
    {80, 80, 145, 160},    // Down
    {77, 77, 116, 157},    // Right
    {75, 75, 115, 155},    // Left
    {71, 71, 119, 151},    // Home
    {79, 79, 117, 159},    // End
    {73, 73, 132, 153},    // PgUp
    {81, 81, 118, 161},    // PgDn
    {82, 82, 146, 162},    // Ins
    {83, 83, 147, 163},    // Del
    {76, 76, 143, 0},      // keypad 5 without Num Lock
    {15, 15, 0, 0},        // Shift+Tab
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
}};

// Final bytes of CSI and SS3 sequences that name a key by themselves.
struct FinalKey {
  char final;
  NamedKeyIndex key;
};
constexpr FinalKey finalKeys[] = {
    {'A', keyUp},   {'B', keyDown}, {'C', keyRight}, {'D', keyLeft},
    {'H', keyHome}, {'F', keyEnd},  {'E', keyBegin}, {'Z', keyBackTab},
    {'P', keyF1},   {'Q', keyF2},   {'R', keyF3},    {'S', keyF4},
};

// The numbers of `CSI n ~` sequences (xterm, VT220, rxvt, the Linux console).
struct TildeKey {
  int number;
  NamedKeyIndex key;
};
constexpr TildeKey tildeKeys[] = {
    {1, keyHome},     {2, keyInsert}, {3, keyDelete}, {4, keyEnd},  {5, keyPageUp},
    {6, keyPageDown}, {7, keyHome},   {8, keyEnd},    {11, keyF1},  {12, keyF2},
    {13, keyF3},      {14, keyF4},    {15, keyF5},    {17, keyF6},  {18, keyF7},
    {19, keyF8},      {20, keyF9},    {21, keyF10},   {23, keyF11}, {24, keyF12},
};

// The keypad in application mode sends SS3 and a letter for its character keys.
struct KeypadKey {
  char final;
  char character;
};
constexpr KeypadKey keypadKeys[] = {
    {'M', 13},  {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
    {'n', '.'}, {'o', '/'}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},
    {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

// Scan codes of the character keys, which Alt turns into key words without a character.
struct AltKey {
  char character;
  uint8_t scan;
};
constexpr AltKey altKeys[] = {
    {'q', 16},
    {'w', 17},
    {'e', 18},
    {'r', 19},
    {'t', 20},
    {'y', 21},
    {'u', 22},
    {'i', 23},
    {'o', 24},
    {'p', 25},
    {'a', 30},
    {'s', 31},
    {'d', 32},
    {'f', 33},
    {'g', 34},
    {'h', 35},
    {'j', 36},
    {'k', 37},
    {'l', 38},
    {'z', 44},
    {'x', 45},
    {'c', 46},
    {'v', 47},
    {'b', 48},
    {'n', 49},
    {'m', 50},
    {'1', 120},
    {'2', 121},
    {'3', 122},
    {'4', 123},
    {'5', 124},
    {'6', 125},
    {'7', 126},
    {'8', 127},
    {'9', 128},
    {'0', 129},
    {'-', 130},
    {'=', 131},
    // Enhanced-keyboard codes outside the console's table; it ignores them.
    {27, 1},
    {127, 14},
    {8, 14},
    {13, 28},
    {9, 165},
    {'[', 26},
    {']', 27},
    {';', 39},
    {'\'', 40},
    {'`', 41},
    {'\\', 43},
    {',', 51},
    {'.', 52},
    {'/', 53},
};

// Characters that Ctrl turns into a control code or a key word (the letters are computed).
struct CtrlKey {
  char character;
  KeyWord key;
};
constexpr CtrlKey ctrlKeys[] = {
    {'@', {0, 3}},  {'2', {0, 3}},   {' ', {0, 3}},  {'[', {27, 0}}, {'\\', {28, 0}},
    {']', {29, 0}}, {'6', {30, 0}},  {'^', {30, 0}}, {'-', {31, 0}}, {'_', {31, 0}},
    {13, {10, 0}},  {127, {127, 0}}, {8, {127, 0}},  {9, {0, 148}},
};

// Modifier bits of the parameter minus 1. xterm reports Meta as 8, which is Alt for the PC;
// Caps Lock and Num Lock (kitty's 64 and 128) change nothing.
constexpr int modShift = 1, modAlt = 2, modCtrl = 4, modMeta = 8, modLocks = 64 | 128;

// The modifier bits of a modifier parameter (absent or 1: none); -1 for keys the PC lacks.
int modifierBits(int parameter) {
  if (parameter <= 1) return 0;
  int bits = (parameter - 1) & ~modLocks;
  if (bits & modMeta) bits = (bits & ~modMeta) | modAlt;
  if (bits & ~(modShift | modAlt | modCtrl)) return -1;
  return bits;
}

// The key word of a named key held with modifiers; Alt wins over Ctrl over Shift, as on the PC.
std::optional<KeyWord> namedKeyWord(NamedKeyIndex index, int bits) {
  if (bits < 0) return std::nullopt;
  const NamedKey& key = namedKeys[index];
  uint8_t scan = (bits & modAlt)     ? key.alt
                 : (bits & modCtrl)  ? key.ctrl
                 : (bits & modShift) ? key.shift
                                     : key.plain;
  if (scan == 0) return std::nullopt;
  return KeyWord{0, scan};
}

// The key word of Alt with a character key; nothing for characters the PC has no Alt key for.
std::optional<KeyWord> altKeyWord(char32_t character) {
  if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
  for (const AltKey& key : altKeys) {
    if (static_cast<char32_t>(static_cast<unsigned char>(key.character)) == character) {
      return KeyWord{0, key.scan};
    }
  }
  if (character == ' ') return KeyWord{' ', 0};
  return std::nullopt;
}

// The key word of a Unicode character as typed, without modifiers.
std::optional<KeyWord> characterKeyWord(char32_t character) {
  if (character == 127) return KeyWord{8, 0};
  if (character == 0) return KeyWord{0, 3};
  if (character < 128) return KeyWord{static_cast<uint8_t>(character), 0};
  int code = unicodeToCp437(character);
  if (code <= 0 || code > 255) return std::nullopt;
  return KeyWord{static_cast<uint8_t>(code), 0};
}

// The key word of a character key reported with modifier bits (CSI u, modifyOtherKeys).
std::optional<KeyWord> modifiedCharacterKeyWord(char32_t character, char32_t shifted, int bits) {
  if (bits < 0) return std::nullopt;
  if ((bits & modAlt) && (bits & modCtrl)) return std::nullopt;
  if (bits & modAlt) return altKeyWord(character);
  if (bits & modCtrl) {
    char32_t lower = (character >= 'A' && character <= 'Z') ? character + 32 : character;
    if (lower >= 'a' && lower <= 'z') return KeyWord{static_cast<uint8_t>(lower & 0x1f), 0};
    for (const CtrlKey& key : ctrlKeys) {
      if (static_cast<char32_t>(static_cast<unsigned char>(key.character)) == character) {
        return key.key;
      }
    }
    return std::nullopt;
  }
  if (bits & modShift) {
    if (character == 9) return KeyWord{0, 15};
    if (shifted != 0) return characterKeyWord(shifted);
    if (character >= 'a' && character <= 'z') return characterKeyWord(character - 32);
  }
  // Kitty reports its function keys as private-use code points, which no PC key matches.
  if (character >= 0xE000 && character <= 0xF8FF) return std::nullopt;
  return characterKeyWord(character);
}

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
size_t utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may follow the UTF-8 lead byte `lead` as its first continuation byte.
bool validSecondByte(uint8_t lead, uint8_t byte) {
  if (byte < 0x80 || byte > 0xBF) return false;
  if (lead == 0xE0) return byte >= 0xA0;  // overlong
  if (lead == 0xED) return byte <= 0x9F;  // surrogates
  if (lead == 0xF0) return byte >= 0x90;  // overlong
  if (lead == 0xF4) return byte <= 0x8F;  // beyond U+10FFFF
  return true;
}

// Result of reading one UTF-8 character from the front of `bytes`.
struct Utf8Read {
  size_t length;       // bytes taken; 0 while incomplete
  char32_t character;  // the character, or U+FFFD for a malformed byte
};

// Reads one UTF-8 character; a malformed start takes one byte and gives U+FFFD.
Utf8Read readUtf8(std::string_view bytes) {
  uint8_t lead = static_cast<uint8_t>(bytes[0]);
  size_t length = utf8Length(lead);
  if (length == 0) return {1, 0xFFFD};
  char32_t character = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {0, 0};
    uint8_t byte = static_cast<uint8_t>(bytes[i]);
    bool valid = i == 1 ? validSecondByte(lead, byte) : (byte >= 0x80 && byte <= 0xBF);
    if (!valid) return {1, 0xFFFD};
    character = (character << 6) | (byte & 0x3F);
  }
  return {length, character};
}

// The parameters of a CSI sequence: numbers split by ';', each maybe with ':' sub-parameters.
struct Parameters {
  std::array<int, 4> value{};   // first number of each parameter, 0 when empty
  std::array<int, 4> second{};  // the number after the first ':', 0 when none
  size_t count = 0;
  bool privateMarker = false;  // '<', '=', '>' or '?' in front: a report, not a key
  bool intermediate = false;   // bytes 0x20..0x2F before the final byte

  int at(size_t i) const { return i < count ? value[i] : 0; }
};

// Splits the parameter bytes of a CSI sequence.
Parameters readParameters(std::string_view bytes) {
  Parameters parameters;
  if (bytes.empty()) return parameters;
  parameters.count = 1;
  bool inSecond = false;
  bool secondTaken = false;
  for (char c : bytes) {
    size_t index = parameters.count - 1;
    if (c >= '0' && c <= '9') {
      if (index >= parameters.value.size() || (inSecond && secondTaken)) continue;
      int& target = inSecond ? parameters.second[index] : parameters.value[index];
      target = std::min(target * 10 + (c - '0'), 0x10FFFF + 1);
    } else if (c == ';') {
      ++parameters.count;
      inSecond = false;
      secondTaken = false;
    } else if (c == ':') {
      if (inSecond) secondTaken = true;
      inSecond = true;
    } else if (c >= '<' && c <= '?') {
      parameters.privateMarker = true;
    } else {
      parameters.intermediate = true;
    }
  }
  return parameters;
}

// The key word of a complete CSI sequence with these parameters and final byte.
std::optional<KeyWord> csiKeyWord(const Parameters& parameters, char final) {
  if (parameters.privateMarker || parameters.intermediate) return std::nullopt;
  if (final == '~') {
    int number = parameters.at(0);
    if (number == 27 && parameters.count >= 3) {
      // xterm's modifyOtherKeys: CSI 27 ; modifier ; code ~
      return modifiedCharacterKeyWord(parameters.at(2), 0, modifierBits(parameters.at(1)));
    }
    for (const TildeKey& key : tildeKeys) {
      if (key.number == number) return namedKeyWord(key.key, modifierBits(parameters.at(1)));
    }
    return std::nullopt;
  }
  if (final == 'u') {
    int code = parameters.at(0);
    return modifiedCharacterKeyWord(code, parameters.second[0], modifierBits(parameters.at(1)));
  }
  for (const FinalKey& key : finalKeys) {
    if (key.final != final) continue;
    // "CSI 1 ; m X" carries a modifier; any other first number is some other report
    // (a cursor position report ends in R, like F3).
    if (parameters.count > 0 && parameters.at(0) > 1) return std::nullopt;
    return namedKeyWord(key.key, modifierBits(parameters.at(1)));
  }
  return std::nullopt;
}

// The key word of a complete SS3 sequence; some terminals put a modifier digit before the final.
std::optional<KeyWord> ss3KeyWord(int modifier, char final) {
  int bits = modifierBits(modifier);
  for (const FinalKey& key : finalKeys) {
    if (key.final == final) return namedKeyWord(key.key, bits);
  }
  for (const KeypadKey& key : keypadKeys) {
    if (key.final == final)
      return bits == 0 ? std::optional<KeyWord>(KeyWord{static_cast<uint8_t>(key.character), 0})
                       : std::nullopt;
  }
  return std::nullopt;
}

// What decoding the front of the buffer found.
struct Decoded {
  size_t length = 0;           // bytes taken; 0 while the sequence is incomplete
  std::optional<KeyWord> key;  // the key, or nothing for bytes that give no key
};

// Decodes the sequence that starts with ESC [ (or the Linux console's ESC [ [).
Decoded decodeCsi(std::string_view bytes) {
  if (bytes.size() < 3) return {};
  if (bytes[2] == '[') {
    if (bytes.size() < 4) return {};
    char final = bytes[3];
    if (final >= 'A' && final <= 'E') {
      return {4, KeyWord{0, namedKeys[keyF1 + (final - 'A')].plain}};
    }
    return {4, std::nullopt};
  }
  for (size_t i = 2; i < bytes.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte >= 0x40 && byte <= 0x7E) {
      return {i + 1, csiKeyWord(readParameters(bytes.substr(2, i - 2)), static_cast<char>(byte))};
    }
    // A control byte cuts the sequence short: the bytes so far are noise, the byte itself a key.
    if (byte < 0x20 || byte > 0x7E || i >= longestSequence) return {i, std::nullopt};
  }
  return {};
}

// Decodes the sequence that starts with ESC O.
Decoded decodeSs3(std::string_view bytes) {
  int modifier = 0;
  for (size_t i = 2; i < bytes.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte >= '0' && byte <= '9' && i < 4) {
      modifier = modifier * 10 + (byte - '0');
      continue;
    }
    if (byte >= 0x40 && byte <= 0x7E) return {i + 1, ss3KeyWord(modifier, static_cast<char>(byte))};
    return {i, std::nullopt};
  }
  return {};
}

// Decodes Esc and whatever follows it at once.
Decoded decodeEscape(std::string_view bytes) {
  if (bytes.size() < 2) return {};
  uint8_t second = static_cast<uint8_t>(bytes[1]);
  if (second == '[') return decodeCsi(bytes);
  if (second == 'O') return decodeSs3(bytes);
  // Esc typed twice: the first is a key of its own.
  if (second == escape) return {1, KeyWord{27, 0}};
  if (second >= 0x80) {
    // Alt with a character outside ASCII: no PC key; take the whole character.
    Utf8Read read = readUtf8(bytes.substr(1));
    if (read.length == 0) return {};
    return {1 + read.length, std::nullopt};
  }
  return {2, altKeyWord(second)};
}

}  // namespace

KeyDecoder::KeyDecoder() : KeyDecoder(terminfoKeyStrings()) {}

KeyDecoder::KeyDecoder(std::vector<KeyString> extraStrings) : extra_(std::move(extraStrings)) {
  // Only strings that start with Esc need matching; a single byte is a character of its own.
  std::erase_if(extra_, [](const KeyString& s) {
    return s.bytes.size() < 2 || static_cast<uint8_t>(s.bytes[0]) != escape;
  });
  // Longest first, so that a string that is a prefix of another does not hide it.
  std::stable_sort(extra_.begin(), extra_.end(), [](const KeyString& a, const KeyString& b) {
    return a.bytes.size() > b.bytes.size();
  });
}

void KeyDecoder::feed(const uint8_t* bytes, size_t count) {
  buffer_.append(reinterpret_cast<const char*>(bytes), count);
  decode();
}

std::optional<KeyWord> KeyDecoder::next() {
  decode();
  if (ready_.empty()) return std::nullopt;
  KeyWord key = ready_.front();
  ready_.pop_front();
  return key;
}

bool KeyDecoder::waitingForMore() const {
  return !buffer_.empty();
}

void KeyDecoder::timeout() {
  decode();
  if (buffer_.empty()) return;
  // What is left is the start of a sequence that never finished. Esc alone is the Esc key;
  // Esc and a sequence introducer alone is Alt with that key; anything longer is noise.
  if (buffer_.size() == 1 && static_cast<uint8_t>(buffer_[0]) == escape) {
    ready_.push_back(KeyWord{27, 0});
  } else if (buffer_.size() == 2 && static_cast<uint8_t>(buffer_[0]) == escape) {
    if (std::optional<KeyWord> key = altKeyWord(static_cast<uint8_t>(buffer_[1]))) {
      ready_.push_back(*key);
    }
  }
  buffer_.clear();
}

void KeyDecoder::clear() {
  buffer_.clear();
  ready_.clear();
}

void KeyDecoder::decode() {
  while (!buffer_.empty()) {
    std::optional<KeyWord> key;
    size_t length = decodeOne(key);
    if (length == 0) return;
    buffer_.erase(0, length);
    if (key) ready_.push_back(*key);
  }
}

size_t KeyDecoder::decodeOne(std::optional<KeyWord>& key) const {
  std::string_view bytes = buffer_;
  uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (first == escape) {
    // The terminal's own key strings come first; a buffer that is still a prefix of one waits.
    bool prefixOfExtra = false;
    for (const KeyString& extra : extra_) {
      if (bytes.starts_with(extra.bytes)) {
        key = extra.key;
        return extra.bytes.size();
      }
      if (extra.bytes.starts_with(bytes)) prefixOfExtra = true;
    }
    Decoded decoded = decodeEscape(bytes);
    if (decoded.length == 0 || prefixOfExtra) return 0;
    key = decoded.key;
    return decoded.length;
  }
  if (first < 0x80) {
    key = characterKeyWord(first);
    return 1;
  }
  Utf8Read read = readUtf8(bytes);
  if (read.length == 0) return 0;
  if (read.character != 0xFFFD) key = characterKeyWord(read.character);
  return read.length;
}

std::vector<KeyString> KeyDecoder::terminfoKeyStrings() {
  std::vector<KeyString> strings;
#ifdef TW_HAVE_TINFO
  // The capabilities and the PC keys they stand for.
  struct Capability {
    const char* name;
    KeyWord key;
  };
  static const Capability capabilities[] = {
      {"kcuu1", {0, 72}},  {"kcud1", {0, 80}},  {"kcuf1", {0, 77}},  {"kcub1", {0, 75}},
      {"khome", {0, 71}},  {"kend", {0, 79}},   {"kpp", {0, 73}},    {"knp", {0, 81}},
      {"kich1", {0, 82}},  {"kdch1", {0, 83}},  {"kcbt", {0, 15}},   {"kb2", {0, 76}},
      {"kLFT5", {0, 115}}, {"kRIT5", {0, 116}}, {"kHOM5", {0, 119}}, {"kEND5", {0, 117}},
      {"kPRV5", {0, 132}}, {"kNXT5", {0, 118}},
  };
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return strings;
  int error = 0;
  if (setupterm(term, 1, &error) != 0) return strings;
  auto add = [&](const char* name, KeyWord key) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
    strings.push_back({value, key});
  };
  for (const Capability& capability : capabilities) add(capability.name, capability.key);
  // kf13 and beyond mean different keys to different entries (Shift+F1 in xterm's, Shift+F3
  // in rxvt's), so only the plain function keys are taken; the grammar reads the modified ones.
  for (int f = 0; f < 12; ++f) {
    std::string name = "kf" + std::to_string(f + 1);
    add(name.c_str(), KeyWord{0, namedKeys[keyF1 + f].plain});
  }
  del_curterm(cur_term);
#endif
  return strings;
}

}  // namespace tw
