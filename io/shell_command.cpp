#include "io/shell_command.h"

#include <cstdint>

namespace tw {

namespace {

constexpr size_t longestCommand = 124;
constexpr std::string_view comspecPrefix = "COMSPEC=";

}  // namespace

// The command tail: length byte, "/C " and the text, and a carriage return not counted.
std::string commandTail(std::string_view command) {
  std::string characters;
  if (!command.empty()) {
    characters = "/C ";
    characters += command;
  }
  std::string tail;
  tail += static_cast<char>(static_cast<uint8_t>(characters.size()));
  tail += characters;
  tail += '\r';
  return tail;
}

// The interpreter's path: the first entry starting with exactly "COMSPEC=", else "\COMMAND.COM".
std::string interpreterPath(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment)
    if (entry.compare(0, comspecPrefix.size(), comspecPrefix) == 0)
      return entry.substr(comspecPrefix.size());
  return "\\COMMAND.COM";
}

// Runs `command` through the interpreter and waits; raises 5 or 7 when it cannot be run. A stop
// request that came while it ran (the interpreter has been ended) ends the run from here.
void runShellCommand(std::string_view command, Platform& platform, Errors& errors, Screen& screen) {
  if (command.size() > longestCommand) errors.raiseError(ErrorNumber::illegalFunctionCall);
  // The interpreter gets the tail's characters as its arguments: "/C" and the command text.
  std::vector<std::string> arguments;
  if (!command.empty()) arguments = {"/C", std::string(command)};
  std::string path = interpreterPath(platform.process.environment());

  // The host shows the child the cursor where the console last presented it.
  screen.present();
  ProcessService::Outcome outcome =
      platform.process.runChild(path, arguments, [&](const uint8_t* bytes, size_t count) {
        // Redirected, the child's bytes go where its output would have gone. On the screen they
        // land on the cells the way the PC teletype writes them, so the console's output
        // position follows and later output continues below; a line feed starts its line at
        // column 1, as a terminal's output processing makes it for a host child.
        // A stop request that comes meanwhile is answered by the wait for the child.
        if (!screen.outputIsConsole()) {
          platform.handles.writeOutput(bytes, count);
          return;
        }
        for (size_t i = 0; i < count; ++i) {
          if (bytes[i] == 10) screen.teletype(13);
          screen.teletype(bytes[i]);
        }
      });
  screen.present();

  switch (outcome) {
    case ProcessService::Outcome::ran:
      return;
    case ProcessService::Outcome::stopRequested:
      errors.stopRun(RunEnd::terminate);
    case ProcessService::Outcome::breakRequested:
      errors.stopRun(RunEnd::breakStop);
    case ProcessService::Outcome::notEnoughMemory:
      errors.raiseError(ErrorNumber::outOfMemory);
    case ProcessService::Outcome::notStarted:
      errors.raiseError(ErrorNumber::illegalFunctionCall);
  }
}

}  // namespace tw
