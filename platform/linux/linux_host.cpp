#include "platform/linux/linux_host.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/directory_lock.h"

namespace tw {

namespace {

// What a run that needs a terminal and has none says before it ends.
constexpr const char* kNoTerminalMessage =
    "tallywise: no terminal (no /dev/tty, and stdin and stdout are not one terminal)\n";
// Its exit status: the program never started.
constexpr int kNoTerminalStatus = 1;
// The exit status of a run refused because another run works in its directory.
constexpr int kDirectoryInUseStatus = 1;

}  // namespace

std::unique_ptr<Host> makeHost() {
  // A second run in the same directory says so and ends before it touches the terminal.
  if (std::optional<std::string> busy = lockStartDirectory()) {
    std::fputs(busy->c_str(), stderr);
    std::exit(kDirectoryInUseStatus);
  }
  auto host = std::make_unique<LinuxHost>();
  if (host->terminalRefused()) {
    // Nothing was taken from the terminal, so there is nothing to put back.
    std::fputs(kNoTerminalMessage, stderr);
    std::exit(kNoTerminalStatus);
  }
  return host;
}

}  // namespace tw
