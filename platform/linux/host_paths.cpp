#include "platform/linux/host_paths.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_names.h"

namespace tw {

std::optional<std::string> hostPath(const std::string& root, std::string_view canonicalPath) {
  if (canonicalPath.size() < 2 || canonicalPath[1] != ':' || upperAscii(canonicalPath[0]) != 'C')
    return std::nullopt;
  std::string path = root.empty() ? std::string(".") : root;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string_view rest = canonicalPath.substr(2);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view component = rest.substr(start, end - start);
    if (!component.empty() && component != "." && component != "..") {
      if (path.back() != '/') path += '/';
      path += component;
    }
    start = end + 1;
  }
  return path;
}

bool reachableByDosName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

namespace {

// Opens `below` (a relative host path) from directory `top` one component at a time, as the
// kernel does below: each directory on the way is opened without following a link, and the
// last component is opened with `flags` and without following one either. A path made by
// hostPath holds no ".."; one would lead up, out of the directory, so it is refused.
int openWalkingDown(int top, const std::string& below, int flags, unsigned mode) {
  int directory = top;
  size_t start = 0;
  for (;;) {
    size_t slash = below.find('/', start);
    std::string component = below.substr(start, slash == std::string::npos ? slash : slash - start);
    bool last = slash == std::string::npos;
    int fd;
    if (component == "..") {
      errno = EXDEV;
      fd = -1;
    } else {
      int how = last ? flags : O_PATH | O_DIRECTORY;
      do fd = ::openat(directory, component.c_str(), how | O_NOFOLLOW | O_CLOEXEC, last ? mode : 0);
      while (fd < 0 && errno == EINTR);
      // A link where a directory is wanted is refused as the kernel's walk refuses it, not as
      // a missing directory.
      struct stat info;
      if (fd < 0 && errno == ENOTDIR &&
          fstatat(directory, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode))
        errno = ELOOP;
    }
    int error = errno;
    if (directory != top) ::close(directory);
    errno = error;
    if (fd < 0 || last) return fd;
    directory = fd;
    start = slash + 1;
  }
}

}  // namespace

// The kernel keeps the walk below the root and follows no link on the way: a link, even one
// that stays inside, is refused with ELOOP, and a way out of the root with EXDEV. Where openat2
// is refused (an old kernel, or a container that filters it) the same walk is made by hand.
int openInside(int rootDirectory, const std::string& root, const std::string& file, int flags,
               unsigned mode) {
  std::string top = root.empty() ? std::string(".") : root;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  if (file.compare(0, top.size(), top) != 0) {
    errno = EXDEV;
    return -1;
  }
  std::string below = file.substr(top.size());
  while (!below.empty() && below.front() == '/') below.erase(0, 1);
  if (below.empty()) below.assign(1, '.');

  int directory = rootDirectory;
  if (directory < 0) {
    directory = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return -1;
  }
  open_how how{};
  // O_NOFOLLOW says the same as RESOLVE_NO_SYMLINKS for the last component, except that a
  // link where a directory is wanted would read as no directory at all.
  how.flags = static_cast<uint64_t>(flags | ((flags & O_DIRECTORY) ? 0 : O_NOFOLLOW) | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = syscall(SYS_openat2, directory, below.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == ENOSYS || errno == EPERM))
    fd = openWalkingDown(directory, below, flags, (flags & O_CREAT) ? mode : 0);
  int error = errno;
  if (directory != rootDirectory) ::close(directory);
  errno = error;
  return static_cast<int>(fd);
}

}  // namespace tw
