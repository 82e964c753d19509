// Critical-failure reports of printers and drives, turned into error numbers.
#pragma once

#include "errors/errors.h"
#include "platform/platform.h"

namespace tw {

// The error number that a critical-failure report stands for.
ErrorNumber errorForCriticalReport(const CriticalReport& report);

}  // namespace tw
