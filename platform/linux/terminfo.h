// What the terminal's terminfo entry ($TERM) declares, read once through libtinfo when the
// program is built with it.
#pragma once

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace tw {

struct TerminfoEntry {
  std::vector<KeyString> keyStrings;  // the keys' strings the entry declares
  bool backColourErase = false;       // `bce`: erasing and scrolling fill in the current colours
  std::string keypadTransmit;         // `smkx`: the mode in which the key strings hold
  std::string keypadLocal;            // `rmkx`: the mode the terminal had before
};

// The entry for $TERM; empty when there is none.
const TerminfoEntry& terminfoEntry();

}  // namespace tw
