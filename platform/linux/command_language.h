// The small command interpreter that stands in for the PC's own when no COMSPEC names another:
// "/C" followed by one command of IF [NOT] EXIST, DEL, ERASE, ECHO or REM.
#pragma once

#include <string>
#include <vector>

namespace tw {

// Carries out the command line `arguments` (the words after the program name) with drive C: at
// host directory `root` (the current directory when empty). What the command prints, each line
// ended by CR LF, is appended to `output`. Gives 0 when the command succeeded, else 1.
int runCommandLine(const std::vector<std::string>& arguments, const std::string& root,
                   std::string& output);

}  // namespace tw
