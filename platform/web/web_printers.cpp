#include "platform/web/web_printers.h"

namespace tw {

HostStatus WebPrinters::print(int number, std::string_view) {
  // The control is read at every write, so a printer can fail in the middle of a hard copy.
  switch (page_.printerState(number)) {
    case PrinterState::notReady:
      return printerFailure(critical::notReady);
    case PrinterState::outOfPaper:
      return printerFailure(critical::outOfPaper);
    case PrinterState::ready:
      break;
  }
  return {};
}

HostStatus WebPrinters::finishPrinting(int number, std::string_view printed) {
  // A printer that was opened and never printed on gives no sheet.
  if (!printed.empty()) page_.hardCopy(number, printed);
  return {};
}

}  // namespace tw
