// The page around Tallywise: the xterm.js terminal it draws on, scaled to the window; the input
// it takes (typed, pasted in slices, tapped on the key bar); the controls for the keys the
// browser keeps, Break, the printers, a new run and the screen reader; what the program's pass
// notes say, in words; the hard copies, printed by the browser and offered as the printer's
// bytes, as CSV and as PDF; and the statement check. The program reaches this page through the
// object `page` of each run (see host_library.js); the controls are built from the constants
// the build writes from the program's tables (tallywise-constants.js).
'use strict';

(function () {
  const constants = self.tallywiseConstants;
  const sheet = self.tallywiseSheet;
  const notes = constants.passNotes;
  // The PC's sixteen text colours, in ANSI order (the program maps PC colours to ANSI). Light
  // blue is a shade lighter than the PC's #5555ff, so that its text on black is as legible as
  // the rest (a contrast of 4.5 to 1).
  const pcPalette = {
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55',
    brightYellow: '#ffff55', brightBlue: '#6060ff', brightMagenta: '#ff55ff',
    brightCyan: '#55ffff', brightWhite: '#ffffff',
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
  };
  // A paste is handed to the program a slice at a time, and the page gets the rest of a
  // moment's work to repaint before the next: the program runs on through slices for at most
  // `sliceBudgetMs` of one task. A slice is sized from the pace of the slices before it to fill
  // what is left of that time, so that a task is mostly one slice and one frame; the first is
  // `firstSliceLength`, and none is shorter or longer than the bounds.
  const sliceBudgetMs = 25;
  const firstSliceLength = 4096;
  const shortestSlice = 256;
  const longestSlice = 1 << 18;
  // The live region says at most so many sentences at once, and waits so long between looks
  // for the program to rest.
  const sentencesAtOnce = 64;
  const restCheckMs = 50;
  // The printed sheet's type is sized for at least so many lines: a full pass's listing with
  // its totals, so that a short hard copy is printed at the same size as a long one.
  const sheetLinesAtLeast = 60;
  // The keys of the key bar and what each types, as xterm sends them; the kept keys follow.
  const keyBarKeys = [
    ...'1234567890'.split('').map((digit) => [digit, digit, digit]),
    ['-', '-', 'minus'], ['.', '.', 'point'],
    ['Enter', '\r', 'Enter'], ['⌫', '\x7f', 'Backspace'], ['Esc', '\x1b', 'Esc'],
    ['←', '\x1b[D', 'Left'], ['→', '\x1b[C', 'Right'], ['↑', '\x1b[A', 'Up'], ['↓', '\x1b[B', 'Down'],
    ['Ins', '\x1b[2~', 'Ins'], ['Del', '\x1b[3~', 'Del'],
  ];
  const storedScreenReader = 'tallywise-screen-reader';
  const lastEndKey = 'tallywise-last-end';
  const fontFamily = '"DejaVu Sans Mono", "Courier New", monospace';

  const statusLine = document.getElementById('status');
  const said = document.getElementById('said');
  const terminalBox = document.getElementById('terminal');
  const encoder = new TextEncoder();

  const term = new Terminal({
    cols: constants.screen.columns,
    rows: constants.screen.rows,
    scrollback: 0,
    cursorBlink: true,
    fontFamily,
    fontSize: 16,
    theme: pcPalette,
    screenReaderMode: localStorage.getItem(storedScreenReader) === 'on',
  });
  term.open(terminalBox);

  // ---- the screen's size: the largest whole-pixel font at which 80x25 fits ----

  // The room the screen may take: the width of its column, and the window's height less what
  // stands above and below the screen in that column.
  function screenRoom() {
    const side = document.getElementById('screen-side');
    const style = getComputedStyle(side);
    const width = side.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    let other = 0;
    for (const element of side.children) {
      if (element !== terminalBox && element.offsetParent !== null && element.id !== 'said') {
        const box = getComputedStyle(element);
        other += element.offsetHeight + parseFloat(box.marginTop) + parseFloat(box.marginBottom);
      }
    }
    const padding = parseFloat(getComputedStyle(terminalBox).paddingTop) * 2;
    return { width: width - padding, height: window.innerHeight - other - padding - 16 };
  }

  function screenSize() {
    const screen = terminalBox.querySelector('.xterm-screen');
    return { width: screen.offsetWidth, height: screen.offsetHeight };
  }

  // Sets the font to the largest size, in whole device pixels, at which the screen fits its
  // room (at least 6 device pixels), so that the cells fall on whole pixels at every zoom.
  function fitScreen() {
    const room = screenRoom();
    const ratio = window.devicePixelRatio || 1;
    const measured = screenSize();
    const current = term.options.fontSize;
    let pixels = Math.floor(Math.min(room.width / measured.width, room.height / measured.height) *
      current * ratio);
    pixels = Math.max(6, pixels);
    term.options.fontSize = pixels / ratio;
    // The cells round up at some sizes: a step smaller until the screen fits.
    while (pixels > 6) {
      const size = screenSize();
      if (size.width <= room.width && size.height <= Math.max(room.height, 0)) break;
      pixels -= 1;
      term.options.fontSize = pixels / ratio;
    }
  }
  let fitPending = false;
  function fitSoon() {
    if (fitPending) return;
    fitPending = true;
    requestAnimationFrame(() => {
      fitPending = false;
      fitScreen();
    });
  }
  window.addEventListener('resize', fitSoon);
  // A change of zoom changes the device pixel ratio: the font is fitted again for the new one.
  function watchPixelRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
      fitSoon();
      watchPixelRatio();
    }, { once: true });
  }
  watchPixelRatio();

  // ---- the run: one program, its input, requests and waits ----

  let page = null;  // the run under way, or the last one

  // A new run's shared state with the program: input waiting, requests, the pending wake-up.
  function newPage() {
    return {
      chunks: [],          // input chunks handed over and not taken yet, UTF-8 of whole keys
      pending: '',         // typed or pasted text, not handed over yet from `pendingAt` on
      pendingAt: 0,
      sliceTask: null,     // the task that hands over the next slice, while one is due
      taskStart: 0,        // when the present task began handing over slices
      sliceStart: 0,       // when the last slice was handed over
      sliceLength: 0,      // its length, until the program has taken it and waits again
      pace: 0,             // bytes the program takes in a millisecond, from the last slice
      requests: 0,         // request bits not taken yet
      wakeUp: null,        // resumes the program waiting for input, while it waits
      sleeper: null,       // resumes the program in a pause, while it pauses
      sleepTimer: null,    // the end of that pause
      printers: constants.printers.map(() => 0),  // each printer's state
      ended: null,         // the program's exit status once it has ended
      typed: false,        // something was typed since the run began
      pass: null,          // the notes of the pass listed last
      lastError: null,     // the error the error screen showed, if any
      hardCopies: [],      // every hard copy of this run, {printer, bytes, record}

      write(bytes) { term.write(bytes); },
      bell() {
        terminalBox.animate([{ outline: '2px solid #aaaaaa' }, { outline: 'none' }], { duration: 150 });
      },
      inputLength() { return this.chunks.length ? this.chunks[0].length : -1; },
      takeInput() { return this.chunks.shift(); },
      dropInput() {
        this.chunks = [];
        this.pending = '';
        this.pendingAt = 0;
      },
      // Whether typed text is still to be handed over or taken.
      typing() { return this.pendingAt < this.pending.length || this.chunks.length > 0; },
      takeRequests() { const taken = this.requests; this.requests = 0; return taken; },
      waitForInput(wakeUp) {
        this.wakeUp = wakeUp;
        if (this.sliceLength) {
          const spent = performance.now() - this.sliceStart;
          if (spent > 0) this.pace = this.sliceLength / spent;
          this.sliceLength = 0;
        }
        if (this.chunks.length || this.requests) {
          this.wake();
        } else if (this.pendingAt < this.pending.length) {
          // Within the task's budget the next slice goes at once, and the program runs on
          // without unwinding; past it, a later task takes over once the page has painted.
          if (performance.now() - this.taskStart < sliceBudgetMs) this.handSlice();
          else this.sliceSoon();
        }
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
      hardCopy(number, bytes) { addHardCopy(this, number, bytes); },
      passNote(note) { takeNote(this, note); },

      // Typed, pasted or tapped text, and the page's key controls.
      type(text) {
        if (this.ended !== null || text === '') return;
        this.typed = true;
        this.pending += text;
        if (this.wakeUp && !this.chunks.length && !this.sliceTask) {
          this.taskStart = performance.now();
          this.handSlice();
        }
      },
      // Hands the program the next slice of what is pending: whole lines where it can, never
      // half a character or an escape sequence cut short.
      handSlice() {
        const text = this.pending;
        const start = this.pendingAt;
        const left = sliceBudgetMs - (performance.now() - this.taskStart);
        const length = this.pace ? Math.round(this.pace * left) : firstSliceLength;
        let end = Math.min(text.length, start + Math.min(longestSlice, Math.max(shortestSlice, length)));
        if (end < text.length) {
          const lineEnd = text.lastIndexOf('\r', end - 1);
          if (lineEnd >= start) end = lineEnd + 1;
          const escape = text.lastIndexOf('\x1b', end - 1);
          if (escape > start && end - escape < 16) end = escape;
          const code = text.charCodeAt(end - 1);
          if (code >= 0xd800 && code <= 0xdbff && end - 1 > start) end -= 1;
        }
        this.chunks.push(encoder.encode(text.slice(start, end)));
        // What was handed over is cut off once it is most of the text, so that a long paste
        // costs its length and not its length for every slice.
        this.pendingAt = end;
        if (end === text.length) {
          this.pending = '';
          this.pendingAt = 0;
        } else if (end > text.length / 2) {
          this.pending = text.slice(end);
          this.pendingAt = 0;
        }
        this.sliceStart = performance.now();
        this.sliceLength = end - start;
        this.wake();
      },
      sliceSoon() {
        if (this.sliceTask) return;
        this.sliceTask = setTimeout(() => {
          this.sliceTask = null;
          if (!this.wakeUp || this.pendingAt >= this.pending.length || this.ended !== null) return;
          this.taskStart = performance.now();
          this.handSlice();
        }, 0);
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
  }

  // Starts a run of the program on a fresh terminal.
  function startRun() {
    page = newPage();
    const run = page;
    window.tallywise.page = run;
    term.reset();
    setControlsLive(true);
    document.getElementById('new-run').hidden = true;
    statusLine.textContent = 'Loading...' + lastRunText();
    createTallywise({
      tallywisePage: run,
      print(text) { console.log(text); },
      printErr(text) { console.error(text); },
    }).then((program) => {
      statusLine.textContent = 'Running.' + lastRunText();
      term.focus();
      // main runs until its first wait and goes on at each wake-up; the promise settles when it
      // returns.
      return program.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true })
        .then((status) => ended(run, status));
    }).catch((error) => {
      statusLine.textContent = 'Tallywise could not run: ' + error;
      console.error(error);
    });
  }

  // What the last run in this tab ended with, when it ended by the page being left.
  let lastEnd = sessionStorage.getItem(lastEndKey);
  sessionStorage.removeItem(lastEndKey);
  function lastRunText() {
    return lastEnd === null ? '' : ' (The last run in this tab ended with status ' + lastEnd + '.)';
  }

  // The program's end: main has returned its status.
  function ended(run, status) {
    run.ended = status;
    run.wakeUp = null;
    run.sleeper = null;
    clearTimeout(run.sliceTask);
    run.pending = '';
    run.pendingAt = 0;
    lastEnd = null;
    const error = run.lastError === null ? '' : ' after ' + errorText(run.lastError);
    statusLine.textContent = 'Tallywise has ended' + error + ' (exit status ' + status +
      '). "New run" starts it again.';
    console.log('Tallywise ended with status ' + status);
    // Kept for the tab: a run ended by leaving the page is told on the next page shown.
    sessionStorage.setItem(lastEndKey, String(status));
    setControlsLive(false);
    const again = document.getElementById('new-run');
    again.hidden = false;
    if (document.activeElement === term.textarea) again.focus();
  }

  // The controls that talk to a run are live only while it runs.
  function setControlsLive(live) {
    for (const control of document.querySelectorAll('[data-run-control]')) control.disabled = !live;
  }

  // ---- what the pass notes say ----

  // An error's number, message and meaning in words.
  function errorText(number) {
    const row = constants.errors.find((error) => error.number === number);
    if (!row) return 'error ' + number + ' (Unprintable error)';
    return 'error ' + number + ' (' + row.message + ')' + (row.meaning ? ': ' + row.meaning : '');
  }

  // An amount in words for the live region: "credit $50.00", "debit $20.50".
  function amountWords(amount) {
    return amount.startsWith('-') ? 'debit $' + amount.slice(1) : 'credit $' + amount;
  }
  function balanceWords(balance) {
    return balance.startsWith('-') ? 'minus $' + balance.slice(1) : '$' + balance;
  }

  // Says a sentence through the live region. Sentences that come together are said together,
  // once the program rests: a paste is said when it has been typed, as its last
  // `sentencesAtOnce` sentences and the number of those before them, not as a flood that a
  // screen reader would queue for minutes.
  let unsaid = [];       // sentences not said yet, the latest at most twice `sentencesAtOnce`
  let unsaidBefore = 0;  // sentences before those, dropped unsaid
  let sayTimer = null;
  function say(sentence) {
    unsaid.push(sentence);
    if (unsaid.length > 2 * sentencesAtOnce) {
      unsaidBefore += unsaid.length - sentencesAtOnce;
      unsaid = unsaid.slice(-sentencesAtOnce);
    }
    if (sayTimer === null) sayTimer = setTimeout(sayAtRest, 0);
  }
  function sayAtRest() {
    sayTimer = null;
    if (page && page.ended === null && page.typing()) {
      sayTimer = setTimeout(sayAtRest, restCheckMs);
      return;
    }
    const before = Math.max(0, unsaid.length - sentencesAtOnce) + unsaidBefore;
    const sentences = unsaid.slice(-sentencesAtOnce);
    if (before > 0) sentences.unshift(`${before} earlier steps went by.`);
    said.textContent = sentences.join(' ');
    unsaid = [];
    unsaidBefore = 0;
    showDifference();
  }

  function takeNote(run, note) {
    switch (note.kind) {
      case notes.entryAccepted:
        say(`Entry ${note.entry}: ${amountWords(note.amount)}.`);
        break;
      case notes.listingStarted:
        run.pass = { startingBalance: note.balance, lines: [], credits: 0, debits: 0, finalBalance: null };
        say(`Listing from a starting balance of ${balanceWords(note.balance)}.`);
        break;
      case notes.lineListed:
        run.pass.lines.push({ entry: note.entry, amount: note.amount, balance: note.balance });
        say(`Line ${note.entry}: ${amountWords(note.amount)}, balance ${balanceWords(note.balance)}.`);
        break;
      case notes.finalBalance:
        Object.assign(run.pass, { finalBalance: note.balance, credits: note.credits, debits: note.debits });
        say(`Final balance ${balanceWords(note.balance)}, ${note.credits} credits, ${note.debits} debits.`);
        lastFinalBalance = note.balance;
        break;
      case notes.errorShown:
        run.lastError = note.error;
        say(`The program stops on ${errorText(note.error)}.`);
        statusLine.textContent = 'The error screen shows ' + errorText(note.error) + '.';
        break;
    }
  }

  // ---- input: the terminal, the clipboard, the key bar ----

  term.onData((data) => page.type(data));
  term.onBinary((data) => page.type(data));

  // Ctrl+C copies a selection (and is the break without one); Ctrl+V and Shift+Insert paste,
  // through the browser's own paste, which the terminal hands on as typed text; F2 leaves the
  // screen for the controls.
  term.attachCustomKeyEventHandler((event) => {
    if (event.type !== 'keydown') return true;
    const plainCtrl = event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    if (plainCtrl && event.key.toLowerCase() === 'c' && term.hasSelection()) return false;
    if (plainCtrl && event.key.toLowerCase() === 'v') return false;
    if (event.shiftKey && !event.ctrlKey && !event.altKey && event.key === 'Insert') return false;
    if (event.key === 'F2' && !event.ctrlKey && !event.altKey && !event.shiftKey) {
      event.preventDefault();
      document.getElementById('copy-screen').focus();
      return false;
    }
    return true;
  });

  // The screen's text, 25 lines without their trailing blanks.
  function screenText() {
    const buffer = term.buffer.active;
    const rows = [];
    for (let y = 0; y < constants.screen.rows; y++) rows.push(buffer.getLine(y).translateToString(true).trimEnd());
    return rows.join('\n') + '\n';
  }
  document.getElementById('copy-screen').addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText(screenText());
      say('The screen is copied.');
    } catch (error) {
      say('The screen could not be copied: ' + error.message);
    }
  });

  // Buttons that type: they keep the keyboard where it is (a phone's keyboard stays closed).
  function typingButton(label, keys, name, parent) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.dataset.keys = keys;
    button.dataset.keyName = name;
    button.dataset.runControl = '';
    if (name !== label) button.setAttribute('aria-label', name);
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => page.type(keys));
    parent.append(button);
    return button;
  }
  const keys = document.getElementById('keys');
  for (const key of constants.keptKeys) {
    typingButton(key.name, key.keys, key.name, keys).title = key.does;
  }
  const keyBar = document.getElementById('key-bar');
  for (const [label, bytes, name] of keyBarKeys) typingButton(label, bytes, name, keyBar);
  for (const key of constants.keptKeys) typingButton(key.name, key.keys, key.name, keyBar).classList.add('wide');

  const breakButton = document.getElementById('break');
  breakButton.dataset.runControl = '';
  breakButton.addEventListener('click', () => {
    page.request(constants.requests.breakIn);
    term.focus();
  });
  document.getElementById('new-run').addEventListener('click', () => {
    startRun();
  });

  // Leaving mid-pass asks first; leaving the page asks the program to end, as a terminal's
  // hang-up does.
  window.addEventListener('beforeunload', (event) => {
    if (page && page.ended === null && page.typed) {
      event.preventDefault();
      event.returnValue = '';
    }
  });
  window.addEventListener('pagehide', () => page && page.request(constants.requests.stop));

  const screenReader = document.getElementById('screen-reader');
  screenReader.checked = term.options.screenReaderMode;
  screenReader.addEventListener('change', () => {
    term.options.screenReaderMode = screenReader.checked;
    localStorage.setItem(storedScreenReader, screenReader.checked ? 'on' : 'off');
  });

  // The printers' controls, one a printer of the program's table.
  const printers = document.getElementById('printers');
  const printAtOnce = printers.querySelector('label.line');
  for (const [index, printer] of constants.printers.entries()) {
    const label = document.createElement('label');
    label.textContent = printer.name + ' ';
    const select = document.createElement('select');
    select.dataset.printer = String(printer.number);
    select.dataset.runControl = '';
    for (const state of constants.printerStates) select.add(new Option(state.name, String(state.value)));
    select.addEventListener('change', () => {
      page.printers[index] = Number(select.value);
    });
    label.append(select);
    printers.insertBefore(label, printAtOnce);
  }

  // ---- the hard copies ----

  let hardCopyCount = 0;  // hard copies since the page opened, over every run

  // A link that downloads `blob` as `name`; the terminal gets the keyboard back after it.
  function downloadLink(text, name, blob) {
    const link = document.createElement('a');
    link.textContent = text;
    link.href = URL.createObjectURL(blob);
    link.download = name;
    return link;
  }

  function addHardCopy(run, number, bytes) {
    const printer = constants.printers.find((p) => p.number === number);
    const record = run.pass && { ...run.pass, lines: run.pass.lines.slice() };
    const copy = { printer: number, bytes: Array.from(bytes), record };
    run.hardCopies.push(copy);
    hardCopyCount += 1;
    const base = printer.name + '-' + hardCopyCount;
    const item = document.createElement('li');
    item.className = 'hard-copy';
    const title = document.createElement('span');
    title.textContent = printer.name + (record ? ', final balance $' + record.finalBalance : '') +
      ' (' + bytes.length + ' bytes) ';
    const print = document.createElement('button');
    print.type = 'button';
    print.textContent = 'Print';
    print.setAttribute('aria-label', 'Print hard copy ' + hardCopyCount);
    print.addEventListener('click', () => printSheet(bytes));
    // The PDF is made when asked for: a button that looks like the links beside it.
    const pdfButton = document.createElement('button');
    pdfButton.type = 'button';
    pdfButton.textContent = 'PDF';
    pdfButton.className = 'pdf link';
    pdfButton.setAttribute('aria-label', 'Save hard copy ' + hardCopyCount + ' as PDF');
    pdfButton.addEventListener('click', () => downloadPdf(bytes, base + '.pdf'));
    const saves = document.createElement('span');
    saves.className = 'saves';
    saves.append('Save: ',
      downloadLink("printer's bytes", base + '.PRN', new Blob([bytes], { type: 'application/octet-stream' })),
      ' · ', pdfButton);
    if (record) {
      saves.append(' · ', downloadLink('CSV', base + '.csv', new Blob([sheet.csv(record)], { type: 'text/csv' })));
    }
    item.append(title, print, ' ', saves);
    for (const link of item.querySelectorAll('a')) {
      link.addEventListener('click', () => setTimeout(() => term.focus(), 0));
    }
    document.getElementById('hard-copy-list').prepend(item);
    document.getElementById('hard-copies').hidden = false;
    // The print dialog opens once the program has gone on to its next wait.
    if (document.getElementById('print-at-once').checked) setTimeout(() => printSheet(bytes), 0);
  }

  // Prints the sheet of a hard copy: each of its pages on a sheet of paper of its own.
  function printSheet(bytes) {
    const pages = sheet.sheetPages(bytes);
    const sheetElement = document.getElementById('sheet');
    sheetElement.replaceChildren(...pages.map((lines) => {
      const pageElement = document.createElement('pre');
      pageElement.textContent = lines.join('\n');
      return pageElement;
    }));
    const longest = Math.max(...pages.map((lines) => lines.length));
    sheetElement.style.setProperty('--lines', String(Math.max(sheetLinesAtLeast, longest)));
    window.print();
    if (page && page.ended === null) term.focus();
  }

  // jsPDF is loaded the first time a PDF is asked for, and only then.
  let pdfLibrary = null;
  function loadPdfLibrary() {
    if (!pdfLibrary) {
      pdfLibrary = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'jspdf.umd.min.js';
        script.onload = () => resolve(window.jspdf);
        script.onerror = () => {
          pdfLibrary = null;
          reject(new Error('the PDF library could not be loaded'));
        };
        document.head.append(script);
      });
    }
    return pdfLibrary;
  }
  async function downloadPdf(bytes, name) {
    try {
      const blob = sheet.pdf(bytes, await loadPdfLibrary());
      const link = downloadLink('', name, blob);
      document.body.append(link);
      link.click();
      link.remove();
    } catch (error) {
      say('The PDF could not be made: ' + error.message);
    }
  }

  // ---- the statement check: the bank's balance against the last final balance ----

  let lastFinalBalance = null;
  const bankBalance = document.getElementById('bank-balance');
  function showDifference() {
    const out = document.getElementById('difference');
    if (lastFinalBalance === null) {
      out.textContent = 'No final balance yet.';
      return;
    }
    const typed = bankBalance.value.trim();
    if (typed === '') {
      out.textContent = 'The last final balance is $' + lastFinalBalance + '.';
      return;
    }
    const bank = sheet.typedCents(typed);
    if (bank === null) {
      out.textContent = 'Type the balance in dollars and cents, such as 129.50.';
      return;
    }
    const difference = bank - sheet.cents(lastFinalBalance);
    out.textContent = difference === 0n
      ? 'The statement agrees with the final balance of $' + lastFinalBalance + '.'
      : 'Difference: ' + sheet.centsText(difference) + ' (the bank ' +
        (difference > 0n ? 'shows more' : 'shows less') + ' than the final balance of $' +
        lastFinalBalance + ').';
  }
  bankBalance.addEventListener('input', showDifference);

  // ---- offline ----

  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('tallywise-worker.js').catch((error) => console.error(error));
  }

  window.tallywise = { term, page: null, screenText, fitScreen };
  // Every control is in place: the screen is fitted to the room they leave, and the page,
  // hidden until now below its title so that nothing moves once it shows, is shown.
  fitScreen();
  document.documentElement.classList.remove('laying-out');
  startRun();
})();
