#include "platform/linux/linux_host.h"

#include <cstdio>
#include <cstdlib>

namespace tw {

namespace {

// What a run that needs a terminal and has none says before it ends.
constexpr const char* kNoTerminalMessage =
    "tallywise: no terminal (no /dev/tty, and stdin and stdout are not one terminal)\n";
// Its exit status: the program never started.
constexpr int kNoTerminalStatus = 1;

}  // namespace

std::unique_ptr<Host> makeHost() {
  auto host = std::make_unique<LinuxHost>();
  if (host->terminalRefused()) {
    // Nothing was taken from the terminal, so there is nothing to put back.
    std::fputs(kNoTerminalMessage, stderr);
    std::exit(kNoTerminalStatus);
  }
  return host;
}

}  // namespace tw
