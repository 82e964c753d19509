// Typed bytes in a single-byte locale: what each byte from 128 to 255 is in the locale's
// character set, so that the keyboard can hand on the PC's code for it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tw {

// The character set of the user's locale for characters (LC_CTYPE) as the C library names it
// ("UTF-8", "ISO-8859-1", ...), from $LC_ALL, $LC_CTYPE or $LANG as they are now; nullopt when
// that locale cannot be read.
std::optional<std::string> localeCharacterSet();

// The same, read once for the whole run: the terminal and the keyboard both ask.
const std::optional<std::string>& userCharacterSet();

class LocaleKeys {
 public:
  // Reads the user's locale; in a UTF-8 locale (or one that cannot be read) nothing is translated.
  LocaleKeys();

  // Whether bytes 128..255 are characters of a single-byte character set to translate.
  bool active() const { return active_; }
  // The Unicode character of a byte 128..255 of the locale's character set; nullopt when the
  // character set has none for it.
  std::optional<char32_t> character(uint8_t byte) const;

 private:
  bool active_ = false;                     // a single-byte locale
  std::array<char32_t, 128> characters_{};  // bytes 128..255; 0 for a byte without a character
};

}  // namespace tw
