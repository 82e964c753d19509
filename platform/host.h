// The host the program runs on, made by the host folder that the build picks (platform/linux/
// by default): each host folder implements the services of platform.h and this one function.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace tw {

class Host {
 public:
  virtual ~Host() = default;
  // The services, ready for the program: the terminal taken, the signal handlers installed.
  virtual Platform& platform() = 0;
  // The status the process ends with, once the program has ended with `status`: the host writes
  // out what it still holds, and a failure only it has seen (standard output that took nothing)
  // turns a 0 into 1.
  virtual int endStatus(int status) { return status; }
};

// Makes the host; nullptr when the host cannot serve this run (it has said why on standard
// error), and the program then ends with `hostRefusedStatus`. Throws std::bad_alloc when there
// is no memory for it.
std::unique_ptr<Host> makeHost();
inline constexpr int hostRefusedStatus = 1;

}  // namespace tw
