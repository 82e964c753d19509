#include "platform/linux/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace tw {

namespace {

// The whole of a file of the kernel's, read with no stream: a stream would bring the C++
// library's locales into the program, to be loaded and relocated at every start.
std::string wholeFile(const char* path) {
  std::string text;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

// The words of `line`, split at blanks.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> found;
  size_t at = 0;
  while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
    size_t end = line.find_first_of(" \t", at);
    found.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    at = end;
  }
  return found;
}

// The process that holds a whole-file lock on `directory`, as the kernel lists it; 0 when it
// cannot be told.
long lockHolder(const struct stat& directory) {
  std::string locks = wholeFile("/proc/locks");
  std::string_view rest = locks;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the number.
    std::vector<std::string_view> fields = words(line);
    size_t kind = fields.size() > 1 && fields[1] == "->" ? 2 : 1;
    if (fields.size() < kind + 5 || fields[kind] != "FLOCK") continue;
    std::string pid(fields[kind + 3]), file(fields[kind + 4]);
    char* pidEnd = nullptr;
    long holder = std::strtol(pid.c_str(), &pidEnd, 10);
    if (pidEnd == pid.c_str()) continue;
    unsigned major = 0, minor = 0;
    unsigned long long node = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &node) != 3) continue;
    if (makedev(major, minor) == directory.st_dev && node == directory.st_ino) return holder;
  }
  return 0;
}

// The start directory's name for a line on standard error, "." when it cannot be told.
std::string startDirectoryName() {
  char here[PATH_MAX];
  return getcwd(here, sizeof here) ? here : ".";
}

}  // namespace

DirectoryLock lockStartDirectory() {
  auto unguarded = [](int error) {
    return DirectoryLock{DirectoryLock::Outcome::unguarded,
                         startDirectoryName() + " cannot be locked (" + std::strerror(error) +
                             "); one run at a time in a directory is not guarded there"};
  };
  // The descriptor stays open until the process ends: the lock lasts as long as it does. It is
  // not passed on to child programs, so that none of them holds the directory after the end.
  // A lock needs the directory opened for reading, which a directory the user may only write
  // and enter (mode 333) refuses.
  int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return unguarded(errno);
  int locked;
  do locked = flock(directory, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked == 0) return {DirectoryLock::Outcome::locked, {}, directory};
  if (errno != EWOULDBLOCK) {
    int error = errno;
    close(directory);
    return unguarded(error);
  }

  struct stat info {};
  fstat(directory, &info);
  close(directory);
  long holder = lockHolder(info);
  std::string who = holder > 0 ? "process " + std::to_string(holder) : "its process not known";
  return {DirectoryLock::Outcome::busy, startDirectoryName() +
                                            " is in use by another Tallywise run (" + who +
                                            "); one run at a time in a directory"};
}

}  // namespace tw
