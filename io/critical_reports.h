// Critical-failure reports of every device and drive, printers and disks alike, turned into
// error numbers.
#pragma once

#include "errors/errors.h"
#include "platform/platform.h"

namespace tw {

// The error number that a critical-failure report stands for.
ErrorNumber errorForCriticalReport(const CriticalReport& report);

}  // namespace tw
