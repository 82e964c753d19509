// One run per directory: the start directory is locked for the whole life of the process, so
// that a second run in it cannot write, read back or delete the first run's work file.
#pragma once

#include <optional>
#include <string>

namespace tw {

// Takes the start directory's lock, which the process then holds until it ends. Gives the line
// to say on standard error when another process holds it (which directory, which process);
// nullopt when the lock is taken, or when the directory cannot be locked at all (the run goes
// on as it would without one).
std::optional<std::string> lockStartDirectory();

}  // namespace tw
