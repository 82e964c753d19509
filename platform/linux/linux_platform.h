// The Linux host: the controlling terminal, the keyboard behind it, standard handles, files in
// the start directory, printers and child programs.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace tw {

class LinuxHost {
 public:
  // Takes the terminal (raw modes, hidden cursor) and installs the signal handlers that put it
  // back on every way out.
  LinuxHost();
  ~LinuxHost();
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  Platform& platform();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace tw
