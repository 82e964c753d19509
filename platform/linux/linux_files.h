// Files of drive C:, the directory the program was started in, and the printer devices known by
// name in every directory.
#pragma once

#include <sys/stat.h>

#include <set>
#include <string>

#include "platform/linux/linux_printers.h"
#include "platform/platform.h"

namespace tw {

class LinuxFiles : public FileService {
 public:
  // Drive C: is `root` (the current directory when empty).
  explicit LinuxFiles(std::string root = {});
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

 private:
  // Opens a host path below the root with `flags`, mapping a failure to its condition.
  OpenResult openHost(const std::string& path, int flags, bool creating);

  // Makes a pending cut: the file ends where the handle stands.
  HostStatus cutAtPosition(int handle);
  // The handle's file status, asked once for the kind and identity queries of an open.
  const struct stat* statOf(int handle);

  std::string root_;        // host directory of drive C:
  int rootDirectory_;       // a descriptor on it, so that every open stays below it; -1 if none
  LinuxPrinters printers_;  // the printers open now
  std::set<int> cutAtClose_;  // handles whose zero-length write cut the file, made at the close
  int statHandle_ = -1;     // the handle whose status `stat_` holds, or -1
  struct stat stat_ {};     // that status
};

}  // namespace tw
