#include "platform/linux/linux_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/dos_names.h"
#include "platform/linux/file_identity.h"
#include "platform/linux/host_paths.h"

namespace tw {

namespace {

HostStatus failure(HostFailure kind) {
  return {kind, {}};
}

// A critical-failure report for a disk: 0 write-protected, 12 a general failure.
HostStatus diskCritical(uint8_t code) {
  HostStatus status{HostFailure::critical, {}};
  status.critical.code = code;
  return status;
}

// The directory part of a host path, "." when it has none.
std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether `name` in `directory` is a file of the drive: a plain file with one name, looked at
// where it lies, without following a link. A link, a second name of a file, a FIFO, a device or
// a directory in its place is nobody's file here: it is neither found nor removed, so that the
// delete command leaves it where it is and the first open of the name refuses it.
bool isDriveFile(int directory, const std::string& name) {
  struct stat info;
  return !name.empty() && name != "." &&
         fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(info.st_mode) && info.st_nlink == 1;
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The condition a failed read, write or close stands for.
HostStatus statusFromTransferErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EISDIR:
      return failure(HostFailure::accessDenied);
    case ETXTBSY:
    case EBUSY:
      return failure(HostFailure::sharingViolation);
    case EROFS:
      return diskCritical(critical::writeProtected);
    case EIO:
      return diskCritical(critical::generalFailure);
    default:
      return failure(HostFailure::other);
  }
}

// The condition a failed open or creation stands for: the conditions only a name can cause,
// then those it shares with reads and writes.
HostStatus statusFromOpenErrno(int error, const std::string& path, bool creating) {
  switch (error) {
    case ENOENT:
      // DOS tells a missing file from a missing directory on the way to it.
      return failure(isDirectory(parentOf(path)) ? HostFailure::fileNotFound
                                                 : HostFailure::pathNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
      return failure(HostFailure::pathNotFound);
    case EXDEV:  // a way out of drive C:
    case ELOOP:  // a symbolic link, which a name of drive C: never follows
    case ENXIO:  // a FIFO without a reader or a device without its unit: no file of ours
    case ENODEV:
      return failure(HostFailure::accessDenied);
    case ENOSPC:
    case EDQUOT:
      return failure(creating ? HostFailure::directoryFull : HostFailure::other);
    case EMFILE:
    case ENFILE:
      return failure(HostFailure::tooManyHandles);
    default:
      return statusFromTransferErrno(error);
  }
}

}  // namespace

LinuxFiles::LinuxFiles(std::string root, std::function<void()> beforeChildStart,
                       std::function<void(int fd)> terminalClosing,
                       std::function<void(std::string)> tellAtEnd, int rootDirectory)
    : root_(root.empty() ? std::string(".") : root),
      rootDirectory_(rootDirectory >= 0 ? rootDirectory
                                        : ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      ownRoot_(rootDirectory < 0),
      printers_(std::move(beforeChildStart), deviceStallMs, std::move(terminalClosing),
                std::move(tellAtEnd)) {}

LinuxFiles::~LinuxFiles() {
  if (ownRoot_ && rootDirectory_ >= 0) ::close(rootDirectory_);
}

OpenResult LinuxFiles::openHost(const std::string& path, int flags, bool creating) {
  // Without waiting: a FIFO or a device in the file's place must not hold the open.
  int fd = openInside(rootDirectory_, root_, path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return {-1, statusFromOpenErrno(errno, path, creating)};
  // A file of drive C: is a plain file with one name. A directory, a device, a FIFO, or a file
  // with a second name (a hard link, perhaps to a file elsewhere) is not touched.
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    ::close(fd);
    return {-1, failure(HostFailure::accessDenied)};
  }
  // The status flags are the ones the open was given; only the no-wait flag goes.
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // A creation empties the file once it is known to be one of ours.
  if (creating && info.st_size > 0) {
    if (ftruncate(fd, 0) != 0) {
      int error = errno;
      ::close(fd);
      return {-1, statusFromTransferErrno(error)};
    }
    info.st_size = 0;
  }
  // The status just asked serves the open's questions about the handle's kind and identity.
  stat_ = info;
  statHandle_ = fd;
  // A handle for writing starts at the file's start and only moves on by what it writes.
  if ((flags & O_ACCMODE) == O_WRONLY) writers_[fd] = Writer{};
  return {fd, {}};
}

// Opens the directory that host path `path` lies in, below the root, and gives the last
// component's name in `name`; -1 with errno set when the directory cannot be reached. Only as a
// place to look up and remove names in, which needs no right to read the directory. A name in
// the root itself, such as the work file's, is looked up in the root's own descriptor, which
// is the same directory without a second open.
int LinuxFiles::openParent(const std::string& path, std::string& name) {
  size_t slash = path.find_last_of('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string parent = slash == std::string::npos ? root_ : path.substr(0, slash);
  if (rootDirectory_ >= 0 && parent == root_) return rootDirectory_;
  return openInside(rootDirectory_, root_, parent, O_PATH | O_DIRECTORY);
}

void LinuxFiles::closeParent(int directory) {
  if (directory != rootDirectory_) ::close(directory);
}

char LinuxFiles::currentDrive() {
  return 'C';
}

// Drive C: is the start directory and its current directory never changes.
std::optional<std::string> LinuxFiles::currentDirectory(char drive) {
  if (drive != 'C' && drive != 'c') return std::nullopt;
  return std::string("\\");
}

OpenResult LinuxFiles::openFile(const std::string& path, bool forWriting) {
  if (int printer = printerNumber(path)) {
    // A printer takes output only; reading from one is refused.
    if (!forWriting) return {-1, failure(HostFailure::accessDenied)};
    return printers_.open(printer);
  }
  std::optional<std::string> host = hostPath(root_, path);
  if (!host) return {-1, failure(HostFailure::badDrive)};
  return openHost(*host, forWriting ? O_WRONLY : O_RDONLY, false);
}

OpenResult LinuxFiles::createFile(const std::string& path) {
  if (int printer = printerNumber(path)) return printers_.open(printer);
  std::optional<std::string> host = hostPath(root_, path);
  if (!host) return {-1, failure(HostFailure::badDrive)};
  return openHost(*host, O_WRONLY | O_CREAT, true);
}

TransferResult LinuxFiles::readFile(int handle, uint8_t* buffer, size_t count) {
  if (printers_.owns(handle)) return {0, failure(HostFailure::accessDenied)};
  ssize_t got;
  do {
    got = ::read(handle, buffer, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {0, statusFromTransferErrno(errno)};
  return {static_cast<size_t>(got), {}};
}

TransferResult LinuxFiles::writeFile(int handle, const uint8_t* bytes, size_t count) {
  if (printers_.owns(handle)) return printers_.write(handle, bytes, count);
  if (count == 0) {
    // The zero-length write of DOS cuts the file at the current position; a handle opened for
    // writing has it made at its close (see Writer).
    auto writer = writers_.find(handle);
    if (writer == writers_.end()) return {0, cutAtPosition(handle)};
    writer->second.cut = true;
    return {0, {}};
  }
  size_t done = 0;
  while (done < count) {
    ssize_t wrote = ::write(handle, bytes + done, count - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      // A full disk is a short write, as DOS reports it; only other failures are failures.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      if (done > 0) break;
      return {0, statusFromTransferErrno(errno)};
    }
    if (wrote == 0) break;
    done += static_cast<size_t>(wrote);
  }
  if (auto writer = writers_.find(handle); writer != writers_.end())
    writer->second.end += static_cast<off_t>(done);
  return {done, {}};
}

HostStatus LinuxFiles::closeFile(int handle) {
  if (printers_.owns(handle)) return printers_.close(handle);
  HostStatus status;
  if (auto writer = writers_.find(handle); writer != writers_.end()) {
    Writer written = writer->second;
    writers_.erase(writer);
    // The file ends where the writing ended; a file no longer than that needs no cut.
    const struct stat* info = statOf(handle);
    if (written.cut && (info == nullptr || !S_ISREG(info->st_mode) || info->st_size > written.end))
      status = cutAt(handle, written.end);
  }
  if (statHandle_ == handle) statHandle_ = -1;
  // After close fails with EINTR the descriptor is gone on Linux; it must not be closed again.
  if (::close(handle) != 0 && errno != EINTR && status.ok()) return statusFromTransferErrno(errno);
  return status;
}

HostStatus LinuxFiles::cutAtPosition(int handle) {
  // On a device or a pipe, which has no length, there is nothing to cut.
  off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0) return errno == ESPIPE ? HostStatus{} : statusFromTransferErrno(errno);
  return cutAt(handle, position);
}

HostStatus LinuxFiles::cutAt(int handle, off_t length) {
  if (ftruncate(handle, length) != 0)
    return errno == EINVAL ? HostStatus{} : statusFromTransferErrno(errno);
  return {};
}

const struct stat* LinuxFiles::statOf(int handle) {
  // The open asks for a handle's kind and its identity one after the other: one fstat serves.
  if (statHandle_ != handle) {
    if (fstat(handle, &stat_) != 0) return nullptr;
    statHandle_ = handle;
  }
  return &stat_;
}

bool LinuxFiles::isCharacterDevice(int handle) {
  // A printer is a character device whatever backs it.
  if (printers_.owns(handle)) return true;
  const struct stat* info = statOf(handle);
  return info != nullptr && S_ISCHR(info->st_mode);
}

// Only a terminal has modes to switch; other character devices pass bytes unchanged already.
HostStatus LinuxFiles::setRawMode(int handle) {
  if (printers_.owns(handle) || !isatty(handle)) return {};
  termios modes;
  if (tcgetattr(handle, &modes) != 0) return failure(HostFailure::other);
  cfmakeraw(&modes);
  if (tcsetattr(handle, TCSANOW, &modes) != 0) return failure(HostFailure::other);
  return {};
}

std::optional<FileIdentity> LinuxFiles::identify(int handle) {
  if (printers_.owns(handle)) return printers_.identify(handle);
  const struct stat* info = statOf(handle);
  if (info == nullptr) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info->st_dev), static_cast<uint64_t>(info->st_ino)};
}

HostStatus LinuxFiles::findFile(const std::string& path) {
  if (printerNumber(path)) return {};
  std::optional<std::string> host = hostPath(root_, path);
  if (!host) return failure(HostFailure::badDrive);
  std::string name;
  int directory = openParent(*host, name);
  if (directory < 0) return statusFromOpenErrno(errno, *host, false);
  bool found = isDriveFile(directory, name);
  closeParent(directory);
  return found ? HostStatus{} : failure(HostFailure::fileNotFound);
}

HostStatus LinuxFiles::removeFile(const std::string& path) {
  if (printerNumber(path)) return failure(HostFailure::accessDenied);
  std::optional<std::string> host = hostPath(root_, path);
  if (!host) return failure(HostFailure::badDrive);
  std::string name;
  int directory = openParent(*host, name);
  if (directory < 0) return statusFromOpenErrno(errno, *host, false);
  HostStatus status;
  if (!isDriveFile(directory, name))
    status = failure(HostFailure::fileNotFound);
  else if (unlinkat(directory, name.c_str(), 0) != 0)
    status = errno == ENOENT ? failure(HostFailure::fileNotFound) : statusFromTransferErrno(errno);
  closeParent(directory);
  return status;
}

FileNames LinuxFiles::listFiles(const std::string& directoryPath) {
  FileNames files;
  std::optional<std::string> host = hostPath(root_, directoryPath);
  if (!host) return {{}, failure(HostFailure::badDrive)};
  int fd = openInside(rootDirectory_, root_, *host, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return {{}, statusFromOpenErrno(errno, *host + "/.", false)};
  DIR* directory = fdopendir(fd);
  if (!directory) {
    ::close(fd);
    return {{}, failure(HostFailure::other)};
  }
  // Only the files a DOS name reaches, so that a pattern never takes another spelling.
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || !reachableByDosName(name) ||
        !isDriveFile(dirfd(directory), name))
      continue;
    files.names.push_back(std::move(name));
  }
  closedir(directory);
  std::sort(files.names.begin(), files.names.end());
  return files;
}

}  // namespace tw
