/*
 * Forwards the page link's calls to C functions of the page, turning views into a pointer and a
 * count and enumerations into plain numbers. Output goes straight through; input is pulled by
 * length and then by content. The two waits and the look for requests share one flag, so the page
 * is asked for requests at most once after each wait.
 */
#include "platform/web/browser_page.h"

#include <string>

// The page's side, in host_library.js. The two waits suspend the program (Asyncify) and give the
// page back its event loop until they are woken.
extern "C" {
void tw_page_write(const char* bytes, int count);
void tw_page_bell();
int tw_page_input_length();
void tw_page_take_input(char* buffer);
void tw_page_drop_input();
int tw_page_take_requests();
void tw_page_wait_for_input();
void tw_page_sleep(int milliseconds);
int tw_page_printer_state(int number);
void tw_page_hard_copy(int number, const char* bytes, int count);
void tw_page_pass_note(int kind, int entry, const char* amount, int amountLength,
                       const char* balance, int balanceLength, int credits, int debits, int error);
}

namespace tw {

void BrowserPage::writeTerminal(std::string_view bytes) {
  tw_page_write(bytes.data(), static_cast<int>(bytes.size()));
}

void BrowserPage::bell() {
  tw_page_bell();
}

// A negative length means no chunk and gives nullopt, while 0 gives an empty one. The string gets
// its full size before the page writes into it, so no wait may come between the two calls.
std::optional<std::string> BrowserPage::takeInput() {
  int length = tw_page_input_length();
  if (length < 0) return std::nullopt;
  std::string chunk(static_cast<size_t>(length), '\0');
  tw_page_take_input(chunk.data());
  return chunk;
}

void BrowserPage::dropInput() {
  tw_page_drop_input();
}

int BrowserPage::takeRequests() {
  if (!requestsMayHaveCome_) return 0;
  // Cleared before asking: a second look without a wait between gives 0, even if the first found a
  // request.
  requestsMayHaveCome_ = false;
  return tw_page_take_requests();
}

void BrowserPage::waitForInput() {
  tw_page_wait_for_input();
  requestsMayHaveCome_ = true;
}

void BrowserPage::sleep(int milliseconds) {
  tw_page_sleep(milliseconds);
  requestsMayHaveCome_ = true;
}

PrinterState BrowserPage::printerState(int number) {
  switch (tw_page_printer_state(number)) {
    case static_cast<int>(PrinterState::notReady):
      return PrinterState::notReady;
    case static_cast<int>(PrinterState::outOfPaper):
      return PrinterState::outOfPaper;
    // 0 and any number not known here count as ready: 1 gives notReady, 2 outOfPaper, 7 ready.
    default:
      return PrinterState::ready;
  }
}

void BrowserPage::hardCopy(int number, std::string_view bytes) {
  tw_page_hard_copy(number, bytes.data(), static_cast<int>(bytes.size()));
}

void BrowserPage::note(const PassNote& note) {
  tw_page_pass_note(static_cast<int>(note.kind), note.entry, note.amount.data(),
                    static_cast<int>(note.amount.size()), note.balance.data(),
                    static_cast<int>(note.balance.size()), note.credits, note.debits, note.error);
}

}  // namespace tw
