#include "platform/linux/linux_printers.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/child_processes.h"
#include "platform/linux/file_identity.h"
#include "platform/linux/print_queue.h"
#include "platform/linux/printer_line.h"
#include "platform/linux/signals.h"

namespace tw {

namespace {

// What backs a printer once its setting has been followed.
struct Opened {
  int fd = -1;                  // the device, file or spooler pipe; -1 when it could not be opened
  pid_t spooler = -1;           // the "|command" child, or -1
  int openErrno = 0;            // why opening failed
  int stopRequestsAtStart = 0;  // stopRequestCount when the spooler was started
  std::optional<termios> lineModes;  // a terminal line's own modes, put back at the close
};

// Where a printer goes when its setting is unset: its parallel port, and for a printer that
// may stand in for a missing port, the system's default print queue. In the order of
// `printerPorts`.
struct UnsetPrinter {
  std::string_view device;  // the parallel port
  bool defaultQueue;        // without the port, the spooler's default queue takes the hard copy
};
constexpr UnsetPrinter unsetPrinters[] = {
    {"/dev/lp0", true},
    {"/dev/lp1", false},
    {"/dev/lp2", false},
};

// A critical-failure report of a printer: a character device, never a disk.
HostStatus printerFailure(uint8_t code) {
  HostStatus status;
  status.failure = HostFailure::critical;
  status.critical.code = code;
  status.critical.notDiskTransfer = true;
  status.critical.deviceIsDisk = false;
  return status;
}

// A refusal that stands for a sharing violation, which turns into "Permission denied".
HostStatus printerRefused() {
  HostStatus status = printerFailure(12);
  status.critical.sharingViolation = true;
  return status;
}

// The failure code for an I/O error of a parallel port, read from its status lines.
uint8_t codeFromPortStatus(int fd) {
  int lines = 0;
  if (fd < 0 || ioctl(fd, LPGETSTATUS, &lines) != 0) return 12;
  if (lines & LP_POUTPA) return 9;       // paper out
  if (!(lines & LP_PSELECD)) return 2;   // off line
  if (!(lines & LP_PERRORP)) return 10;  // the printer signals an error
  return 12;
}

// The report for a failed host call on printer `fd`.
HostStatus statusFromErrno(int error, int fd) {
  switch (error) {
    case ENOSPC:
      return printerFailure(9);  // what the Linux printer driver says when the paper runs out
    case EFBIG:
      return printerFailure(9);  // a printer file that may not grow, as on a full disk
    case EIO:
      return printerFailure(codeFromPortStatus(fd));
    case EAGAIN:
    case ETIMEDOUT:
    case ENXIO:
    case ENODEV:
    case ENOENT:
      return printerFailure(2);
    case EPIPE:
      return printerFailure(10);  // the spooler command has gone
    case EACCES:
    case EPERM:
    case EBUSY:
      return printerRefused();
    default:
      return printerFailure(12);
  }
}

// The status for an open that failed: without a descriptor the port lines cannot be read, and
// the Linux printer driver refuses an open with EIO only for a printer off line or in error.
HostStatus statusFromOpenErrno(int error) {
  if (error == EIO) return printerFailure(2);
  return statusFromErrno(error, -1);
}

// Whether the directory that `path` lies in exists.
bool directoryExists(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string directory = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  struct stat info;
  return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A process that writes to a spooler that has gone must see EPIPE, not die of SIGPIPE.
void ignoreBrokenPipes() {
  static bool done = false;
  if (done) return;
  signal(SIGPIPE, SIG_IGN);
  done = true;
}

// Starts `command` under /bin/sh with the hard copy on its standard input, after the host's
// preparation for a child.
Opened startSpooler(const std::string& command, const std::function<void()>& beforeChildStart) {
  Opened printer;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    printer.openErrno = errno;
    return printer;
  }
  if (beforeChildStart) beforeChildStart();
  watchChildren();
  printer.stopRequestsAtStart = stopRequestCount();
  pid_t child = fork();
  if (child < 0) {
    printer.openErrno = errno;
    close(ends[0]);
    close(ends[1]);
    return printer;
  }
  if (child == 0) {
    // The spooler sees nothing of the program's screen; its group ends with it.
    startOwnGroupWithPlainSignals();
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(ends[0], 0);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Set on both sides, so that the group exists whichever runs first.
  setpgid(child, child);
  rememberChildGroup(child);
  close(ends[0]);
  printer.fd = ends[1];
  printer.spooler = child;
  return printer;
}

// Opens a device or a file named by the printer's setting.
Opened openPrinterPath(const std::string& path) {
  Opened printer;
  struct stat info;
  bool exists = stat(path.c_str(), &info) == 0;
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  // Hard copies pile up in a file like pages; a missing device under /dev is a printer that is
  // not there, never a file to create in its place.
  if (!exists || S_ISREG(info.st_mode)) flags |= O_APPEND;
  if (!exists && path.rfind("/dev/", 0) != 0) flags |= O_CREAT;
  // The open itself must not wait: a pipe without a reader, or a serial line without carrier,
  // is a printer that is not ready (ENXIO at the first write), not a program that hangs.
  int fd;
  do fd = open(path.c_str(), flags | O_NONBLOCK, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    printer.openErrno = errno;
    return printer;
  }
  // Writes wait for the printer as usual.
  int status = fcntl(fd, F_GETFL);
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  // A serial printer gets the hard copy as it is, not with the line discipline's line ends.
  printer.lineModes = makePrinterLineRaw(fd);
  printer.fd = fd;
  return printer;
}

// What printer `number` follows: its setting; unset, its parallel port, or where the port does
// not exist and the printer may use it, the spooler command of the system's default queue. The
// spooler is asked only now, when the printer is opened.
std::string printerTarget(int number) {
  const PrinterPort& port = printerPorts[number - 1];
  const char* setting = std::getenv(std::string(port.setting).c_str());
  if (setting && *setting) return setting;
  const UnsetPrinter& unset = unsetPrinters[number - 1];
  std::string device(unset.device);
  struct stat info;
  if (unset.defaultQueue && stat(device.c_str(), &info) != 0 && errno == ENOENT) {
    if (std::optional<std::string> command = defaultQueueCommand()) return "|" + *command;
  }
  return device;
}

// Waits for a spooler command to end; true when it ended with success, or was ended because
// the program was asked to stop: that request, not the printer, decides what happens next.
bool reapSpooler(pid_t spooler, int stopRequestsAtStart) {
  ChildEnd end = awaitChild(spooler, stopRequestsAtStart, -1, {});
  forgetChildGroup(spooler);
  return end.endedOnRequest || (WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
}

}  // namespace

LinuxPrinters::~LinuxPrinters() {
  while (!open_.empty()) close(open_.begin()->first);
}

// Opens printer `number` (1..3) where `printerTarget` says it goes.
OpenResult LinuxPrinters::open(int number) {
  ignoreBrokenPipes();
  std::string target = printerTarget(number);
  Opened opened = target[0] == '|' ? startSpooler(target.substr(1), beforeChildStart_)
                                   : openPrinterPath(target);
  // A printer file in a directory that is not there is a wrong path, not a printer that is not
  // ready: the open itself fails, as a DOS open of a missing path does.
  if (opened.fd < 0 && (opened.openErrno == ENOENT || opened.openErrno == ENOTDIR) &&
      target[0] != '|' && !directoryExists(target))
    return {-1, {HostFailure::pathNotFound, {}}};
  Printer printer{opened.fd,       -1, opened.spooler, opened.openErrno, opened.stopRequestsAtStart,
                  opened.lineModes};
  int handle = printer.fd;
  if (handle < 0) {
    printer.placeholder = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (printer.placeholder < 0) return {-1, {HostFailure::tooManyHandles, {}}};
    handle = printer.placeholder;
  }
  open_[handle] = printer;
  return {handle, {}};
}

bool LinuxPrinters::owns(int handle) const {
  return open_.count(handle) != 0;
}

// Writes all `count` bytes to the printer, or reports why it could not take them.
TransferResult LinuxPrinters::write(int handle, const uint8_t* bytes, size_t count) {
  auto found = open_.find(handle);
  if (found == open_.end()) return {0, {HostFailure::other, {}}};
  Printer& printer = found->second;
  if (count == 0) return {0, {}};
  if (printer.fd < 0) return {0, statusFromOpenErrno(printer.openErrno)};
  size_t written = 0;
  while (written < count) {
    ssize_t part = ::write(printer.fd, bytes + written, count - written);
    if (part < 0) {
      if (errno == EINTR) continue;
      return {written, statusFromErrno(errno, printer.fd)};
    }
    if (part == 0) return {written, printerFailure(12)};
    written += static_cast<size_t>(part);
  }
  return {written, {}};
}

// Closes the printer; a spooler command that ends with a failure makes the close fail.
HostStatus LinuxPrinters::close(int handle) {
  auto found = open_.find(handle);
  if (found == open_.end()) return {HostFailure::other, {}};
  Printer printer = found->second;
  open_.erase(found);
  HostStatus status;
  if (printer.placeholder >= 0) ::close(printer.placeholder);
  if (printer.lineModes) restorePrinterLine(printer.fd, *printer.lineModes);
  if (printer.lineModes && terminalClosing_) terminalClosing_(printer.fd);
  if (printer.fd >= 0 && ::close(printer.fd) != 0 && errno != EINTR)
    status = statusFromErrno(errno, -1);
  // A general failure of a character device, which the program reports as a device I/O error.
  if (printer.spooler > 0 && !reapSpooler(printer.spooler, printer.stopRequestsAtStart) &&
      status.ok())
    status = printerFailure(12);
  return status;
}

std::optional<FileIdentity> LinuxPrinters::identify(int handle) const {
  auto found = open_.find(handle);
  if (found == open_.end() || found->second.fd < 0) return std::nullopt;
  return identityOf(found->second.fd);
}

}  // namespace tw
