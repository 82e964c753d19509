// In-memory files for unit tests, with failures that a test can inject.
#pragma once

#include "platform/platform.h"

namespace tw::fake {

class FakeFiles : public FileService {
 public:
  char currentDrive() override { return 'C'; }
  std::optional<std::string> currentDirectory(char drive) override {
    if (drive != 'C') return std::nullopt;
    return std::string("\\");
  }
  OpenResult openFile(const std::string&, bool) override {
    return {-1, {HostFailure::fileNotFound, {}}};
  }
  OpenResult createFile(const std::string&) override { return {-1, {HostFailure::other, {}}}; }
  TransferResult readFile(int, uint8_t*, size_t) override { return {0, {}}; }
  TransferResult writeFile(int, const uint8_t*, size_t count) override { return {count, {}}; }
  HostStatus closeFile(int) override { return {}; }
  bool isCharacterDevice(int) override { return false; }
  HostStatus setRawMode(int) override { return {}; }
};

}  // namespace tw::fake
