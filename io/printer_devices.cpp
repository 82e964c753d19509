#include "io/printer_devices.h"

namespace tw {

namespace {

// A unit counts as a disk when the failure was a disk transfer, or when the failing device
// declares itself a block device in its attribute word.
bool unitIsDisk(const CriticalReport& report) {
  return !report.notDiskTransfer || report.deviceIsDisk;
}

}  // namespace

// The error number that a critical-failure report stands for, tested in a fixed order.
ErrorNumber errorForCriticalReport(const CriticalReport& report) {
  if (report.sharingViolation) return 70;  // Permission denied
  switch (report.code) {
    case 0:
      return 70;  // write-protected: Permission denied
    case 1:
      return 68;  // Device unavailable
    case 9:
      return 27;  // Out of paper
    case 10:
      return 25;  // Device fault
    case 2:
      return unitIsDisk(report) ? 71 : 24;  // Disk not ready / Device timeout
    case 7:
      if (unitIsDisk(report)) return 72;  // Disk-media error
      break;
    default:
      break;
  }
  return 57;  // Device I/O error
}

}  // namespace tw
