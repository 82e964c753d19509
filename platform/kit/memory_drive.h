// Drive C: in memory, for a host with no file system of its own: directories of files known by
// their canonical DOS names, and the printers, known by name in every directory, which hand
// what they print to the host. Nothing outlives the drive.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tw {

// Where the printers of a memory drive send what they print.
class PrinterSink {
 public:
  virtual ~PrinterSink() = default;
  // Printer `number` (1..3) is sent `bytes` through an open handle: ok, or the critical-failure
  // report of a printer that takes none of them.
  virtual HostStatus print(int number, std::string_view bytes) = 0;
  // A handle on printer `number` closes; `printed` is everything it took since its open, for a
  // host that puts a hard copy out whole.
  virtual HostStatus finishPrinting(int number, std::string_view printed) = 0;
};

class MemoryDrive : public FileService {
 public:
  // The drive starts with its root directory, empty and current.
  explicit MemoryDrive(PrinterSink& printers) : printers_(printers) {}

  char currentDrive() override { return 'C'; }
  std::optional<std::string> currentDirectory(char drive) override;
  OpenResult openFile(const std::string& path, bool forWriting) override;
  OpenResult createFile(const std::string& path) override;
  TransferResult readFile(int handle, uint8_t* buffer, size_t count) override;
  TransferResult writeFile(int handle, const uint8_t* bytes, size_t count) override;
  HostStatus closeFile(int handle) override;
  bool isCharacterDevice(int handle) override;
  HostStatus setRawMode(int) override { return {}; }
  // A file's identity is its own, whatever name it was opened by; a printer is no file.
  std::optional<FileIdentity> identify(int handle) override;
  HostStatus findFile(const std::string& path) override;
  // Removes that one file; a handle open on it keeps what it had.
  HostStatus removeFile(const std::string& path) override;
  FileNames listFiles(const std::string& directory) override;

  // Puts a file with `bytes` at a canonical path, or gives an existing one those bytes (handles
  // open on it see them).
  void putFile(const std::string& path, std::string bytes);
  // Adds a directory ("C:\SUB"), where files can then be made.
  void makeDirectory(const std::string& path);
  // Makes `directory` ("\SUB\", from the root and ending in a backslash) the current one.
  void setCurrentDirectory(std::string directory) { currentDirectory_ = std::move(directory); }
  // Whether a file of that canonical path exists, its contents (empty when there is none), and
  // its identity.
  bool exists(const std::string& path) const { return fileAt(path) != nullptr; }
  std::string contents(const std::string& path) const;
  std::optional<FileIdentity> identityOf(const std::string& path) const;
  size_t openHandles() const { return handles_.size(); }

  // Handles open at once, as many as the PC allows a program.
  static constexpr size_t handleLimit = 20;

 private:
  struct File {
    std::string bytes;  // the contents
    uint64_t node;      // a number no other file of this drive has had
  };
  struct OpenFile {
    std::shared_ptr<File> file;  // kept while open, even if the name is removed meanwhile
    size_t position = 0;         // the next byte to read or write
    bool forWriting = false;
    int printer = 0;      // the printer 1..3 the handle writes to, or 0 for a file
    std::string printed;  // a printer's bytes since the open
  };
  // Where a canonical path lies: its directory ("C:\SUB\") and its name, as the drive spells
  // them (upper case, backslashes).
  struct Place {
    std::string directory;
    std::string name;
    std::string key() const { return directory + name; }
  };

  // The place of a path in a directory that exists; nullopt with the failure when the path
  // names another drive or a directory that is not there.
  std::optional<Place> placeOf(const std::string& path, HostStatus& failure) const;
  const File* fileAt(const std::string& path) const;
  OpenResult openHandle(OpenFile open);

  std::map<std::string, std::shared_ptr<File>> files_;  // by the drive's spelling of the path
  std::set<std::string> directories_{"C:\\"};           // each ending in a backslash
  std::string currentDirectory_ = "\\";                 // the current directory of C:
  std::map<int, OpenFile> handles_;                     // open files and printers by handle
  PrinterSink& printers_;                               // where the printers' bytes go
  int nextHandle_ = 5;                                  // 0 to 4 are the PC's standard handles
  uint64_t nextNode_ = 1;                               // the next file's identity
};

}  // namespace tw
