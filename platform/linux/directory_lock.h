// One run per directory: the start directory is locked for the whole life of the process, so
// that a second run in it cannot write, read back or delete the first run's work file.
#pragma once

#include <string>

namespace tw {

// What taking the start directory's lock came to.
struct DirectoryLock {
  enum class Outcome {
    locked,     // the lock is held until the process ends
    busy,       // another run holds it: this one must not start
    unguarded,  // the directory cannot be locked (no right to read it, say): the run goes on
  };
  Outcome outcome = Outcome::locked;
  std::string line;    // what to say on standard error for busy and unguarded, without the
                       // program's name before it or the line end after it
  int directory = -1;  // while locked, the descriptor that holds the lock: open on the start
                       // directory for the process's life, for the drive's files to use too
};

// Takes the start directory's lock, which the process then holds until it ends. Another run
// holding it is told by the directory and that run's process; a directory that cannot be locked
// by why, and that one run at a time is then not guarded there.
DirectoryLock lockStartDirectory();

}  // namespace tw
