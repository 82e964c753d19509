// The small command interpreter that stands in for the PC's own when no COMSPEC names another:
// "/C" followed by one command of IF [NOT] EXIST, DEL, ERASE, ECHO or REM. It reaches the disk
// only through the host's file service, so every host carries it out the same way, inside the
// program or as a program of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tw {

// Carries out the command line `arguments` (the words after the program name) on the drives of
// `files`. What the command prints, each line ended by CR LF, is appended to `output`. Gives 0
// when the command succeeded, else 1.
int runCommandLine(const std::vector<std::string>& arguments, FileService& files,
                   std::string& output);

}  // namespace tw
