#include "io/shell_command.h"

#include <cstdint>
#include <optional>

#include "platform/command_language.h"

namespace tw {

namespace {

constexpr std::string_view comspecName = "COMSPEC";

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

// The value of the first entry starting with exactly "COMSPEC="; nullopt when there is none.
std::optional<std::string> comspecSetting(const std::vector<std::string>& environment) {
  return environmentValue(environment, comspecName);
}

std::string interpreterPath(const std::vector<std::string>& environment) {
  return comspecSetting(environment).value_or(std::string(defaultInterpreterPath));
}

// Runs `command` through the interpreter and waits; raises 5 or 7 when it cannot be run. A stop
// request that came while it ran (the interpreter has been ended) ends the run from here.
void runShellCommand(std::string_view command, Platform& platform, Errors& errors, Screen& screen) {
  if (command.size() > longestCommand) errors.raiseError(ErrorNumber::illegalFunctionCall);
  // The interpreter gets the tail's characters as its arguments: "/C" and the command text.
  std::vector<std::string> arguments;
  if (!command.empty()) arguments = {"/C", std::string(command)};
  // Redirected, what the command prints goes where its output would have gone. On the screen
  // it lands on the cells the way the PC teletype writes them, so the console's output position
  // follows and later output continues below; a line feed starts its line at column 1, as a
  // terminal's output processing makes it for a host child. A stop request that comes meanwhile
  // is answered by the wait for the child, or by the program's next wait.
  auto deliver = [&](const uint8_t* bytes, size_t count) {
    if (!screen.outputIsConsole()) {
      platform.handles.writeOutput(bytes, count);
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      if (bytes[i] == 10) screen.teletype(13);
      screen.teletype(bytes[i]);
    }
  };
  std::optional<std::string> comspec = platform.process.environmentValue(comspecName);
  if (!comspec) {
    // No interpreter is named: its stand-in's language is carried out here, on the program's own
    // files. Nothing is handed over and nothing is drawn; what it prints (nothing, for the delete
    // command) lands as a child's output would.
    std::string printed;
    runCommandLine(arguments, platform.files, printed);
    if (!printed.empty()) deliver(reinterpret_cast<const uint8_t*>(printed.data()), printed.size());
    return;
  }

  // The host shows the child the cursor where the console last presented it.
  screen.present();
  ProcessService::Outcome outcome = platform.process.runChild(*comspec, arguments, deliver);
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
