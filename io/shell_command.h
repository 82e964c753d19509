// Running one command line through the command interpreter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "errors/errors.h"
#include "platform/platform.h"

namespace tw {

// The characters a command tail holds, as the system's tail has room for them; "/C " and the
// command text fill it.
inline constexpr size_t commandTailCapacity = 127;
// The longest command text the interpreter is handed.
inline constexpr size_t longestCommand = commandTailCapacity - 3;

// The command tail: length byte, "/C " and the text, and a carriage return not counted.
std::string commandTail(std::string_view command);
// The first "COMSPEC=" entry's value; nullopt when the environment has none.
std::optional<std::string> comspecSetting(const std::vector<std::string>& environment);
// The interpreter's path: the first "COMSPEC=" entry's value, else `defaultInterpreterPath`.
std::string interpreterPath(const std::vector<std::string>& environment);

// Runs `command` through the interpreter named by COMSPEC and waits; raises 5 or 7 when it
// cannot be run. A stop request that came while it ran ends the run from here. Without COMSPEC
// the command is carried out in the program, with no child.
void runShellCommand(std::string_view command, Platform& platform, Errors& errors, Screen& screen);

}  // namespace tw
