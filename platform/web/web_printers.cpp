#include "platform/web/web_printers.h"

namespace tw {

TransferResult WebPrinters::write(int handle, const uint8_t* bytes, size_t count) {
  Printer& printer = open_.at(handle);
  // The control is read at every write, so a printer can fail in the middle of a hard copy.
  switch (page_.printerState(printer.number)) {
    case PrinterState::notReady:
      return {0, printerFailure(critical::notReady)};
    case PrinterState::outOfPaper:
      return {0, printerFailure(critical::outOfPaper)};
    case PrinterState::ready:
      break;
  }
  printer.bytes.append(reinterpret_cast<const char*>(bytes), count);
  return {count, {}};
}

HostStatus WebPrinters::close(int handle) {
  auto printer = open_.find(handle);
  // A printer that was opened and never printed on gives no sheet.
  if (!printer->second.bytes.empty()) page_.hardCopy(printer->second.number, printer->second.bytes);
  open_.erase(printer);
  return {};
}

}  // namespace tw
