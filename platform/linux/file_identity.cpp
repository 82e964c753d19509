/*
 * Identifies an open file through its descriptor, so renaming its path changes nothing.
 */
#include "platform/linux/file_identity.h"

#include <sys/stat.h>

namespace tw {

std::optional<FileIdentity> identityOf(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return std::nullopt;
  // Inode numbers repeat across devices, so the pair is needed.
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace tw
