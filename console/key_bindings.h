// The line editor's keys, one row per action: the keys' names and what they do, in the words
// the usage, the README and the manual page give, and the key words that reach the action. The
// editor builds its dispatch from these rows, so a binding is changed in one place.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace tw {

// What one key does in the line editor.
enum class EditKey : uint8_t {
  ordinary,         // a character for the line
  enter,            // accept the line
  eraseLine,        // erase the whole line
  eraseToEnd,       // erase from the cursor to the end
  home,             // cursor to the start
  end,              // cursor to the end
  left,             // one place left
  right,            // one place right, a blank at the end
  wordLeft,         // to the start of the word before
  wordRight,        // to the start of the next word
  breakKey,         // the break stop
  nothing,          // no action, but insert mode goes off
  backspace,        // delete left of the cursor
  deleteChar,       // delete under the cursor
  tab,              // blanks to the next multiple of 8
  toggleInsert,     // insert mode on and off
  functionKeyLine,  // row 25's function-key line on and off
  beep,             // keys without a function
  ignored,          // changes nothing at all
};

// A run of scan codes, first to last; the default run is empty.
struct ScanRange {
  ScanCode first = ScanCode{255};
  ScanCode last = ScanCode::none;
};

// The run of one scan code.
constexpr ScanRange only(ScanCode scan) {
  return {scan, scan};
}

// One action of the editor and the keys that reach it.
struct KeyBinding {
  std::string_view keys;        // the keys' names, as the documentation lists them
  std::string_view does;        // what they do, as the documentation says it
  EditKey action;               // what the editor does
  bool endsInsertMode;          // insert mode is off afterwards (the movement and erasing keys)
  std::string_view characters;  // the control characters (1..31) that are this key
  std::array<ScanRange, 16> scans = {};  // keys without a character (scan codes) that are it
};

// Every key the editor gives a meaning; a control character not named here is typed into the
// line, and a key without a character not named here is ignored.
inline constexpr KeyBinding keyBindings[] = {
    {"Enter, Ctrl+M", "accept the line", EditKey::enter, true, "\r"},
    {"Esc, Ctrl+U", "erase the line", EditKey::eraseLine, true, "\x1b\x15"},
    {"Backspace, Ctrl+H", "delete left of the cursor (at the start, the character under it)",
     EditKey::backspace, false, "\b"},
    {"Del", "delete under the cursor", EditKey::deleteChar, false, "", {only(ScanCode::del)}},
    {"Left, Ctrl+]", "move one place left", EditKey::left, true, "\x1d", {only(ScanCode::left)}},
    {"Right, Ctrl+\\",
     "move one place right (at the end of the line, add a blank)",
     EditKey::right,
     true,
     "\x1c",
     {only(ScanCode::right)}},
    {"Ctrl+Left, Ctrl+B", "word left", EditKey::wordLeft, true, "\x02", {only(ScanCode::ctrlLeft)}},
    {"Ctrl+Right, Ctrl+F",
     "word right",
     EditKey::wordRight,
     true,
     "\x06",
     {only(ScanCode::ctrlRight)}},
    {"Home, Ctrl+K", "start of the line", EditKey::home, true, "\x0b", {only(ScanCode::home)}},
    {"End, Ctrl+N", "end of the line", EditKey::end, true, "\x0e", {only(ScanCode::end)}},
    {"Ctrl+End, Ctrl+E",
     "erase to the end",
     EditKey::eraseToEnd,
     true,
     "\x05",
     {only(ScanCode::ctrlEnd)}},
    {"Ins, Ctrl+R",
     "insert mode on and off (block cursor while on)",
     EditKey::toggleInsert,
     false,
     "\x12",
     {only(ScanCode::insert)}},
    {"Tab, Ctrl+I", "blanks to the next multiple of 8", EditKey::tab, false, "\t"},
    {"Ctrl+T", "the function-key line on row 25 on and off", EditKey::functionKeyLine, false,
     "\x14"},
    // A key word of 0 is Ctrl+Break on some PCs.
    {"Ctrl+C",
     "break: \"*Break*\" and the end of the program",
     EditKey::breakKey,
     true,
     "\x03",
     {only(ScanCode::none)}},
    {"Ctrl+J (a line feed)", "nothing; insert mode goes off", EditKey::nothing, true, "\n"},
    {"Up, Down, PgUp, PgDn, Ctrl+Home, Ctrl+PgUp, Ctrl+PgDn, Shift+Tab, Ctrl+PrtSc, Ctrl+2, "
     "Ctrl+6, Ctrl+-, Ctrl+G, Ctrl+L, Alt with a letter, a digit, - or =, Shift, Ctrl or Alt "
     "with F1 to F12",
     "beep",
     EditKey::beep,
     false,
     "\x07\x0c\x1e\x1f",
     {only(ScanCode::up), only(ScanCode::down), only(ScanCode::pageUp), only(ScanCode::pageDown),
      only(ScanCode::ctrlHome), only(ScanCode::ctrlPageUp), only(ScanCode::ctrlPageDown),
      only(ScanCode::tab), only(ScanCode::ctrlPrintScreen), only(ScanCode::two),
      ScanRange{ScanCode::q, ScanCode::p}, ScanRange{ScanCode::a, ScanCode::l},
      ScanRange{ScanCode::z, ScanCode::m}, ScanRange{ScanCode::alt1, ScanCode::altEquals},
      ScanRange{ScanCode::shiftF1, ScanCode::altF10},
      ScanRange{ScanCode::shiftF11, ScanCode::altF12}}},
    {"F1 to F12",
     "nothing (no text is attached to them)",
     EditKey::ignored,
     false,
     "",
     {ScanRange{ScanCode::f1, ScanCode::f10}, ScanRange{ScanCode::f11, ScanCode::f12}}},
};

}  // namespace tw
