// Critical-failure reports of printers and drives, turned into error numbers.
#include <gtest/gtest.h>

#include "io/printer_devices.h"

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

TEST(PrinterDevicesTest, ReportsBecomeErrorNumbersInTheirOrder) {
  const Case cases[] = {
      // The extended error is tested first, whatever the failure code says.
      {"sharing violation on a printer", report(9, true, false, true), 70},
      {"sharing violation on a disk", report(2, false, false, true), 70},
      {"write-protected disk", report(0, false), 70},
      {"write-protected character device", report(0, true), 70},
      {"unit does not exist", report(1, false), 68},
      {"printer out of paper", report(9, true), 27},
      {"out of paper on a disk unit", report(9, false), 27},
      {"printer write fault", report(10, true), 25},
      // Not ready: the transfer flag and the device's own bit decide between device and disk.
      {"printer not ready", report(2, true, false), 24},
      {"disk transfer not ready", report(2, false, false), 71},
      {"block device not ready outside a transfer", report(2, true, true), 71},
      {"disk transfer not ready, device bit set", report(2, false, true), 71},
      // An unknown medium is a disk-media error only on a disk.
      {"unknown medium on a disk", report(7, false), 72},
      {"unknown medium on a block device", report(7, true, true), 72},
      {"unknown medium on a character device", report(7, true, false), 57},
      {"general failure of a printer", report(12, true), 57},
      {"general failure of a disk", report(12, false), 57},
      {"seek error", report(6, false), 57},
      {"highest code", report(255, true), 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorForCriticalReport(c.report), c.expected);
  }
}

}  // namespace
}  // namespace tw
