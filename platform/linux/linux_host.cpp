#include "platform/linux/linux_host.h"

namespace tw {

std::unique_ptr<Host> makeHost() {
  return std::make_unique<LinuxHost>();
}

}  // namespace tw
