#include "platform/linux/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tw {

namespace {

// The process that holds a whole-file lock on `directory`, as the kernel lists it; 0 when it
// cannot be told.
long lockHolder(const struct stat& directory) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the number.
    std::istringstream fields(line);
    std::string number, kind, advice, mode, file;
    long pid = 0;
    fields >> number >> kind;
    if (kind == "->") fields >> kind;
    if (!(fields >> advice >> mode >> pid >> file) || kind != "FLOCK") continue;
    unsigned major = 0, minor = 0;
    unsigned long long node = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &node) != 3) continue;
    if (makedev(major, minor) == directory.st_dev && node == directory.st_ino) return pid;
  }
  return 0;
}

}  // namespace

std::optional<std::string> lockStartDirectory() {
  // The descriptor stays open until the process ends: the lock lasts as long as it does. It is
  // not passed on to child programs, so that none of them holds the directory after the end.
  int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return std::nullopt;
  int locked;
  do locked = flock(directory, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked == 0 || errno != EWOULDBLOCK) return std::nullopt;

  struct stat info {};
  fstat(directory, &info);
  close(directory);
  char here[PATH_MAX];
  std::string name = getcwd(here, sizeof here) ? here : ".";
  long holder = lockHolder(info);
  std::string who = holder > 0 ? "process " + std::to_string(holder) : "its process not known";
  return "tallywise: " + name + " is in use by another Tallywise run (" + who +
         "); one run at a time in a directory\n";
}

}  // namespace tw
