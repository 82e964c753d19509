// Child programs: the command interpreter named by COMSPEC, or the built-in one.
#pragma once

#include <functional>
#include <string>

#include "platform/linux/console_handover.h"
#include "platform/platform.h"

namespace tw {

class LinuxProcess : public ProcessService {
 public:
  // `beforeChildStart` runs just before the interpreter starts (the host gives back standard
  // input read ahead, which the child shares); `tellAtEnd` takes the line that names an
  // interpreter that could not be started, for standard error at the end.
  explicit LinuxProcess(ConsoleHandover& console, std::function<void()> beforeChildStart = nullptr,
                        std::function<void(std::string)> tellAtEnd = nullptr);

  std::vector<std::string> environment() override;
  std::optional<std::string> environmentValue(std::string_view name) override;
  Outcome runChild(const std::string& path, const std::vector<std::string>& arguments,
                   const std::function<void(const uint8_t*, size_t)>& output) override;

 private:
  ConsoleHandover& console_;
  std::function<void()> beforeChildStart_;      // runs before a child starts
  std::function<void(std::string)> tellAtEnd_;  // keeps a line for standard error at the end
};

}  // namespace tw
