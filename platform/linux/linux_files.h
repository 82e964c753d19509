// Files of drive C:, the directory the program was started in, and the printer devices.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tw {

class LinuxFiles : public FileService {
 public:
  // Drive C: is `root` (the current directory when empty).
  explicit LinuxFiles(std::string root = {});

  char currentDrive() override;
  std::optional<std::string> currentDirectory(char drive) override;
  OpenResult openFile(const std::string& path, bool forWriting) override;
  OpenResult createFile(const std::string& path) override;
  TransferResult readFile(int handle, uint8_t* buffer, size_t count) override;
  TransferResult writeFile(int handle, const uint8_t* bytes, size_t count) override;
  HostStatus closeFile(int handle) override;
  bool isCharacterDevice(int handle) override;
  HostStatus setRawMode(int handle) override;

 private:
  std::string root_;  // host directory of drive C:
};

}  // namespace tw
