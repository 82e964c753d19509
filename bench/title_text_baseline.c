/* The yardstick for the start-up figure: a C program that only prints the title screen's text
   at its places and colours on the terminal, then ends. */
#include <unistd.h>

int main(void) {
  static const char text[] =
      "\033[0m\033[2J\033[5;25H\033[92mTallywise - Version 1.0"
      "\033[6;21H\033[93m(C) 2026 Tallywise. All rights kept."
      "\033[9;22H\033[94m... a simple checkbook program ..."
      "\033[18;25H\033[97mPress any key to continue...";
  return write(1, text, sizeof text - 1) == (ssize_t)(sizeof text - 1) ? 0 : 1;
}
