#include "platform/linux/terminfo.h"

#include <cstdlib>
#include <string>

#ifdef TW_HAVE_TINFO
// Declared by hand: <term.h> defines macros such as `lines` and `columns` that break C++ code.
extern "C" {
struct term;
int setupterm(const char* term, int fildes, int* errret);
char* tigetstr(const char* capname);
int tigetflag(const char* capname);
extern struct term* cur_term;
int del_curterm(struct term* oterm);
}
#endif

namespace tw {
namespace {

TerminfoEntry readEntry() {
  TerminfoEntry entry;
#ifdef TW_HAVE_TINFO
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return entry;
  int error = 0;
  if (setupterm(term, 1, &error) != 0) return entry;
  auto text = [](const char* name) -> const char* {
    char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
  };
  // The capabilities and the PC keys they stand for.
  struct Capability {
    const char* name;
    ScanCode scan;
  };
  using enum ScanCode;
  static const Capability capabilities[] = {
      {"kcuu1", up},         {"kcud1", down},         {"kcuf1", right},    {"kcub1", left},
      {"khome", home},       {"kend", end},           {"kpp", pageUp},     {"knp", pageDown},
      {"kich1", insert},     {"kdch1", del},          {"kcbt", tab},       {"kb2", center},
      {"kLFT5", ctrlLeft},   {"kRIT5", ctrlRight},    {"kHOM5", ctrlHome}, {"kEND5", ctrlEnd},
      {"kPRV5", ctrlPageUp}, {"kNXT5", ctrlPageDown},
  };
  auto addKey = [&](const char* name, ScanCode scan) {
    if (const char* value = text(name)) entry.keyStrings.push_back({value, KeyWord{0, scan}});
  };
  for (const Capability& capability : capabilities) addKey(capability.name, capability.scan);
  // kf13 and beyond mean different keys to different entries (Shift+F1 in xterm's, Shift+F3
  // in rxvt's), so only the plain function keys are taken; the grammar reads the modified ones.
  for (int f = 0; f < 10; ++f) addKey(("kf" + std::to_string(f + 1)).c_str(), scanAfter(f1, f));
  addKey("kf11", f11);
  addKey("kf12", f12);
  // tigetflag gives 1 for a flag the entry has, 0 for one it lacks, -1 for an unknown name.
  entry.backColourErase = tigetflag("bce") == 1;
  if (const char* value = text("smkx")) entry.keypadTransmit = value;
  if (const char* value = text("rmkx")) entry.keypadLocal = value;
  del_curterm(cur_term);
#endif
  return entry;
}

}  // namespace

const TerminfoEntry& terminfoEntry() {
  static const TerminfoEntry entry = readEntry();
  return entry;
}

}  // namespace tw
