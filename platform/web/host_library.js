// The page's side of the browser host, linked into tallywise.js: each call goes to the page
// object that tallywise-page.js hands the module as `tallywisePage`.
mergeInto(LibraryManager.library, {
  tw_page_write: function (bytes, count) {
    Module['tallywisePage'].write(HEAPU8.slice(bytes, bytes + count));
  },
  tw_page_bell: function () {
    Module['tallywisePage'].bell();
  },
  tw_page_input_length: function () {
    return Module['tallywisePage'].inputLength();
  },
  tw_page_take_input: function (buffer) {
    HEAPU8.set(Module['tallywisePage'].takeInput(), buffer);
  },
  tw_page_drop_input: function () {
    Module['tallywisePage'].dropInput();
  },
  tw_page_take_requests: function () {
    return Module['tallywisePage'].takeRequests();
  },
  // The program is unwound here and rewound when the page calls wakeUp: at a key, a request.
  tw_page_wait_for_input: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['tallywisePage'].waitForInput(wakeUp);
    });
  },
  tw_page_sleep: function (milliseconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['tallywisePage'].sleep(milliseconds, wakeUp);
    });
  },
  tw_page_printer_state: function (number) {
    return Module['tallywisePage'].printerState(number);
  },
  tw_page_hard_copy: function (number, bytes, count) {
    Module['tallywisePage'].hardCopy(number, HEAPU8.slice(bytes, bytes + count));
  },
  tw_page_pass_note: function (kind, entry, amount, amountLength, balance, balanceLength, credits,
                               debits, error) {
    Module['tallywisePage'].passNote({
      kind: kind,
      entry: entry,
      amount: UTF8ToString(amount, amountLength),
      balance: UTF8ToString(balance, balanceLength),
      credits: credits,
      debits: debits,
      error: error,
    });
  },
});
