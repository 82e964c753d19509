// The printers of `printerPorts` on this host: each printer's setting names a device, a file, or
// "|command" (a spooler that takes the hard copy on its standard input).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/linux/polled_write.h"
#include "platform/linux/print_queue.h"
#include "platform/platform.h"

namespace tw {

// The printers open now. Each handle is a descriptor the process holds, so no file's handle can
// be the same as a printer's.
class LinuxPrinters {
 public:
  // `beforeChildStart` runs just before a spooler command starts (the host gives back standard
  // input read ahead, which the command shares). `stallMs` is how long a printer may take no
  // byte, and a spooler command that has its input may go on, before the printer is not ready.
  // `terminalClosing` gets a printer on a terminal line just before it is closed: it may be the
  // program's own terminal, which then shows what was printed. `tellAtEnd` takes the line that
  // reports a failed spooler command, for standard error at the end.
  explicit LinuxPrinters(std::function<void()> beforeChildStart = nullptr,
                         int stallMs = deviceStallMs,
                         std::function<void(int fd)> terminalClosing = nullptr,
                         std::function<void(std::string)> tellAtEnd = nullptr)
      : beforeChildStart_(std::move(beforeChildStart)),
        stallMs_(stallMs),
        terminalClosing_(std::move(terminalClosing)),
        tellAtEnd_(std::move(tellAtEnd)) {}
  ~LinuxPrinters();
  LinuxPrinters(const LinuxPrinters&) = delete;
  LinuxPrinters& operator=(const LinuxPrinters&) = delete;

  // Opens printer `number` (a row of `printerPorts`) for writing. A device that cannot be opened
  // still gives a handle: it reports its failure at the first write, as a printer that is not ready
  // does.
  OpenResult open(int number);
  // Whether `handle` is an open printer's.
  bool owns(int handle) const;
  // Writes without ever blocking for good: a printer that takes no byte for the stall bound is
  // not ready, and a stop request pending meanwhile is answered (stopRequested,
  // breakRequested).
  TransferResult write(int handle, const uint8_t* bytes, size_t count);
  // Closes the printer; a spooler command that exits non-zero makes the close fail (what it
  // said on its standard error goes to `tellAtEnd`, in one line naming the printer), one still
  // running the stall bound after its input ended is not ready, and a stop request meanwhile
  // ends it and is answered.
  HostStatus close(int handle);
  // Closes the printers still open, as the destructor does.
  void closeAll();
  // The host file the printer writes to; nullopt for a printer that could not be opened.
  std::optional<FileIdentity> identify(int handle) const;

 private:
  // One open printer: what backs it and what went wrong when it was opened.
  struct Printer {
    int fd = -1;           // the device, file or spooler pipe; -1 when it could not be opened
    int placeholder = -1;  // a descriptor that holds the handle of a printer that could not open
    pid_t spooler = -1;    // the "|command" child, or -1
    int openErrno = 0;     // why opening failed, reported at the first write
    std::optional<termios> lineModes;  // a terminal line's own modes, put back at the close
    int number = 0;                    // 1..3, as in LPT1..LPT3
    std::string command;               // the spooler command, or empty
    std::string queue;                 // the default print queue the command queues on, or empty
    int messages = -1;                 // the pipe of the spooler's standard error, or -1
    bool messagesEnded = false;        // the spooler and its children have closed it
    std::string message;               // the first of what the spooler said there, the rest dropped
    std::optional<QueuedPage> page;    // for a print queue: holds back what ends the last page
  };

  // Writes all `count` bytes to the printer's descriptor, or reports why it could not.
  TransferResult send(Printer& printer, const uint8_t* bytes, size_t count);
  // How long a wait on the printer may go without progress now: the stall bound, or the grace
  // once the program ends on request.
  int boundMs() const;

  std::map<int, Printer> open_;                  // open printers by handle
  std::function<void()> beforeChildStart_;       // runs before a spooler command starts
  int stallMs_;                                  // the bound on a printer that takes no byte
  std::function<void(int fd)> terminalClosing_;  // gets a terminal printer before its close
  std::function<void(std::string)> tellAtEnd_;   // keeps a line for standard error at the end
};

}  // namespace tw
