// Child programs on a host that runs none: no environment names one, and every start fails. The
// one command the program gives its command interpreter, the work file's deletion, is carried out
// in the program itself on the host's drive, as on every host where no COMSPEC is set.
#pragma once

#include "platform/platform.h"

namespace tw {

class NoChildProcesses : public ProcessService {
 public:
  std::vector<std::string> environment() override { return {}; }
  Outcome runChild(const std::string&, const std::vector<std::string>&,
                   const std::function<void(const uint8_t*, size_t)>&) override {
    return Outcome::notStarted;
  }
};

}  // namespace tw
