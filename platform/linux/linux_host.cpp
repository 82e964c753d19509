#include "platform/linux/linux_host.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/linux/directory_lock.h"

namespace tw {

namespace {

// What a run that needs a terminal and has none says before it ends.
constexpr const char* kNoTerminalMessage =
    "tallywise: no terminal (no /dev/tty, and stdin and stdout are not one terminal)\n";

}  // namespace

std::unique_ptr<Host> makeHost() {
  // A second run in the same directory says so and ends before it touches the terminal.
  DirectoryLock lock = lockStartDirectory();
  if (lock.outcome == DirectoryLock::Outcome::busy) {
    std::fputs(("tallywise: " + lock.line + "\n").c_str(), stderr);
    return nullptr;
  }
  auto host = std::make_unique<LinuxHost>(lock.directory);
  if (host->terminalRefused()) {
    // Nothing was taken from the terminal, so there is nothing to put back.
    std::fputs(kNoTerminalMessage, stderr);
    return nullptr;
  }
  // A run in a directory that cannot be locked goes on, and says so once the terminal is back.
  if (lock.outcome == DirectoryLock::Outcome::unguarded) host->tellAtEnd(std::move(lock.line));
  return host;
}

LinuxHost::~LinuxHost() {
  // What standard output still holds goes first; the lines kept for standard error come once
  // the terminal is as it was found, so that they stand below the last screen, and once every
  // printer is closed, so that a failed spooler's line is among them.
  handles_.flushOutput();
  terminal_.restore();
  files_.closePrinters();
  control_.writeEndNotices();
}

int LinuxHost::endStatus(int status) {
  handles_.flushOutput();
  return control_.failed() && status == 0 ? 1 : status;
}

}  // namespace tw
