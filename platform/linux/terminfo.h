// What the terminal's terminfo entry ($TERM) declares, read once from the compiled entry in the
// terminfo database (term(5)), without a terminal library to load at every start.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace tw {

struct TerminfoEntry {
  std::vector<KeyString> keyStrings;  // the keys' strings the entry declares
  bool backColourErase = false;       // `bce`: erasing and scrolling fill in the current colours
  std::string keypadTransmit;         // `smkx`: the mode in which the key strings hold
  std::string keypadLocal;            // `rmkx`: the mode the terminal had before
};

// A key capability read from an entry, and the PC key it stands for.
struct TerminfoKey {
  const char* name;   // the capability's name, as infocmp spells it
  int standardIndex;  // its place among the standard strings; -1 for a user-defined one (tic -x)
  ScanCode scan;
};

// The key capabilities, in the order their strings go into TerminfoEntry::keyStrings.
std::span<const TerminfoKey> terminfoKeys();

// Descriptions up to this size, the usual ones (Debian's largest are just under 4 KiB), are read
// on the stack, where they take the fewest fresh pages at each start; only a larger one takes
// memory from the heap.
inline constexpr size_t usualTerminfoSize = 4096;

// The entry that the compiled description `compiled` holds; nullopt when the bytes are not one,
// or describe a terminal that no screen program can use (hard copy, or generic).
std::optional<TerminfoEntry> parseTerminfo(std::string_view compiled);

// The directories searched for a description, in order: $TERMINFO, ~/.terminfo, the list in
// $TERMINFO_DIRS (an empty item is the system's own), then the system's. A null argument is an
// unset variable.
std::vector<std::string> terminfoDirectories(const char* terminfo, const char* home,
                                             const char* terminfoDirs);

// The entry for terminal `name` from the first of `directories` that describes it; empty when
// none does.
TerminfoEntry readTerminfo(std::string_view name, const std::vector<std::string>& directories);

// The entry for $TERM; empty when there is none.
const TerminfoEntry& terminfoEntry();

}  // namespace tw
