#include "io/critical_reports.h"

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
  if (report.sharingViolation) return ErrorNumber::permissionDenied;
  switch (report.code) {
    case critical::writeProtected:
      return ErrorNumber::permissionDenied;
    case critical::unknownUnit:
      return ErrorNumber::deviceUnavailable;
    case critical::outOfPaper:
      return ErrorNumber::outOfPaper;
    case critical::writeFault:
      return ErrorNumber::deviceFault;
    case critical::notReady:
      return unitIsDisk(report) ? ErrorNumber::diskNotReady : ErrorNumber::deviceTimeout;
    case critical::unknownMedium:
      if (unitIsDisk(report)) return ErrorNumber::diskMediaError;
      break;
    default:
      break;
  }
  return ErrorNumber::deviceIoError;
}

}  // namespace tw
