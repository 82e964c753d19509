#include "platform/linux/linux_host.h"

#include <cstdio>

namespace tw {

namespace {

// What a run that needs a terminal and has none says before it ends.
constexpr const char* kNoTerminalMessage =
    "tallywise: no terminal (no /dev/tty, and stdin and stdout are not one terminal)\n";
}  // namespace

std::unique_ptr<Host> makeHost() {
  auto host = std::make_unique<LinuxHost>();
  if (host->terminalRefused()) {
    // Nothing was taken from the terminal, so there is nothing to put back.
    std::fputs(kNoTerminalMessage, stderr);
    return nullptr;
  }
  return host;
}

}  // namespace tw
