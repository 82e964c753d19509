#include "platform/linux/locale_keys.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <string>

namespace tw {

LocaleKeys::LocaleKeys() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return;
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  if (codeset == "UTF-8") return;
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
