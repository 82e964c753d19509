// What the terminal's terminfo entry ($TERM) declares, read through libtinfo when the program is
// built with it.
#pragma once

#include <vector>

#include "platform/terminal/key_decoder.h"

namespace tw {

// The key strings of the terminfo entry for $TERM, empty when there is none.
std::vector<KeyString> terminfoKeyStrings();

}  // namespace tw
