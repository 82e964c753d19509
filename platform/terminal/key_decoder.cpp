// The terminal's key bytes to PC key words. The grammar of xterm-compatible terminals is read
// directly (CSI and SS3 with modifier parameters, CSI u); whole key strings that the grammar does
// not cover stand in a table, and the key strings of the terminal's own entry are matched first,
// so that a terminal with unusual strings works too. Every mapping is a table; the code only walks
// the grammar.
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "platform/terminal/cp437.h"

namespace tw {
namespace {

using enum ScanCode;

constexpr uint8_t escapeByte = 0x1b;
// A sequence longer than this without its final byte is noise, not a key.
constexpr size_t longestSequence = 256;

// The scan codes of one key without a character, by the modifier held with it.
struct NamedKey {
  ScanCode plain, shift, ctrl, alt;
};

// Keys that exist in the PC keyboard's table or that a terminal can send. Scan codes the
// console has no use for (Ctrl+Up and the like) are still the PC's own, so the console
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

// The four scan codes of F1..F10: plain, Shift, Ctrl and Alt runs of ten each.
constexpr NamedKey functionKey(int n) {
  return {scanAfter(ScanCode::f1, n - 1), scanAfter(ScanCode::shiftF1, n - 1),
          scanAfter(ScanCode::ctrlF1, n - 1), scanAfter(ScanCode::altF1, n - 1)};
}

constexpr std::array<NamedKey, namedKeyCount> namedKeys = {{
    {up, up, ctrlUp, altUp},
    {down, down, ctrlDown, altDown},
    {right, right, ctrlRight, altRight},
    {left, left, ctrlLeft, altLeft},
    {home, home, ctrlHome, altHome},
    {end, end, ctrlEnd, altEnd},
    {pageUp, pageUp, ctrlPageUp, altPageUp},
    {pageDown, pageDown, ctrlPageDown, altPageDown},
    {insert, insert, ctrlInsert, altInsert},
    {del, del, ctrlDelete, altDelete},
    {center, center, ctrlCenter, none},
    {tab, tab, none, none},  // Shift+Tab
    functionKey(1),
    functionKey(2),
    functionKey(3),
    functionKey(4),
    functionKey(5),
    functionKey(6),
    functionKey(7),
    functionKey(8),
    functionKey(9),
    functionKey(10),
    {f11, shiftF11, ctrlF11, altF11},
    {f12, shiftF12, ctrlF12, altF12},
}};

// Whole key strings that the grammar below does not read, one row a string (the Linux console's
// F1..F5 and its keypad 5, say). One more terminal's odd key is one more row.
const KeyString keyStrings[] = {
    {"\x1b[[A", {0, f1}}, {"\x1b[[B", {0, f2}}, {"\x1b[[C", {0, f3}},
    {"\x1b[[D", {0, f4}}, {"\x1b[[E", {0, f5}}, {"\x1b[G", {0, center}},
};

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

// The keypad in application mode sends SS3 and a letter for its keys. Its Enter and operator
// keys give their characters.
struct KeypadKey {
  char final;
  char character;
};
constexpr KeypadKey keypadKeys[] = {
    {'M', 13}, {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'o', '/'},
};
// Its digit keys and its point send these only with Num Lock off (rxvt-unicode, mlterm; with Num
// Lock on they send the digits and the point themselves), so they are the keys their caps name
// below the digits: 7 is Home, 1 End, 0 Ins, the point Del.
struct KeypadCursorKey {
  char final;
  NamedKeyIndex key;
};
constexpr KeypadCursorKey keypadCursorKeys[] = {
    {'p', keyInsert}, {'q', keyEnd},    {'r', keyDown},   {'s', keyPageDown},
    {'t', keyLeft},   {'u', keyBegin},  {'v', keyRight},  {'w', keyHome},
    {'x', keyUp},     {'y', keyPageUp}, {'n', keyDelete},
};

// Scan codes of the character keys, which Alt turns into key words without a character.
struct AltKey {
  char character;
  ScanCode scan;
};
constexpr AltKey altKeys[] = {
    {'q', q},
    {'w', w},
    {'e', e},
    {'r', r},
    {'t', t},
    {'y', y},
    {'u', u},
    {'i', i},
    {'o', o},
    {'p', p},
    {'a', a},
    {'s', s},
    {'d', d},
    {'f', f},
    {'g', g},
    {'h', h},
    {'j', j},
    {'k', k},
    {'l', l},
    {'z', z},
    {'x', x},
    {'c', c},
    {'v', v},
    {'b', b},
    {'n', n},
    {'m', m},
    {'1', alt1},
    {'2', scanAfter(alt1, 1)},
    {'3', scanAfter(alt1, 2)},
    {'4', scanAfter(alt1, 3)},
    {'5', scanAfter(alt1, 4)},
    {'6', scanAfter(alt1, 5)},
    {'7', scanAfter(alt1, 6)},
    {'8', scanAfter(alt1, 7)},
    {'9', scanAfter(alt1, 8)},
    {'0', scanAfter(alt1, 9)},
    {'-', scanAfter(alt1, 10)},
    {'=', altEquals},
    // Enhanced-keyboard codes outside the console's table; it ignores them.
    {27, escape},
    {127, backspace},
    {8, backspace},
    {13, enter},
    {9, altTab},
    {'[', leftBracket},
    {']', rightBracket},
    {';', semicolon},
    {'\'', apostrophe},
    {'`', graveAccent},
    {'\\', backslash},
    {',', comma},
    {'.', period},
    {'/', slash},
};

// Characters that Ctrl turns into a control code or a key word (the letters are computed).
struct CtrlKey {
  char character;
  KeyWord key;
};
constexpr CtrlKey ctrlKeys[] = {
    {'@', {0, two}},   {'2', {0, two}},    {' ', {0, two}},   {'[', {27, none}}, {'\\', {28, none}},
    {']', {29, none}}, {'6', {30, none}},  {'^', {30, none}}, {'-', {31, none}}, {'_', {31, none}},
    {13, {10, none}},  {127, {127, none}}, {8, {127, none}},  {9, {0, ctrlTab}},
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
  ScanCode scan = (bits & modAlt)     ? key.alt
                  : (bits & modCtrl)  ? key.ctrl
                  : (bits & modShift) ? key.shift
                                      : key.plain;
  if (scan == none) return std::nullopt;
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
  if (character == ' ') return KeyWord{' ', none};
  return std::nullopt;
}

// The key word of a Unicode character as typed, without modifiers.
std::optional<KeyWord> characterKeyWord(char32_t character) {
  if (character == 127) return KeyWord{8, none};
  if (character == 0) return KeyWord{0, two};
  if (character < 128) return KeyWord{static_cast<uint8_t>(character), none};
  int code = unicodeToCp437(character);
  if (code <= 0 || code > 255) return std::nullopt;
  return KeyWord{static_cast<uint8_t>(code), none};
}

// The key word of a character key reported with modifier bits (CSI u, modifyOtherKeys).
std::optional<KeyWord> modifiedCharacterKeyWord(char32_t character, char32_t shifted, int bits) {
  if (bits < 0) return std::nullopt;
  if ((bits & modAlt) && (bits & modCtrl)) return std::nullopt;
  if (bits & modAlt) return altKeyWord(character);
  if (bits & modCtrl) {
    char32_t lower = (character >= 'A' && character <= 'Z') ? character + 32 : character;
    if (lower >= 'a' && lower <= 'z') return KeyWord{static_cast<uint8_t>(lower & 0x1f), none};
    for (const CtrlKey& key : ctrlKeys) {
      if (static_cast<char32_t>(static_cast<unsigned char>(key.character)) == character) {
        return key.key;
      }
    }
    return std::nullopt;
  }
  if (bits & modShift) {
    if (character == 9) return KeyWord{0, tab};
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
  for (const KeypadCursorKey& key : keypadCursorKeys) {
    if (key.final == final) return namedKeyWord(key.key, bits);
  }
  for (const KeypadKey& key : keypadKeys) {
    if (key.final == final)
      return bits == 0 ? std::optional<KeyWord>(KeyWord{static_cast<uint8_t>(key.character), none})
                       : std::nullopt;
  }
  return std::nullopt;
}

// What decoding the front of the buffer found.
struct Decoded {
  size_t length = 0;           // bytes taken; 0 while the sequence is incomplete
  std::optional<KeyWord> key;  // the key, or nothing for bytes that give no key
};

// Decodes the sequence that starts with ESC [.
Decoded decodeCsi(std::string_view bytes) {
  if (bytes.size() < 3) return {};
  // The Linux console's ESC [ [ and a letter: the letters it uses stand in the key strings.
  if (bytes[2] == '[') return {bytes.size() < 4 ? size_t{0} : size_t{4}, std::nullopt};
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
  if (second == escapeByte) return {1, KeyWord{27, none}};
  if (second >= 0x80) {
    // Alt with a character outside ASCII: no PC key; take the whole character.
    Utf8Read read = readUtf8(bytes.substr(1));
    if (read.length == 0) return {};
    return {1 + read.length, std::nullopt};
  }
  return {2, altKeyWord(second)};
}

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeyString> terminalStrings, TerminalAnswers* answers)
    : extra_(std::move(terminalStrings)), answers_(answers) {
  extra_.insert(extra_.end(), std::begin(keyStrings), std::end(keyStrings));
  // Only strings that start with Esc need matching; a single byte is a character of its own.
  std::erase_if(extra_, [](const KeyString& s) {
    return s.bytes.size() < 2 || static_cast<uint8_t>(s.bytes[0]) != escapeByte;
  });
  // Longest first, so that a string that is a prefix of another does not hide it.
  std::stable_sort(extra_.begin(), extra_.end(), [](const KeyString& a, const KeyString& b) {
    return a.bytes.size() > b.bytes.size();
  });
}

void KeyDecoder::feed(const uint8_t* bytes, size_t count) {
  // With nothing held back, an ASCII byte other than Esc is a key of its own, as decodeOne
  // decodes it: a typed key goes by without the buffer.
  size_t plain = 0;
  if (buffer_.empty()) {
    for (; plain < count && bytes[plain] < 0x80 && bytes[plain] != escapeByte; ++plain)
      ready_.push_back(*characterKeyWord(bytes[plain]));
  }
  if (plain == count) return;
  buffer_.append(reinterpret_cast<const char*>(bytes + plain), count - plain);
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
  // What waited only because a longer key string could have followed is complete now.
  decode(/*final=*/true);
  if (buffer_.empty()) return;
  // What is left is the start of a sequence that never finished. Esc alone is the Esc key;
  // Esc and a sequence introducer alone is Alt with that key; anything longer is noise.
  if (buffer_.size() == 1 && static_cast<uint8_t>(buffer_[0]) == escapeByte) {
    ready_.push_back(KeyWord{27, none});
  } else if (buffer_.size() == 2 && static_cast<uint8_t>(buffer_[0]) == escapeByte) {
    if (std::optional<KeyWord> key = altKeyWord(static_cast<uint8_t>(buffer_[1]))) {
      ready_.push_back(*key);
    }
  }
  buffer_.clear();
}

bool KeyDecoder::holdingAnswer() const {
  // Esc alone may be the Esc key: only a longer start waits as an answer does.
  return answers_ != nullptr && buffer_.size() > 1 && answers_->look(buffer_).partial;
}

void KeyDecoder::clear() {
  ready_.clear();
  if (answers_ != nullptr && answers_->look(buffer_).partial) return;
  buffer_.clear();
}

void KeyDecoder::decode(bool final) {
  // The keys are read at a moving offset and what they took is cut off once at the end, so a
  // long paste costs its length, not its length for every key.
  size_t taken = 0;
  while (taken < buffer_.size()) {
    std::optional<KeyWord> key;
    size_t length = decodeOne(std::string_view(buffer_).substr(taken), key, final);
    if (length == 0) break;
    taken += length;
    if (key) ready_.push_back(*key);
  }
  buffer_.erase(0, taken);
}

size_t KeyDecoder::decodeOne(std::string_view bytes, std::optional<KeyWord>& key,
                             bool final) const {
  uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (first == escapeByte && answers_ != nullptr) {
    // An answer of the terminal's is taken out and gives no key; the start of one owed waits
    // for its rest, and after the timeout is read as keys.
    if (size_t length = answers_->take(bytes)) return length;
    if (!final && answers_->look(bytes).partial) return 0;
  }
  if (first == escapeByte) {
    // Whole key strings come before the grammar; a buffer that is still a prefix of one waits,
    // also when a shorter string is complete already: the longer one may yet arrive, and the
    // bytes must mean the same however the reads split them. After the timeout nothing more
    // comes, and the complete string stands.
    bool prefixOfExtra = false;
    for (const KeyString& extra : extra_) {
      if (bytes.starts_with(extra.bytes)) {
        if (prefixOfExtra && !final) return 0;
        key = extra.key;
        return extra.bytes.size();
      }
      if (extra.bytes.starts_with(bytes)) prefixOfExtra = true;
    }
    Decoded decoded = decodeEscape(bytes);
    if (decoded.length == 0 || (prefixOfExtra && !final)) return 0;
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

}  // namespace tw
