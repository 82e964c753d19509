// Child programs: the command interpreter named by COMSPEC, or the built-in one.
#pragma once

#include "platform/linux/console_handover.h"
#include "platform/platform.h"

namespace tw {

class LinuxProcess : public ProcessService {
 public:
  explicit LinuxProcess(ConsoleHandover& console);

  std::vector<std::string> environment() override;
  Outcome runChild(const std::string& path, const std::vector<std::string>& arguments,
                   const std::function<void(const uint8_t*, size_t)>& output) override;

 private:
  ConsoleHandover& console_;
};

}  // namespace tw
