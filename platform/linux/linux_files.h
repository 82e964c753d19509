// Files of drive C:, the directory the program was started in, and the printer devices known by
// name in every directory.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>

#include "platform/linux/linux_printers.h"
#include "platform/platform.h"

namespace tw {

class LinuxFiles : public FileService {
 public:
  // Drive C: is `root` (the current directory when empty).
  // `beforeChildStart` runs just before a printer's spooler command starts; `terminalClosing`
  // gets a printer on a terminal line just before its close; `tellAtEnd` takes a failed
  // spooler's line for standard error at the end (see LinuxPrinters). `rootDirectory` is a
  // descriptor on `root` that the caller keeps open for as long as the files are used (the
  // directory lock's), or -1 for one of the files' own.
  explicit LinuxFiles(std::string root = {}, std::function<void()> beforeChildStart = nullptr,
                      std::function<void(int fd)> terminalClosing = nullptr,
                      std::function<void(std::string)> tellAtEnd = nullptr, int rootDirectory = -1);
  ~LinuxFiles() override;
  LinuxFiles(const LinuxFiles&) = delete;
  LinuxFiles& operator=(const LinuxFiles&) = delete;

  char currentDrive() override;
  std::optional<std::string> currentDirectory(char drive) override;
  OpenResult openFile(const std::string& path, bool forWriting) override;
  OpenResult createFile(const std::string& path) override;
  TransferResult readFile(int handle, uint8_t* buffer, size_t count) override;
  TransferResult writeFile(int handle, const uint8_t* bytes, size_t count) override;
  HostStatus closeFile(int handle) override;
  bool isCharacterDevice(int handle) override;
  HostStatus setRawMode(int handle) override;
  std::optional<FileIdentity> identify(int handle) override;
  HostStatus findFile(const std::string& path) override;
  HostStatus removeFile(const std::string& path) override;
  FileNames listFiles(const std::string& directory) override;

  // Closes the printers the program left open, so that what their close tells for the end is
  // kept before the end's lines are said.
  void closePrinters() { printers_.closeAll(); }

 private:
  // Opens a host path below the root with `flags`, mapping a failure to its condition.
  OpenResult openHost(const std::string& path, int flags, bool creating);
  int openParent(const std::string& path, std::string& name);
  // Closes a directory that openParent opened.
  void closeParent(int directory);

  // Cuts the file where the handle stands, or at `length`.
  HostStatus cutAtPosition(int handle);
  HostStatus cutAt(int handle, off_t length);
  // The handle's file status, asked once for the kind and identity queries of an open.
  const struct stat* statOf(int handle);

  std::string root_;        // host directory of drive C:
  int rootDirectory_;       // a descriptor on it, so that every open stays below it; -1 if none
  bool ownRoot_;            // rootDirectory_ was opened here, and is closed here
  LinuxPrinters printers_;  // the printers open now
  // A handle opened for writing: how far it has written, and whether a zero-length write cut
  // the file there. The cut is made at the close, where the file ends: the same file, but its
  // old blocks are written over instead of freed, which spares ext4 the write-back it forces
  // when a file cut to nothing is closed.
  struct Writer {
    off_t end = 0;     // bytes written from the start
    bool cut = false;  // the file ends at `end` when the handle closes
  };
  std::map<int, Writer> writers_;  // by handle
  int statHandle_ = -1;            // the handle whose status `stat_` holds, or -1
  struct stat stat_ {};            // that status
};

}  // namespace tw
