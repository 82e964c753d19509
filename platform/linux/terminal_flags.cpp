// The terminfo flags the frame diff depends on.
#include "platform/linux/terminal_flags.h"

#include <cstdlib>

#ifdef TW_HAVE_TINFO
// Declared by hand: <term.h> defines macros such as `lines` and `columns` that break C++ code.
extern "C" {
struct term;
int setupterm(const char* term, int fildes, int* errret);
int tigetflag(const char* capname);
extern struct term* cur_term;
int del_curterm(struct term* oterm);
}
#endif

namespace tw {

bool terminalHasBackColourErase() {
#ifdef TW_HAVE_TINFO
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return false;
  int error = 0;
  if (setupterm(term, 1, &error) != 0) return false;
  // tigetflag gives 1 for a flag the entry has, 0 for one it lacks, -1 for an unknown name.
  bool has = tigetflag("bce") == 1;
  del_curterm(cur_term);
  return has;
#else
  return false;
#endif
}

}  // namespace tw
