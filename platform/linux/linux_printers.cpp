#include "platform/linux/linux_printers.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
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
  int fd = -1;         // the device, file or spooler pipe; -1 when it could not be opened
  pid_t spooler = -1;  // the "|command" child, or -1
  int openErrno = 0;   // why opening failed
  std::optional<termios> lineModes;  // a terminal line's own modes, put back at the close
  int messages = -1;                 // the pipe of the spooler's standard error, or -1
};

// Where a printer goes: a path, or "|" and a spooler command (empty for a printer without a
// place); and whether that command is the one the host chose for the default print queue.
struct Target {
  std::string setting;        // the path, or "|command"
  bool defaultQueue = false;  // the command queues on the default print queue
  std::string queue;          // that queue's name
  std::string noQueue;        // why the default queue could not stand in for a missing port
};

// How the lines for the end name the default print queue that an unset printer goes to.
constexpr std::string_view defaultQueueName = "the default print queue";
// What the line for a queue that holds its jobs adds to the spooler's words.
constexpr std::string_view jobWaits = "; the job waits there";

// The most of a spooler's standard error that is kept for the report of its failure; the rest
// is read and dropped, whatever the spooler writes.
constexpr size_t spoolerMessageLimit = 4096;

// Where each printer of `printerPorts` goes when its setting is unset: its parallel port, and for
// a printer that may stand in for a missing port, the system's default print queue.
struct UnsetPrinter {
  int number;               // the printer's number in `printerPorts`
  std::string_view device;  // the parallel port
  bool defaultQueue;        // without the port, the spooler's default queue takes the hard copy
};
constexpr UnsetPrinter unsetPrinters[] = {
    {1, "/dev/lp0", true},
    {2, "/dev/lp1", false},
    {3, "/dev/lp2", false},
};
// One row for every printer, found by its number, not by its place.
static_assert(std::size(unsetPrinters) == std::size(printerPorts),
              "every printer of printerPorts has its unset place here");

// The row of printer `number`; nullptr for a number without one.
const UnsetPrinter* unsetPrinter(int number) {
  for (const UnsetPrinter& row : unsetPrinters)
    if (row.number == number) return &row;
  return nullptr;
}

// The setting of printer `number`; nullptr for a number without one.
const PrinterPort* printerPort(int number) {
  for (const PrinterPort& port : printerPorts)
    if (port.number == number) return &port;
  return nullptr;
}

// A refusal that stands for a sharing violation, which turns into "Permission denied".
HostStatus printerRefused() {
  HostStatus status = printerFailure(critical::generalFailure);
  status.critical.sharingViolation = true;
  return status;
}

// The failure code for an I/O error of a parallel port, read from its status lines.
uint8_t codeFromPortStatus(int fd) {
  int lines = 0;
  if (fd < 0 || ioctl(fd, LPGETSTATUS, &lines) != 0) return critical::generalFailure;
  if (lines & LP_POUTPA) return critical::outOfPaper;
  if (!(lines & LP_PSELECD)) return critical::notReady;    // off line
  if (!(lines & LP_PERRORP)) return critical::writeFault;  // the printer signals an error
  return critical::generalFailure;
}

// The report for a failed host call on printer `fd`.
HostStatus statusFromErrno(int error, int fd) {
  switch (error) {
    case ENOSPC:
      // What the Linux printer driver says when the paper runs out.
      return printerFailure(critical::outOfPaper);
    case EFBIG:
      // A printer file that may not grow (a file size limit), as on a full disk.
      return printerFailure(critical::outOfPaper);
    case EIO:
      return printerFailure(codeFromPortStatus(fd));
    case EAGAIN:
    case ETIMEDOUT:
    case ENXIO:
    case ENODEV:
    case ENOENT:
      return printerFailure(critical::notReady);
    case EPIPE:
      return printerFailure(critical::writeFault);  // the spooler command has gone
    case EACCES:
    case EPERM:
    case EBUSY:
      return printerRefused();
    default:
      return printerFailure(critical::generalFailure);
  }
}

// The status for an open that failed: without a descriptor the port lines cannot be read, and
// the Linux printer driver refuses an open with EIO only for a printer off line or in error.
HostStatus statusFromOpenErrno(int error) {
  if (error == EIO) return printerFailure(critical::notReady);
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
  // The program's end of the pipe is written without blocking, so its writes can be polled.
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  // Its standard error goes to a pipe of its own, which every wait for the spooler reads, so
  // that it never fills up while the program waits; its first words are kept.
  int messages[2] = {-1, -1};
  if (pipe2(messages, O_CLOEXEC) == 0) {
    printer.messages = messages[0];
    fcntl(messages[0], F_SETFL, fcntl(messages[0], F_GETFL) | O_NONBLOCK);
  }
  if (beforeChildStart) beforeChildStart();
  watchChildren();
  pid_t child;
  {
    SignalsHeldForFork held;
    child = fork();
    if (child == 0) {
      // The spooler sees nothing of the program's screen; its group ends with it.
      startOwnGroupWithPlainSignals();
      int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
      dup2(ends[0], 0);
      if (quiet >= 0) dup2(quiet, 1);
      int errors = messages[1] >= 0 ? messages[1] : quiet;
      if (errors >= 0) dup2(errors, 2);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Set on both sides, so that the group exists whichever runs first; a crash meanwhile waits
    // until the group is on the list it kills.
    if (child > 0) {
      setpgid(child, child);
      rememberChildGroup(child);
    }
  }
  if (messages[1] >= 0) close(messages[1]);
  if (child < 0) {
    printer.openErrno = errno;
    close(ends[0]);
    close(ends[1]);
    if (printer.messages >= 0) close(printer.messages);
    printer.messages = -1;
    return printer;
  }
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
  // Writes stay non-blocking: they wait for the printer in poll, with the stop requests.
  // A serial printer gets the hard copy as it is, not with the line discipline's line ends.
  printer.lineModes = makePrinterLineRaw(fd);
  printer.fd = fd;
  return printer;
}

// What printer `number` follows: its setting; unset, its parallel port, or where the port does
// not exist and the printer may use it, the spooler command of the system's default queue. The
// spooler is asked only now, when the printer is opened.
Target printerTarget(int number) {
  const PrinterPort* port = printerPort(number);
  const UnsetPrinter* unset = unsetPrinter(number);
  if (port == nullptr || unset == nullptr) return {};
  const char* setting = std::getenv(std::string(port->setting).c_str());
  if (setting && *setting) return {setting, false, {}, {}};
  std::string device(unset->device);
  struct stat info;
  if (unset->defaultQueue && stat(device.c_str(), &info) != 0 && errno == ENOENT) {
    DefaultQueue queue = defaultQueue();
    if (!queue.command.empty()) return {"|" + queue.command, true, queue.queue, {}};
    return {device, false, {}, queue.whyNot};
  }
  return {device, false, {}, {}};
}

// The report of a wait that a stop request cut short.
HostStatus stopped(WaitEnd request) {
  HostStatus status;
  status.failure =
      request == WaitEnd::breakRequested ? HostFailure::breakRequested : HostFailure::stopRequested;
  return status;
}

// Keeps the first of a spooler's messages, up to the limit, and drops the rest.
void keepMessage(std::string& kept, const uint8_t* bytes, size_t count) {
  size_t room = spoolerMessageLimit - std::min(kept.size(), spoolerMessageLimit);
  kept.append(reinterpret_cast<const char*>(bytes), std::min(count, room));
}

}  // namespace

LinuxPrinters::~LinuxPrinters() {
  closeAll();
}

void LinuxPrinters::closeAll() {
  while (!open_.empty()) close(open_.begin()->first);
}

int LinuxPrinters::boundMs() const {
  return endingOnRequest() ? std::min(stallMs_, childGraceMs) : stallMs_;
}

// Opens printer `number` where `printerTarget` says it goes.
OpenResult LinuxPrinters::open(int number) {
  ignoreBrokenPipes();
  Target target = printerTarget(number);
  bool spooled = !target.setting.empty() && target.setting[0] == '|';
  std::string command = spooled ? target.setting.substr(1) : std::string();
  Opened opened;
  if (target.setting.empty())
    opened.openErrno = ENODEV;
  else if (spooled)
    opened = startSpooler(command, beforeChildStart_);
  else
    opened = openPrinterPath(target.setting);
  // A printer file in a directory that is not there is a wrong path, not a printer that is not
  // ready: the open itself fails, as a DOS open of a missing path does.
  if (opened.fd < 0 && (opened.openErrno == ENOENT || opened.openErrno == ENOTDIR) &&
      !target.setting.empty() && !spooled && !directoryExists(target.setting))
    return {-1, {HostFailure::pathNotFound, {}}};
  // The missing port's stand-in could not be had either: the printer is not ready, and the end
  // says why.
  if (opened.fd < 0 && !target.noQueue.empty() && tellAtEnd_) {
    const PrinterPort* port = printerPort(number);
    tellAtEnd_(std::string(port ? port->name : "LPT?") + " (" + std::string(defaultQueueName) +
               "): " + target.noQueue);
  }
  Printer printer;
  printer.fd = opened.fd;
  printer.spooler = opened.spooler;
  printer.queue = target.queue;
  printer.openErrno = opened.openErrno;
  printer.lineModes = opened.lineModes;
  printer.number = number;
  printer.command = command;
  printer.messages = opened.messages;
  // A print queue ends its job with the page; devices and files get every byte as it is.
  if (spooled && (target.defaultQueue || queuesOnASpooler(command))) printer.page.emplace();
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

// Writes all `count` bytes to the printer, or reports why it could not take them. A print
// queue's printer holds back what would follow its page's last form feed: taken, not yet sent.
TransferResult LinuxPrinters::write(int handle, const uint8_t* bytes, size_t count) {
  auto found = open_.find(handle);
  if (found == open_.end()) return {0, {HostFailure::other, {}}};
  Printer& printer = found->second;
  if (count == 0) return {0, {}};
  // A stop request pending is answered before the printer is asked for anything.
  WaitEnd request = pendingStopRequest();
  if (isStopRequest(request)) return {0, stopped(request)};
  if (printer.fd < 0) return {0, statusFromOpenErrno(printer.openErrno)};
  if (!printer.page) return send(printer, bytes, count);
  QueuedPage::Sending sending =
      printer.page->take(std::string_view(reinterpret_cast<const char*>(bytes), count));
  TransferResult sent =
      send(printer, reinterpret_cast<const uint8_t*>(sending.bytes.data()), sending.bytes.size());
  if (sent.status.ok()) return {count, {}};
  // Of this call's bytes, those that went out after the ones held from earlier.
  size_t ours = sent.count > sending.earlier ? sent.count - sending.earlier : 0;
  return {ours < count ? ours : count, sent.status};
}

TransferResult LinuxPrinters::send(Printer& printer, const uint8_t* bytes, size_t count) {
  if (count == 0) return {0, {}};
  // A spooler that says much before it reads on is read meanwhile, so that neither waits for the
  // other.
  SideOutput messages{printer.messages, printer.messagesEnded,
                      [&printer](const uint8_t* said, size_t length) {
                        keepMessage(printer.message, said, length);
                      }};
  PolledWrite wrote =
      writePolled(printer.fd, bytes, count, boundMs(), printer.messages >= 0 ? &messages : nullptr);
  printer.messagesEnded = messages.ended;
  if (isStopRequest(wrote.end)) return {wrote.written, stopped(wrote.end)};
  if (wrote.end == WaitEnd::deviceStalled)
    return {wrote.written, printerFailure(critical::notReady)};
  if (wrote.error != 0) return {wrote.written, statusFromErrno(wrote.error, printer.fd)};
  if (wrote.written < count) return {wrote.written, printerFailure(critical::generalFailure)};
  return {wrote.written, {}};
}

// Closes the printer; a spooler command that ends with a failure makes the close fail.
HostStatus LinuxPrinters::close(int handle) {
  auto found = open_.find(handle);
  if (found == open_.end()) return {HostFailure::other, {}};
  Printer printer = found->second;
  open_.erase(found);
  // The pipe of the spooler's messages goes with the printer, whichever way the close ends.
  struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() {
      if (fd >= 0) ::close(fd);
    }
  } messages{printer.messages};
  HostStatus status;
  if (printer.placeholder >= 0) ::close(printer.placeholder);
  WaitEnd drained = WaitEnd::ready;
  if (printer.lineModes) drained = restorePrinterLine(printer.fd, *printer.lineModes, boundMs());
  if (printer.lineModes && terminalClosing_) terminalClosing_(printer.fd);
  if (printer.fd >= 0 && ::close(printer.fd) != 0 && errno != EINTR)
    status = statusFromErrno(errno, -1);
  if (isStopRequest(drained)) return stopped(drained);
  if (drained == WaitEnd::deviceStalled) status = printerFailure(critical::notReady);
  if (printer.spooler > 0) {
    // The spooler has its input; it has the bound to end, and is ended on a stop request.
    ChildEnd end = awaitChild(
        printer.spooler, printer.messagesEnded ? -1 : printer.messages,
        [&printer](const uint8_t* said, size_t length) {
          keepMessage(printer.message, said, length);
        },
        boundMs());
    forgetChildGroup(printer.spooler);
    if (isStopRequest(end.end)) return stopped(end.end);
    if (end.end == WaitEnd::deviceStalled) return printerFailure(critical::notReady);
    // A general failure of a character device, which the program reports as a device I/O error.
    bool succeeded = WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0;
    // A queue that took the job but holds it (one that is disabled) prints nothing: the user
    // learns that the job waits there, in the spooler's words, once the program has ended.
    if (succeeded && !printer.queue.empty() && tellAtEnd_) {
      if (std::optional<std::string> held = queueHoldingJobs(printer.queue)) {
        const PrinterPort* port = printerPort(printer.number);
        tellAtEnd_(std::string(port ? port->name : "LPT?") + " (" + std::string(defaultQueueName) +
                   " " + printer.queue + "): " + *held + std::string(jobWaits));
      }
    }
    if (!succeeded && !endingOnRequest()) {
      // The spooler's own words tell the user why, once the program has ended.
      const PrinterPort* port = printerPort(printer.number);
      if (tellAtEnd_)
        tellAtEnd_(spoolerFailureLine(port ? port->name : std::string_view("LPT?"), printer.command,
                                      printer.message, end.status));
      if (status.ok()) status = printerFailure(critical::generalFailure);
    }
  }
  return status;
}

std::optional<FileIdentity> LinuxPrinters::identify(int handle) const {
  auto found = open_.find(handle);
  if (found == open_.end() || found->second.fd < 0) return std::nullopt;
  return identityOf(found->second.fd);
}

}  // namespace tw
