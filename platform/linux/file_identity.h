// The device and inode of an open descriptor.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace tw {

// The identity of the file behind `fd`; nullopt when fstat fails.
std::optional<FileIdentity> identityOf(int fd);

}  // namespace tw
