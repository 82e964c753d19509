// Critical-failure reports of every device and drive, printers and disks alike, turned into
// error numbers.
#include <gtest/gtest.h>

#include "io/critical_reports.h"

namespace tw {
namespace {

CriticalReport report(uint8_t code, bool notDiskTransfer, bool deviceIsDisk = false,
                      bool sharingViolation = false) {
  return CriticalReport{code, notDiskTransfer, deviceIsDisk, sharingViolation};
}

struct Case {
  const char* what;
  CriticalReport report;
  ErrorNumber expected;
};

TEST(CriticalReportsTest, ReportsBecomeErrorNumbersInTheirOrder) {
  const Case cases[] = {
      // The extended error is tested first, whatever the failure code says.
      {"sharing violation on a printer", report(9, true, false, true),
       ErrorNumber::permissionDenied},
      {"sharing violation on a disk", report(2, false, false, true), ErrorNumber::permissionDenied},
      {"write-protected disk", report(0, false), ErrorNumber::permissionDenied},
      {"write-protected character device", report(0, true), ErrorNumber::permissionDenied},
      {"unit does not exist", report(1, false), ErrorNumber::deviceUnavailable},
      {"printer out of paper", report(9, true), ErrorNumber::outOfPaper},
      {"out of paper on a disk unit", report(9, false), ErrorNumber::outOfPaper},
      {"printer write fault", report(10, true), ErrorNumber::deviceFault},
      // Not ready: the transfer flag and the device's own bit decide between device and disk.
      {"printer not ready", report(2, true, false), ErrorNumber::deviceTimeout},
      {"disk transfer not ready", report(2, false, false), ErrorNumber::diskNotReady},
      {"block device not ready outside a transfer", report(2, true, true),
       ErrorNumber::diskNotReady},
      {"disk transfer not ready, device bit set", report(2, false, true),
       ErrorNumber::diskNotReady},
      // An unknown medium is a disk-media error only on a disk.
      {"unknown medium on a disk", report(7, false), ErrorNumber::diskMediaError},
      {"unknown medium on a block device", report(7, true, true), ErrorNumber::diskMediaError},
      {"unknown medium on a character device", report(7, true, false), ErrorNumber::deviceIoError},
      {"general failure of a printer", report(12, true), ErrorNumber::deviceIoError},
      {"general failure of a disk", report(12, false), ErrorNumber::deviceIoError},
      {"seek error", report(6, false), ErrorNumber::deviceIoError},
      {"highest code", report(255, true), ErrorNumber::deviceIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorForCriticalReport(c.report), c.expected);
  }
}

}  // namespace
}  // namespace tw
