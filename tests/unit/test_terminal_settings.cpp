// The settings the program changes in the user's terminal, and how each is given back.
#include <gtest/gtest.h>

#include "platform/terminal/terminal_settings.h"

namespace tw {
namespace {

TEST(CursorColour, ChangesOnlyWhereTheCursorWouldBeLostAndCanBeGivenBack) {
  struct Case {
    const char* term;
    const char* colourFgBg;
    const char* back;  // nullptr: the cursor's colour is left alone
  };
  const Case cases[] = {
      {"rxvt-unicode-256color", "0;default;15", "\x1b]12;0\x07"},  // urxvt's own light theme
      {"rxvt-unicode", "12;0", "\x1b]12;12\x07"},
      {"rxvt-unicode-256color", "default;default;0", nullptr},  // a foreground of no palette
      {"rxvt-unicode-256color", "", nullptr},
      {"rxvt-unicode-256color", "16;0", nullptr},
      {"rxvt-unicode-256color", "0", nullptr},
      {"xterm-256color", "0;15", nullptr},  // resets its own colours; draws the cursor visibly
      {"st-256color", "0;15", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " COLORFGBG=" + c.colourFgBg);
    std::optional<CursorColour> colour = cursorColourFor(c.term, c.colourFgBg);
    if (c.back == nullptr) {
      EXPECT_FALSE(colour.has_value());
      continue;
    }
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(colour->set, "\x1b]12;7\x07");
    EXPECT_EQ(colour->back, c.back);
  }
}

}  // namespace
}  // namespace tw
