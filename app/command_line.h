// The command line: the options are answered before the program takes the terminal, and
// anything else on it is refused, since the checkbook takes no arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The exit status of a command line that the program refuses, as GNU programs give it.
inline constexpr int badUsageStatus = 2;

// The usage text that -h and --help print.
std::string helpText();

// What -V and --version print: the version, the copyright line and the licence in one line.
std::string versionText();

// The line said on standard error when the answer could not be written to standard output, as
// GNU programs say it; `error` is the errno of the failure, 0 when none is known.
std::string writeErrorLine(int error);

// Where the answer to a command line goes.
enum class AnswerStream { standardOutput, standardError };

// The answer to a command line that does not start the program.
struct CommandLineAnswer {
  std::string text;     // what is printed
  AnswerStream stream;  // where it is printed
  int status;           // the exit status
  bool operator==(const CommandLineAnswer&) const = default;
};

// The answer to `arguments` (the program's name left out), or nothing when the program should
// simply run.
std::optional<CommandLineAnswer> commandLineAnswer(const std::vector<std::string_view>& arguments);

// Prints the answer to the command line and gives the exit status, or gives nothing when the
// program should run.
std::optional<int> answerCommandLine(int argc, char** argv);

}  // namespace tw
