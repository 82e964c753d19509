#include "platform/linux/locale_keys.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tw {

namespace {

constexpr char kUtf8[] = "UTF-8";

// The locale's name the C library takes for characters: the first of these that is set and
// not empty.
std::string localeName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// Whether a locale's name says UTF-8 itself ("en_US.UTF-8", "C.utf8"): such a locale writes
// UTF-8 whether or not it is installed, so that nothing need be loaded to know it.
bool nameSaysUtf8(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

}  // namespace

std::optional<std::string> localeCharacterSet() {
  if (nameSaysUtf8(localeName())) return kUtf8;
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return std::nullopt;
  // Read as the thread's locale: in a program linked with the C library whole, a category's
  // data is loaded only where the program reads it through the current locale, and the
  // character set asked of the locale object alone would be the C locale's.
  locale_t previous = uselocale(locale);
  std::string codeset = nl_langinfo(CODESET);
  uselocale(previous);
  freelocale(locale);
  return codeset;
}

const std::optional<std::string>& userCharacterSet() {
  static const std::optional<std::string> characterSet = localeCharacterSet();
  return characterSet;
}

LocaleKeys::LocaleKeys() {
  const std::optional<std::string>& characterSet = userCharacterSet();
  if (!characterSet || *characterSet == kUtf8) return;
  const std::string& codeset = *characterSet;
  iconv_t convert = iconv_open("UTF-32LE", codeset.c_str());
  if (convert == reinterpret_cast<iconv_t>(-1)) return;
  active_ = true;
  for (int byte = 128; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[8] = {};
    char* inPointer = &in;
    size_t inLeft = 1;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(convert, nullptr, nullptr, nullptr, nullptr);
    if (iconv(convert, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) ||
        sizeof out - outLeft != 4)
      continue;
    characters_[byte - 128] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                                    (static_cast<uint32_t>(out[3]) << 24));
  }
  iconv_close(convert);
}

std::optional<char32_t> LocaleKeys::character(uint8_t byte) const {
  if (byte < 128) return byte;
  char32_t character = characters_[byte - 128];
  if (character == 0) return std::nullopt;
  return character;
}

}  // namespace tw
