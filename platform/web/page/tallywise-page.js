// The page around Tallywise: the xterm.js terminal it draws on, the input it takes, the controls
// for the keys the browser keeps, Break and the printers, and the hard copy, printed by the
// browser and offered as the printer's exact bytes. The program reaches this page through the
// object `page` below (see host_library.js).
'use strict';

(function () {
  // The PC's sixteen text colours, in ANSI order (the program maps PC colours to ANSI).
  const pcPalette = {
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55',
    brightYellow: '#ffff55', brightBlue: '#5555ff', brightMagenta: '#ff55ff',
    brightCyan: '#55ffff', brightWhite: '#ffffff',
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
  };
  // What a printer control offers; the values are the host's printer states.
  const printerStates = [['0', 'ready'], ['1', 'not ready'], ['2', 'out of paper']];
  // The page's requests, as the host reads them.
  const request = { stop: 1, breakIn: 2 };

  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    cursorBlink: true,
    fontFamily: '"DejaVu Sans Mono", "Courier New", monospace',
    fontSize: 16,
    theme: pcPalette,
  });
  term.open(document.getElementById('terminal'));
  const statusLine = document.getElementById('status');
  const encoder = new TextEncoder();

  // What the program and the page share: input chunks waiting, requests, the pending wake-up.
  const page = {
    chunks: [],          // input chunks not taken yet, each UTF-8 bytes of whole keys
    requests: 0,         // request bits not taken yet
    wakeUp: null,        // resumes the program waiting for input, while it waits
    sleeper: null,       // resumes the program in a pause, while it pauses
    sleepTimer: null,    // the end of that pause
    printers: [0, 0, 0], // each printer's state
    ended: null,         // the program's exit status once it has ended
    hardCopies: [],      // every hard copy, {printer, bytes}, for whoever looks

    write(bytes) { term.write(bytes); },
    bell() {
      document.getElementById('terminal').animate(
        [{ outline: '2px solid #aaaaaa' }, { outline: 'none' }], { duration: 150 });
    },
    inputLength() { return this.chunks.length ? this.chunks[0].length : -1; },
    takeInput() { return this.chunks.shift(); },
    dropInput() { this.chunks = []; },
    takeRequests() { const taken = this.requests; this.requests = 0; return taken; },
    waitForInput(wakeUp) {
      this.wakeUp = wakeUp;
      if (this.chunks.length || this.requests) this.wake();
    },
    // A pause: it ends when its time is up or at a request, not at a key.
    sleep(milliseconds, wakeUp) {
      this.sleeper = wakeUp;
      this.sleepTimer = setTimeout(() => this.endSleep(), milliseconds);
    },
    endSleep() {
      const wakeUp = this.sleeper;
      if (!wakeUp) return;
      this.sleeper = null;
      clearTimeout(this.sleepTimer);
      wakeUp();  // the program runs on to its next wait or its end
    },
    printerState(number) { return this.printers[number - 1]; },
    hardCopy(number, bytes) { showHardCopy(number, bytes); },

    // Typed or pasted text, and the page's key controls.
    type(text) {
      if (this.ended !== null) return;
      this.chunks.push(encoder.encode(text));
      this.wake();
    },
    request(bits) {
      if (this.ended !== null) return;
      this.requests |= bits;
      this.endSleep();
      this.wake();
    },
    wake() {
      const wakeUp = this.wakeUp;
      if (!wakeUp) return;
      this.wakeUp = null;
      wakeUp();  // the program runs on to its next wait or its end
    },
  };

  term.onData((data) => page.type(data));
  term.onBinary((data) => page.type(data));

  // Keys the browser keeps for itself (new tab, new window, close tab) come from buttons.
  for (const button of document.querySelectorAll('button[data-keys]')) {
    button.addEventListener('click', () => {
      page.type(button.dataset.keys);
      term.focus();
    });
  }
  document.getElementById('break').addEventListener('click', () => {
    page.request(request.breakIn);
    term.focus();
  });
  // Leaving the page asks the program to end, as a terminal's hang-up does.
  window.addEventListener('pagehide', () => page.request(request.stop));

  for (const select of document.querySelectorAll('select[data-printer]')) {
    for (const [value, text] of printerStates) select.add(new Option(text, value));
    select.addEventListener('change', () => {
      page.printers[Number(select.dataset.printer) - 1] = Number(select.value);
      term.focus();
    });
  }

  // The hard copy's text for the sheet: the printer's lines, without the form feed that ends
  // the page (the sheet ends there anyway).
  function sheetText(bytes) {
    let text = '';
    for (const byte of bytes) if (byte !== 12) text += String.fromCharCode(byte);
    return text.replace(/\r\n/g, '\n').replace(/\r/g, '\n').replace(/\n+$/, '');
  }

  let downloadUrl = null;
  function showHardCopy(number, bytes) {
    page.hardCopies.push({ printer: number, bytes: Array.from(bytes) });
    const sheet = document.getElementById('sheet');
    const text = sheetText(bytes);
    sheet.textContent = text;
    sheet.style.setProperty('--lines', String(Math.max(60, text.split('\n').length)));

    const name = 'LPT' + number;
    document.getElementById('hard-copy-title').textContent =
      'Hard copy on ' + name + ' (' + bytes.length + ' bytes)';
    const link = document.getElementById('download');
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.href = downloadUrl;
    link.download = name + '.PRN';
    document.getElementById('hard-copy').hidden = false;
    // The print dialog opens once the program has gone on to its next wait.
    if (document.getElementById('print-at-once').checked) setTimeout(printSheet, 0);
  }
  function printSheet() {
    window.print();
    term.focus();
  }
  document.getElementById('print').addEventListener('click', printSheet);
  // A click on the link takes the keyboard from the terminal; the next answer must not be lost.
  document.getElementById('download').addEventListener('click', () => setTimeout(() => term.focus(), 0));

  window.tallywise = { term, page };
  const lastEndKey = 'tallywise-last-end';
  const lastEnd = sessionStorage.getItem(lastEndKey);
  sessionStorage.removeItem(lastEndKey);
  const lastRun = lastEnd === null ? '' : ' (The last run in this tab ended with status ' + lastEnd + '.)';
  statusLine.textContent = 'Loading...' + lastRun;
  // The program's end: main has returned its status.
  function ended(status) {
    page.ended = status;
    page.wakeUp = null;
    page.sleeper = null;
    statusLine.textContent = 'Tallywise has ended (exit status ' + status +
      '). Reload the page to start again.';
    console.log('Tallywise ended with status ' + status);
    // Kept for the tab: a run ended by leaving the page is told on the next page shown.
    sessionStorage.setItem(lastEndKey, String(status));
  }

  createTallywise({
    tallywisePage: page,
    print(text) { console.log(text); },
    printErr(text) { console.error(text); },
  }).then((program) => {
    statusLine.textContent = 'Running. Type into the screen.' + lastRun;
    term.focus();
    // main runs until its first wait and goes on at each wake-up; the promise settles when it
    // returns.
    return program.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true }).then(ended);
  }).catch((error) => {
    statusLine.textContent = 'Tallywise could not run: ' + error;
    console.error(error);
  });
})();
