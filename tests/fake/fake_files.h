// In-memory files for unit tests: a small file system keyed by canonical DOS path, printers as
// character devices, a record of every call, and failures that a test can inject.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// A file or device of the fake.
struct FakeFile {
  std::string data;              // contents; for a device, everything written to it
  bool characterDevice = false;  // a printer or another device
  bool readOnly = false;         // opening for writing or creating is refused
  std::string backingFile;       // a device: the file it writes to ("C:\X"), when it is one
};

class FakeFiles : public FileService {
 public:
  FakeFiles();

  char currentDrive() override;
  std::optional<std::string> currentDirectory(char drive) override;
  OpenResult openFile(const std::string& path, bool forWriting) override;
  OpenResult createFile(const std::string& path) override;
  TransferResult readFile(int handle, uint8_t* buffer, size_t count) override;
  TransferResult writeFile(int handle, const uint8_t* bytes, size_t count) override;
  HostStatus closeFile(int handle) override;
  bool isCharacterDevice(int handle) override;
  HostStatus setRawMode(int handle) override;
  // Files are known by their path, devices by their name or the file that backs them. Not
  // recorded as a call: the host answers it from what it holds.
  std::optional<FileIdentity> identify(int handle) override;
  HostStatus findFile(const std::string& path) override;
  HostStatus removeFile(const std::string& path) override;
  FileNames listFiles(const std::string& directory) override;

  void inject(Injection injection) { injections.push_back(std::move(injection)); }
  // The contents of a file, or of a device ("LPT1"); empty when there is none.
  std::string contents(const std::string& path) const;
  bool exists(const std::string& path) const { return files.count(path) != 0; }
  // The calls in a compact text form, e.g. "open C:\X w", "write 5 512", "close 5 -> other".
  std::vector<std::string> trace() const;
  // The calls that touch files (no drive or directory queries), in the same text form.
  std::vector<std::string> fileTrace() const;
  int openHandles() const { return static_cast<int>(handles.size()); }

  // Files by canonical path ("C:\TWS-PRT.246").
  std::map<std::string, FakeFile> files;
  // Devices by name ("LPT1"), reached by that name part in every directory, any extension.
  std::map<std::string, FakeFile> devices;
  // Directories that exist, each ending in a backslash ("C:\", "C:\SUB\").
  std::set<std::string> directories{"C:\\"};
  std::string workingDirectory = "\\";  // the current directory of C:
  std::optional<size_t> diskSpace;      // bytes left on the disk; writes beyond it are short
  std::vector<FileCallRecord> calls;    // every call, in order
  std::vector<Injection> injections;    // failures still to come
  int handleLimit = 20;                 // open handles allowed at once

 private:
  struct OpenFile {
    std::string path;  // canonical path, or the device name
    bool device = false;
    bool forWriting = false;
    size_t position = 0;
  };

  FakeFile* fileOf(const OpenFile& open);
  // The injection that fires for this call, if any.
  std::optional<Injection> injected(FileCall call, const std::string& path);
  std::optional<std::string> deviceName(const std::string& path) const;
  bool parentExists(const std::string& path) const;
  int newHandle(std::string path, bool device, bool forWriting);

  std::map<int, OpenFile> handles;
  int nextHandle = 5;  // 0 to 4 are the standard handles on a PC
};

}  // namespace tw::fake
