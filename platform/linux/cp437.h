// The code page 437 character set and Unicode.
#pragma once

namespace tw {

// The code page 437 byte that shows the character `c`, or -1 when code page 437 has none.
int unicodeToCp437(char32_t c);

}  // namespace tw
