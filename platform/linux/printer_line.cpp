#include "platform/linux/printer_line.h"

#include <unistd.h>

#include <cerrno>

namespace tw {

namespace {

// Sets the line's modes, again when a signal cuts the call short.
void applyModes(int fd, int when, const termios& modes) {
  while (tcsetattr(fd, when, &modes) != 0 && errno == EINTR) {
  }
}

}  // namespace

// Saves the line's modes and switches it to raw 8-bit output before the first byte.
std::optional<termios> makePrinterLineRaw(int fd) {
  if (!isatty(fd)) return std::nullopt;
  termios saved;
  if (tcgetattr(fd, &saved) != 0) return std::nullopt;
  termios raw = saved;
  cfmakeraw(&raw);
  // An XON/XOFF pair from a printer would otherwise stop the hard copy or be taken as data;
  // the speed and hardware handshake stay as the user set them.
  raw.c_iflag &= ~(IXON | IXOFF | IXANY);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  applyModes(fd, TCSANOW, raw);
  return saved;
}

// Restores the modes after the line has sent everything written under the raw ones.
void restorePrinterLine(int fd, const termios& modes) {
  applyModes(fd, TCSADRAIN, modes);
}

}  // namespace tw
