// In-memory files for unit tests: the host kit's memory drive, with what only tests need layered
// on it: a record of every call, failures that a test can inject, a limit to the disk's space,
// what each printer was sent, and printers whose host file is a file of the drive.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/memory_drive.h"
#include "platform/platform.h"

namespace tw::fake {

enum class FileCall {
  currentDrive,
  currentDirectory,
  open,
  create,
  read,
  write,
  close,
  deviceInfo,
  rawMode,
  find,
  remove,
  list,
};

// One call the program made, with what it asked and what it got.
struct FileCallRecord {
  FileCallRecord(FileCall kind, std::string onPath = {}) : call(kind), path(std::move(onPath)) {}

  FileCall call;
  std::string path;         // open, create, find, remove, list; the handle's path for the others
  int handle = -1;          // the handle used, or the one an open or create gave
  bool forWriting = false;  // open
  size_t asked = 0;         // read and write: bytes asked
  size_t moved = 0;         // read and write: bytes moved
  std::string bytes;        // write: the bytes written; read: the bytes delivered
  HostStatus status;        // the result
};

// A failure to report from a later call.
struct Injection {
  Injection(FileCall kind, int nth = 1, HostStatus reported = {},
            std::optional<size_t> movedInstead = {}, bool repeating = false,
            std::string onPath = {})
      : call(kind),
        countdown(nth),
        status(reported),
        moved(movedInstead),
        repeat(repeating),
        path(std::move(onPath)) {}

  FileCall call;
  int countdown = 1;            // fires on this matching call from now (1 = the next one)
  HostStatus status{};          // what the call reports
  std::optional<size_t> moved;  // read and write: move only this many bytes, status ok
  bool repeat = false;          // keeps firing on every matching call after that
  std::string path;             // only calls on this path or device name ("LPT1"); empty: any
};

// What the fake's printers were sent, each printer's bytes in the order they came.
class PrinterRecord : public PrinterSink {
 public:
  HostStatus print(int number, std::string_view bytes) override {
    printed[number] += bytes;
    return {};
  }
  HostStatus finishPrinting(int, std::string_view) override { return {}; }

  std::map<int, std::string> printed;  // by printer number
};

class FakeFiles : public FileService {
 public:
  char currentDrive() override;
  std::optional<std::string> currentDirectory(char drive) override;
  OpenResult openFile(const std::string& path, bool forWriting) override;
  OpenResult createFile(const std::string& path) override;
  TransferResult readFile(int handle, uint8_t* buffer, size_t count) override;
  TransferResult writeFile(int handle, const uint8_t* bytes, size_t count) override;
  HostStatus closeFile(int handle) override;
  bool isCharacterDevice(int handle) override;
  HostStatus setRawMode(int handle) override;
  // Files are known by their identity on the drive, a printer by its number or by the file
  // that backs it. Not recorded as a call: the host answers it from what it holds.
  std::optional<FileIdentity> identify(int handle) override;
  HostStatus findFile(const std::string& path) override;
  HostStatus removeFile(const std::string& path) override;
  FileNames listFiles(const std::string& directory) override;

  void inject(Injection injection) { injections.push_back(std::move(injection)); }
  // Puts a file with these contents on the drive, or gives an existing one these contents.
  void putFile(const std::string& path, std::string contents) {
    drive.putFile(path, std::move(contents));
  }
  // Printer `number`'s host file is the drive's file at `path`: the two are one file.
  void backPrinter(int number, std::string path) { printerFiles[number] = std::move(path); }
  // The contents of a file, or what a printer ("LPT1") was sent; empty when there is none.
  std::string contents(const std::string& path) const;
  bool exists(const std::string& path) const { return drive.exists(path); }
  // The calls in a compact text form, e.g. "open C:\X w", "write 5 512", "close 5 -> other".
  std::vector<std::string> trace() const;
  // The calls that touch files (no drive or directory queries), in the same text form.
  std::vector<std::string> fileTrace() const;
  int openHandles() const { return static_cast<int>(drive.openHandles()); }

  PrinterRecord printers;                   // what each printer was sent
  MemoryDrive drive{printers};              // the files, directories and printers
  std::map<int, std::string> printerFiles;  // the printers backed by a file, by number
  std::optional<size_t> diskSpace;          // bytes left on the disk; writes beyond it are short
  std::vector<FileCallRecord> calls;        // every call, in order
  std::vector<Injection> injections;        // failures still to come

 private:
  // The injection that fires for this call, if any.
  std::optional<Injection> injected(FileCall call, const std::string& path);
  // What the fake knows of an open handle.
  struct OpenHandle {
    std::string path;  // the path it was opened by, or its printer's name ("LPT1")
    int printer = 0;   // the printer 1..3 it writes to, or 0 for a file
    bool forWriting = false;
  };

  // Opens or creates through the drive, with the call recorded and a failure injected.
  OpenResult open(FileCallRecord record);
  // The handle as it was opened, or nullptr when it is not open.
  const OpenHandle* handleOf(int handle) const;

  std::map<int, OpenHandle> handles;  // open handles
};

}  // namespace tw::fake
