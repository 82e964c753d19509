// Child programs in the page: there are none. The one command the program gives its command
// interpreter, the work file's deletion ("IF EXIST NAME DEL NAME"), is carried out here on the
// page's drive; any other command is answered as an interpreter answers one it does not know.
#pragma once

#include "platform/platform.h"
#include "platform/web/memory_drive.h"

namespace tw {

class WebProcess : public ProcessService {
 public:
  explicit WebProcess(MemoryDrive& drive) : drive_(drive) {}

  // The page has no environment: no COMSPEC names another interpreter.
  std::vector<std::string> environment() override { return {}; }
  Outcome runChild(const std::string& path, const std::vector<std::string>& arguments,
                   const std::function<void(const uint8_t*, size_t)>& output) override;

 private:
  MemoryDrive& drive_;
};

}  // namespace tw
