#include "platform/linux/end_notes.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tw {

namespace {

// The lines kept so far, in order.
std::vector<std::string>& keptLines() {
  static std::vector<std::string> lines;
  return lines;
}

// Run at exit: every way the program ends normally puts the terminal back before the process
// exits, so the lines land in the user's own terminal modes, after the last screen.
void writeKeptLines() {
  for (std::string& line : keptLines()) {
    line += '\n';
    size_t written = 0;
    while (written < line.size()) {
      ssize_t part = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
      if (part < 0 && errno == EINTR) continue;
      if (part <= 0) return;
      written += static_cast<size_t>(part);
    }
  }
}

}  // namespace

void keepForTheEnd(std::string line) {
  std::vector<std::string>& lines = keptLines();
  // Registered after the list exists, so that at exit it runs before the list is destroyed.
  static bool registered = false;
  if (!registered) registered = std::atexit(writeKeptLines) == 0;
  lines.push_back(std::move(line));
}

}  // namespace tw
