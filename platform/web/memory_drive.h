// Drive C: of the page, in memory: one directory of files known by their canonical DOS names,
// and the printers, known by name there. Nothing outlives the page.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/web/web_printers.h"

namespace tw {

class MemoryDrive : public FileService {
 public:
  explicit MemoryDrive(PageLink& page) : printers_(page) {}

  char currentDrive() override { return 'C'; }
  std::optional<std::string> currentDirectory(char drive) override;
  OpenResult openFile(const std::string& path, bool forWriting) override;
  OpenResult createFile(const std::string& path) override;
  TransferResult readFile(int handle, uint8_t* buffer, size_t count) override;
  TransferResult writeFile(int handle, const uint8_t* bytes, size_t count) override;
  HostStatus closeFile(int handle) override;
  bool isCharacterDevice(int handle) override { return printers_.owns(handle); }
  HostStatus setRawMode(int) override { return {}; }
  std::optional<FileIdentity> identify(int handle) override;

  // Whether a canonical path names a file: ok, or why not (fileNotFound, pathNotFound,
  // badDrive).
  HostStatus findFile(const std::string& path) override;
  // Removes that one file; a handle open on it keeps what it had.
  HostStatus removeFile(const std::string& path) override;
  // The files of a canonical directory: the root is the drive's only one.
  FileNames listFiles(const std::string& directory) override;

  // Whether a file of that canonical path exists, and its contents (empty when there is none).
  bool exists(const std::string& path) { return findFile(path).ok(); }
  std::string contents(const std::string& path) const;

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
  };

  // The key a path is found by: the name in the root, upper-cased; nullopt with the failure
  // when the path names another drive or a directory that is not there.
  std::optional<std::string> keyOf(const std::string& path, HostStatus& failure) const;
  OpenResult openHandle(std::shared_ptr<File> file, bool forWriting);
  OpenResult openPrinter(int number);

  std::map<std::string, std::shared_ptr<File>> files_;  // by upper-cased name
  std::map<int, OpenFile> handles_;                     // open files by handle
  WebPrinters printers_;                                // the printers open now
  int nextHandle_ = 5;                                  // 0 to 4 are the PC's standard handles
  uint64_t nextNode_ = 1;                               // the next file's identity
};

}  // namespace tw
