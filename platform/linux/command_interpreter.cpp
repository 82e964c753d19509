// tallywise-command: the command interpreter that Tallywise runs when no COMSPEC names another.
// It carries out "/C" and one command in the current directory, which is drive C:.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/command_language.h"
#include "platform/linux/linux_files.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string output;
  tw::LinuxFiles files;
  int status = tw::runCommandLine(arguments, files, output);
  size_t written = 0;
  while (written < output.size()) {
    ssize_t part = write(1, output.data() + written, output.size() - written);
    if (part <= 0) break;
    written += static_cast<size_t>(part);
  }
  return status;
}
