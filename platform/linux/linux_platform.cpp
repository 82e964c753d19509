// The Linux host assembled from its services.
#include "platform/linux/linux_platform.h"

#include "platform/linux/linux_files.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/linux_terminal.h"

namespace tw {

// The services in the order they depend on each other: the terminal first, so that its modes
// are taken and its signal handlers installed before anything else can fail.
struct LinuxHost::Parts {
  LinuxTerminal terminal;
  LinuxControl control{terminal};
  LinuxKeyboard keyboard{terminal, control};
  LinuxHandles handles{control};
  LinuxFiles files;
  LinuxProcess process{terminal};
  Platform platform{terminal, keyboard, handles, control, files, process};
};

LinuxHost::LinuxHost() : parts_(std::make_unique<Parts>()) {}

LinuxHost::~LinuxHost() = default;

Platform& LinuxHost::platform() {
  return parts_->platform;
}

}  // namespace tw
