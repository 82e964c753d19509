// The command line: --help and --version are answered before the program takes the terminal;
// every other argument is ignored, as the checkbook has never read its command tail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The usage text that --help prints.
std::string helpText();

// The one line that --version prints.
std::string versionText();

// The text that answers `arguments` (the program's name left out), or nothing when the
// program should simply run.
std::optional<std::string> commandLineAnswer(const std::vector<std::string_view>& arguments);

// Prints the answer to the command line on standard output and gives the exit status, or
// gives nothing when the program should run.
std::optional<int> answerCommandLine(int argc, char** argv);

}  // namespace tw
