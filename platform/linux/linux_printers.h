// The printers LPT1..LPT3 on this host: TALLYWISE_LPTn names a device, a file, or "|command".
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tw {

// Opens printer `number` (1..3) for writing. Always gives a handle: a device that cannot be
// opened reports its failure at the first write, as a printer that is not ready.
int openPrinter(int number);
bool isPrinterHandle(int handle);
TransferResult writePrinter(int handle, const uint8_t* bytes, size_t count);
// Closes the printer; a spooler command that exits non-zero makes the close fail.
HostStatus closePrinter(int handle);
bool printerIsCharacterDevice(int handle);

}  // namespace tw
