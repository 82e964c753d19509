// The page as a person lives in it, in Debian's chromium, headless, driven by playwright-core
// with real key, touch and clipboard events: copy and paste, a long paste in slices, leaving
// mid-pass and a new run, the screen at 640x480, 1920x1080 and on a phone with the key bar,
// the screen reader's words and the keyboard's way through the controls (with axe-core), the
// printed sheet alone, the pass as CSV and PDF, the statement check, the controls built from
// the program's constants, and the page offline and installable.
//
// Usage: node page_test.mjs PAGE_FOLDER LINUX_TALLYWISE OUTPUT_FOLDER
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { servePage } from '../../platform/web/serve_page.mjs';
import {
  boundRun, chromiumArgs, chromiumPath, endedStatus, linuxHardCopy, makeChecks, openPage, runInTurn, screenRows,
  sheetLinesOf, testArguments, typeLine, typePass, typeWorkedExample, waitForKeyWait, waitForRow, waitInPage,
  workedExample,
} from './page_checks.mjs';

const webPackages = createRequire(new URL('../../platform/web/package.json', import.meta.url));
const { chromium } = webPackages('playwright-core');
const axeSource = readFileSync(webPackages.resolve('axe-core/axe.min.js'), 'utf8');

const { pageFolder, linuxProgram, outputFolder } = testArguments('page_test.mjs');
const results = makeChecks();
const { check } = results;
const constants = readConstants();

// The constants the build wrote for the page, as the page reads them.
function readConstants() {
  const self = {};
  new Function('self', readFileSync(join(pageFolder, 'tallywise-constants.js'), 'utf8'))(self);
  return self.tallywiseConstants;
}

// The windows the screen must fit, and the phone.
const windows = [
  { name: '640x480', viewport: { width: 640, height: 480 } },
  { name: '1920x1080', viewport: { width: 1920, height: 1080 } },
  { name: '1920x1080 at 150%', viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1.5 },
];
// The passes whose hard copies are checked as data: the worked example, and one whose amounts
// are too wide for the sheet's dollar fields (whole multiples of the spacing of single
// precision there, so that each running balance is the exact sum).
const hardCopyPasses = [
  { name: 'the worked example', file: 'worked', lines: workedExample.lines, finalBalance: workedExample.finalBalance,
    listedRow: '2,debit,-20.50,129.50' },
  { name: 'amounts too wide for their fields', file: 'wide', lines: ['0', '17179869184', '-2048'],
    finalBalance: '17179867136.00', listedRow: '2,debit,-2048.00,17179867136.00' },
];
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
// A pasted column of amounts, long enough to be typed over several tasks: before each amount a
// line of nines typed and erased (Ctrl+U), so many times.
const pastedAmounts = 40;
const pastedFillerWidth = 200;
const pastedFillers = 250;
const eraseLine = '\x15';

function newPage(browser, address, options = {}) {
  return openPage(browser, address, check, options);
}

async function screenshot(page, name) {
  await page.screenshot({ path: join(outputFolder, name + '.png'), fullPage: true });
}

// A PDF's pages as the lines of a monospace sheet: pdftotext lays the text out on a grid of one
// character's width (measured on the first word), and the columns of the margin are cut off.
// Each page is a list of lines without trailing blanks or trailing empty lines.
function pdfPages(bytes, name) {
  const file = join(outputFolder, name);
  writeFileSync(file, bytes);
  const boxes = spawnSync('pdftotext', ['-bbox', file, '-'], { encoding: 'utf8' }).stdout;
  const word = /<word xMin="([\d.]+)"[^>]* xMax="([\d.]+)"[^>]*>([^<&]+)<\/word>/.exec(boxes);
  if (!word) return [];
  const width = (Number(word[2]) - Number(word[1])) / word[3].length;
  const text = spawnSync('pdftotext', ['-fixed', String(width), file, '-'], { encoding: 'latin1' }).stdout;
  // pdftotext ends every page with a form feed.
  const pages = text.split('\f').slice(0, -1).map((page) => {
    const lines = page.split('\n').map((line) => line.trimEnd());
    while (lines.length && lines[lines.length - 1] === '') lines.pop();
    return lines;
  });
  const written = pages.flat().filter((line) => line !== '');
  const margin = Math.min(...written.map((line) => line.length - line.trimStart().length));
  return pages.map((lines) => lines.map((line) => line.slice(margin)));
}

// Lines as a sheet of paper shows them: without their trailing blanks (the counts' free format
// ends in one).
function visibleLines(lines) {
  return lines.map((line) => line.trimEnd());
}

// A CSV amount ("-20.50") in whole cents.
function cents(text) {
  const [whole, fraction] = text.replace('-', '').split('.');
  const value = BigInt(whole) * 100n + BigInt(fraction.padEnd(2, '0'));
  return text.startsWith('-') ? -value : value;
}

async function clipboardSession(browser, address) {
  const page = await newPage(browser, address);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: address });
  const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
  const setClipboard = (text) => page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await waitForRow(page, /Press any key/, 'title');
  await page.keyboard.type('k');
  await waitForRow(page, /^Type STARTING BALANCE/, 'balance prompt');

  // Ctrl+C with text selected copies it, and the program goes on.
  await page.evaluate(() => window.tallywise.term.select(0, 0, 20));
  await page.keyboard.press('Control+C');
  check((await clipboard()) === 'Type STARTING BALANC', 'Ctrl+C copies the selected text', await clipboard());
  check(await page.evaluate(() => window.tallywise.page.ended === null), 'Ctrl+C with a selection is no break');

  // Ctrl+V and Shift+Insert paste what the clipboard holds, as typed keys.
  await page.evaluate(() => window.tallywise.term.clearSelection());
  await setClipboard(workedExample.lines[0] + '\r');
  await page.keyboard.press('Control+V');
  await waitForRow(page, /^ 1 \) Enter Transaction Amount: \$$/, 'pasted balance');
  check(true, 'Ctrl+V pastes');
  await setClipboard(workedExample.lines[1] + '\r');
  await page.keyboard.press('Shift+Insert');
  const screen = await waitForRow(page, /^ 2 \) Enter Transaction Amount: \$$/, 'pasted amount');
  check(screen.rows.includes(' 1 ) Enter Transaction Amount: $ 50'), 'Shift+Insert pastes');

  // The context menu pastes into the terminal's own text area, which a right click puts under
  // the pointer: the same paste event as Ctrl+V.
  const box = await page.locator('#terminal').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: 'right' });
  const underPointer = await page.evaluate(() => {
    const area = window.tallywise.term.textarea.getBoundingClientRect();
    const screenBox = document.getElementById('terminal').getBoundingClientRect();
    return area.left > screenBox.left + 10 && area.top > screenBox.top + 10;
  });
  check(underPointer, "a right click puts the terminal's text area under the pointer for the context menu's paste");

  // Copy screen: the 80x25 text.
  await page.click('#copy-screen');
  const rows = await screenRows(page);
  await waitInPage(page, (text) => navigator.clipboard.readText().then((got) => got === text),
    rows.join('\n') + '\n');
  check(true, 'Copy screen copies the screen as text');

  // Ctrl+C without a selection is the break.
  await page.evaluate(() => window.tallywise.term.focus());
  await page.keyboard.press('Control+C');
  await waitForRow(page, /\*Break\*/, 'the break');
  check(true, 'Ctrl+C without a selection is the break');
  await page.context().close();
}

async function pasteSession(browser, address) {
  const page = await newPage(browser, address);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: address });
  await waitForRow(page, /Press any key/, 'title');
  await page.keyboard.type('k');
  await waitForRow(page, /^Type STARTING BALANCE/, 'balance prompt');
  await typeLine(page, '0');
  await waitForRow(page, /^ 1 \) Enter Transaction Amount/, 'first amount prompt');
  // Amounts 1..40, each after its erased lines, then the empty answer.
  const filler = ('9'.repeat(pastedFillerWidth) + eraseLine).repeat(pastedFillers);
  let paste = '';
  for (let amount = 1; amount <= pastedAmounts; amount++) paste += filler + String(amount) + '\r';
  paste += '\r';
  await page.evaluate((text) => navigator.clipboard.writeText(text), paste);
  // Frames painted while the paste is typed, and the slices it is typed in.
  await page.evaluate(() => {
    window.pasteFrames = 0;
    const count = () => {
      window.pasteFrames++;
      if (!window.pasteDone) requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
    window.saidChanges = 0;
    new MutationObserver(() => window.saidChanges++).observe(document.getElementById('said'),
      { childList: true, characterData: true, subtree: true });
    const run = window.tallywise.page;
    const hand = run.handSlice.bind(run);
    window.pasteSlices = 0;
    run.handSlice = () => {
      window.pasteSlices++;
      hand();
    };
    const later = run.sliceSoon.bind(run);
    window.pasteTasks = 1;
    run.sliceSoon = () => {
      if (!run.sliceTask) window.pasteTasks++;
      later();
    };
  });
  await page.keyboard.press('Control+V');
  const screen = await waitForRow(page, /^Press any key to continue/, 'the listing pause after a paste');
  await page.evaluate(() => {
    window.pasteDone = true;
  });
  const [slices, tasks, frames] = await page.evaluate(() => [window.pasteSlices, window.pasteTasks, window.pasteFrames]);
  check(slices > 1 && tasks > 1, `the paste is typed in slices (${slices}) over several tasks (${tasks})`);
  check(frames > 1, `the page painted while the paste was typed (${frames} frames)`);
  const listed = screen.rows.filter((row) => row.startsWith('CREDIT:'));
  const balanceAfter = (n) => `$${(n * (n + 1)) / 2}.00`;
  check(listed.length > 0 && listed[listed.length - 1].endsWith(`BALANCE:     ${balanceAfter(20)}`),
    'the pasted amounts are listed to the pause after entry 20', listed[listed.length - 1]);
  // The live region speaks once the paste has been typed, once, and ends with the last line.
  const lastLine = `Line 20: credit $20.00, balance ${balanceAfter(20)}.`;
  const said = await waitInPage(page, (line) => document.getElementById('said').textContent.endsWith(line), lastLine)
    .then(() => page.evaluate(() => window.saidChanges), () => null);
  check(said === 1, 'the live region says a paste once, when it has been typed', `${said} changes: ${await page.textContent('#said')}`);
  await page.context().close();
}

async function leavingSession(browser, address) {
  const page = await newPage(browser, address);
  await waitForRow(page, /Press any key/, 'title');
  // Nothing typed yet: leaving asks nothing.
  let dialogs = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.type());
    dialog.dismiss();
  });
  await page.keyboard.type('k');
  await waitForRow(page, /^Type STARTING BALANCE/, 'balance prompt');
  await page.keyboard.type('12');
  await page.close({ runBeforeUnload: true });
  await waitInPage(page, () => true).catch(() => {});
  check(dialogs.includes('beforeunload'), 'leaving mid-pass asks first', JSON.stringify(dialogs));
  check(!page.isClosed(), 'the page stays when the question is declined');

  // After the end: the controls rest, a new run starts, the old hard copies stay.
  const again = await newPage(browser, address);
  await printHardCopy(again, workedExample.lines);
  await again.click('#break');
  await waitForRow(again, /^Hit any key to return to system$/, 'return prompt');
  await waitForKeyWait(again);
  await again.keyboard.type('k');
  await endedStatus(again);
  const rest = await again.evaluate(() => [...document.querySelectorAll('[data-run-control]')].every((c) => c.disabled));
  check(rest, 'the run controls rest after the end');
  check(await again.isVisible('#new-run'), 'after the end a control offers a new run');
  await again.click('#new-run');
  await waitForRow(again, /Press any key to continue/, 'title of the new run');
  check((await again.locator('#hard-copy-list li').count()) === 1, "the last run's hard copy stays downloadable");
  await again.context().close();
  await page.context().close();
}

// The printers whose name and control the page's layout put on different lines.
function printersApart(page) {
  return page.evaluate(() => [...document.querySelectorAll('select[data-printer]')].filter((select) => {
    const name = document.createRange();
    name.selectNodeContents(select.parentElement.firstChild);
    const words = name.getBoundingClientRect();
    const control = select.getBoundingClientRect();
    return words.bottom <= control.top || words.top >= control.bottom;
  }).map((select) => select.parentElement.textContent.trim().split(/\s/)[0]));
}

async function windowSession(browser, address) {
  const sizes = [];
  for (const window of windows) {
    const page = await newPage(browser, address, { viewport: window.viewport, deviceScaleFactor: window.deviceScaleFactor });
    await waitForRow(page, /Press any key/, 'title');
    const shown = await page.evaluate(() => {
      const box = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
      return {
        right: box.right, bottom: box.bottom, left: box.left, top: box.top,
        width: innerWidth, height: innerHeight, scrollWidth: document.documentElement.scrollWidth,
        font: window.tallywise.term.options.fontSize, ratio: devicePixelRatio,
      };
    });
    const devicePixels = shown.font * shown.ratio;
    check(shown.left >= 0 && shown.top >= 0 && shown.right <= shown.width && shown.bottom <= shown.height,
      `at ${window.name} the whole screen shows`, JSON.stringify(shown));
    check(shown.scrollWidth <= shown.width, `at ${window.name} nothing is cut off at the side`);
    check(Math.abs(devicePixels - Math.round(devicePixels)) < 1e-9, `at ${window.name} the font is whole device pixels (${devicePixels})`);
    const apart = await printersApart(page);
    check(apart.length === 0, `at ${window.name} each printer's name stands on the line of its control`, apart.join(', '));
    sizes.push(shown.right - shown.left);
    await screenshot(page, `window-${window.viewport.width}x${window.viewport.height}`);
    await page.context().close();
  }
  check(sizes[1] > 2 * sizes[0], 'the screen grows with the window', JSON.stringify(sizes));
}

async function phoneSession(browser, address) {
  const page = await newPage(browser, address, phone);
  check(await page.isVisible('#key-bar'), 'a touch screen has the key bar');
  const fits = await page.evaluate(() => document.querySelector('#terminal .xterm-screen').getBoundingClientRect().right <= innerWidth);
  check(fits, 'the screen fits the phone');
  const apart = await printersApart(page);
  check(apart.length === 0, "on the phone each printer's name stands on the line of its control", apart.join(', '));
  const tap = (name) => page.tap(`#key-bar button[data-key-name="${name}"]`);
  const names = { '-': 'minus', '.': 'point' };
  await waitForRow(page, /Press any key/, 'title');
  await tap('Enter');
  await waitForRow(page, /^Type STARTING BALANCE/, 'balance prompt');
  for (const line of workedExample.lines) {
    for (const character of line) await tap(names[character] || character);
    await tap('Enter');
  }
  await waitForRow(page, /^ 3 \) Enter Transaction Amount/, 'third prompt');
  // A wrong key and its correction by tapping: Backspace.
  await tap('7');
  await tap('Backspace');
  await tap('Enter');
  const screen = await waitForRow(page, /Final Balance:/, 'final balance by tapping');
  check(screen.rows[screen.row - 1].endsWith(workedExample.finalBalance), 'the worked example done by tapping');
  await screenshot(page, 'phone');
  await page.context().close();
}

async function accessibilitySession(browser, address) {
  const page = await newPage(browser, address);
  await page.addScriptTag({ content: axeSource });
  const axe = await page.evaluate(async () => (await window.axe.run()).violations.map((v) => `${v.id}: ${v.help}`));
  check(axe.length === 0, 'axe-core finds no violation', axe.join('\n        '));

  // Every control by keyboard: F2 leaves the screen, Tab goes on through the controls.
  await page.evaluate(() => window.tallywise.term.focus());
  await page.keyboard.press('F2');
  const reached = new Set();
  for (let step = 0; step < 30; step++) {
    reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.dataset.printer ||
      document.activeElement.textContent));
    await page.keyboard.press('Tab');
  }
  for (const control of ['copy-screen', 'break', 'screen-reader', 'print-at-once', 'bank-balance', 'Ctrl+T',
    ...constants.printers.map((p) => String(p.number))]) {
    check(reached.has(control), `the keyboard reaches ${control}`, [...reached].join(', '));
  }

  // The screen reader mode, remembered.
  await page.check('#screen-reader');
  await page.reload();
  await waitForKeyWait(page);
  check(await page.evaluate(() => window.tallywise.term.options.screenReaderMode), 'the screen reader mode is remembered');
  await page.uncheck('#screen-reader');

  // What the live region says.
  await page.evaluate(() => window.tallywise.term.focus());
  await typeWorkedExample(page);
  const saysPass = await waitInPage(page, () => {
    const said = document.getElementById('said').textContent;
    return said.includes('Line 2: debit $20.50, balance $129.50.') &&
      said.includes('Final balance $129.50, 1 credits, 1 debits.');
  }).then(() => true, () => false);
  check(saysPass, 'the live region says each listed line and the final balance', await page.textContent('#said'));
  await page.selectOption('select[data-printer="1"]', { label: 'not ready' });
  await page.keyboard.type('k');
  await waitForRow(page, /^Print HardCopy\?/, 'hard copy question');
  await typeLine(page, 'y');
  await waitForRow(page, /^Output to LPT1/, 'printer question');
  await page.keyboard.press('Enter');
  await endedStatus(page);
  const deviceTimeout = constants.errors.find((error) => error.number === 24);
  const status = await page.textContent('#status');
  check(status.includes(`error 24 (${deviceTimeout.message}): ${deviceTimeout.meaning}`),
    "the status line gives the error's meaning in words", status);
  const saysError = await waitInPage(page, () => document.getElementById('said').textContent.includes('error 24'))
    .then(() => true, () => false);
  check(saysError, 'the live region says the error', await page.textContent('#said'));
  await page.context().close();
}

// Types a pass (its balance and amounts) and prints its hard copy on LPT1, up to the next pass.
async function printHardCopy(page, lines) {
  await typePass(page, lines);
  await page.keyboard.type('k');
  await waitForRow(page, /^Print HardCopy\?/, 'hard copy question');
  await typeLine(page, 'y');
  await waitForRow(page, /^Output to LPT1/, 'printer question');
  await page.keyboard.press('Enter');
  await waitForRow(page, /^Input NEW STARTING BALANCE/, 'next pass');
}

// Prints a pass's hard copy; gives the sheet's lines as the Linux build prints them for the same
// keys.
async function printPass(page, pass) {
  await printHardCopy(page, pass.lines);
  return sheetLinesOf(linuxHardCopy(linuxProgram, pass.lines));
}

// The newest hard copy as CSV and as PDF: the CSV's amounts add up to its final balance, and
// the PDF's text is the printer's lines.
async function checkHardCopyData(page, pass, sheetLines) {
  const [csvDownload] = await Promise.all([page.waitForEvent('download'), page.click('#hard-copy-list li:first-child a[download$=".csv"]')]);
  const csv = readFileSync(await csvDownload.path(), 'latin1');
  const rows = csv.split('\r\n');
  check(rows[rows.length - 1] === '' && !/[^\r]\n/.test(csv), `${pass.name}: the CSV ends every row in CR LF`);
  const fields = rows.slice(0, -1).map((row) => row.split(','));
  check(fields.every((row) => row.length === 4), `${pass.name}: every CSV row has four fields`);
  const amounts = fields.slice(1).filter((row) => row[2] !== '').reduce((sum, row) => sum + cents(row[2]), 0n);
  const finalRow = fields.find((row) => row[1] === 'final balance');
  check(finalRow && amounts === cents(finalRow[3]) && finalRow[3] === pass.finalBalance,
    `${pass.name}: the CSV's amounts add up to the final balance`, csv);
  check(fields.some((row) => row.join(',') === pass.listedRow), `${pass.name}: the CSV lists each amount with its running balance`, csv);

  const [pdfDownload] = await Promise.all([page.waitForEvent('download'), page.click('#hard-copy-list li:first-child button.pdf')]);
  const pdf = pdfPages(readFileSync(await pdfDownload.path()), `hard-copy-${pass.file}.pdf`);
  check(JSON.stringify(pdf) === JSON.stringify([visibleLines(sheetLines)]), `${pass.name}: the PDF is the printer's lines on one page`,
    pdf.map((lines) => lines.join('\n')).join('\n--- page ---\n'));
}

async function hardCopySession(browser, address) {
  const page = await newPage(browser, address);
  const sheetLines = await printPass(page, hardCopyPasses[0]);

  // The printed sheet, with the browser's header and footer asked for: none fits the sheet.
  await page.emulateMedia({ media: 'print' });
  const printed = await page.pdf({ displayHeaderFooter: true, preferCSSPageSize: true, printBackground: false });
  await page.emulateMedia({ media: 'screen' });
  const printedPages = pdfPages(printed, 'printed-sheet.pdf');
  check(JSON.stringify(printedPages) === JSON.stringify([visibleLines(sheetLines)]), "the printed sheet holds the printer's lines alone",
    printedPages.map((lines) => lines.join('\n')).join('\n--- page ---\n'));

  // The PDF: jsPDF only when asked for.
  check(await page.evaluate(() => window.jspdf === undefined), 'the PDF library is not loaded before a PDF is asked for');
  await checkHardCopyData(page, hardCopyPasses[0], sheetLines);

  // The statement check, in exact cents.
  const statements = [
    ['130', 'Difference: 0.50'],
    ['129.50', 'agrees'],
    ['$1,000.05', 'Difference: 870.55'],
    ['129.4', 'Difference: -0.10'],
    ['12.345', 'dollars and cents'],
  ];
  for (const [typed, shown] of statements) {
    await page.fill('#bank-balance', typed);
    const difference = await page.textContent('#difference');
    check(difference.includes(shown), `the statement check of ${typed}`, difference);
  }
  await page.context().close();
}

// Amounts too wide for the sheet's dollar fields: the PDF is still the printer's lines.
async function wideAmountsSession(browser, address) {
  const page = await newPage(browser, address);
  const pass = hardCopyPasses[1];
  await checkHardCopyData(page, pass, await printPass(page, pass));
  await page.context().close();
}

async function fourPrintersSession(browser, address) {
  // The page's constants as the build writes them from a table with a fourth printer.
  const context = await browser.newContext();
  await context.route('**/tallywise-constants.js', async (route) => {
    const body = readFileSync(join(pageFolder, 'tallywise-constants.js'), 'utf8')
      .replace(/("printers": \[.*)\]/, '$1, {"name": "LPT4", "number": 4}]');
    await route.fulfill({ body, contentType: 'text/javascript' });
  });
  const page = await context.newPage();
  await page.goto(address);
  await waitForKeyWait(page);
  check((await page.locator('select[data-printer]').count()) === constants.printers.length + 1,
    'a fourth printer in the constants is a fourth printer control');
  await context.close();
}

async function offlineSession() {
  const server = await servePage(pageFolder);
  const address = `http://127.0.0.1:${server.address().port}/`;
  // A profile of its own on disk: an incognito one is never installable.
  const context = await chromium.launchPersistentContext(join(outputFolder, 'profile'), {
    executablePath: chromiumPath, args: chromiumArgs,
  });
  const page = context.pages()[0] || await context.newPage();
  page.on('pageerror', (error) => check(false, 'no error in the page', String(error)));
  await page.goto(address);
  await waitForKeyWait(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  // The worker takes the page over once it has kept every file.
  await waitInPage(page, () => navigator.serviceWorker.controller !== null);
  const client = await page.context().newCDPSession(page);
  const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0, 'installable as an app', JSON.stringify(installabilityErrors));
  await new Promise((done) => server.close(done));
  server.closeAllConnections();
  await page.reload();
  await typeWorkedExample(page);
  check(true, 'with the server gone the page loads and runs');
  await page.context().close();
}

const started = Date.now();
const server = await servePage(pageFolder);
const address = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
boundRun('page test', browser);
// The sessions run side by side, each in a context of its own, as many at once as there are
// cores (more only slow every page past its waits); those that use the clipboard, which every
// context of the browser shares, one after the other.
const sessions = [[clipboardSession, pasteSession], [leavingSession], [windowSession],
  [phoneSession], [accessibilitySession], [hardCopySession], [wideAmountsSession], [fourPrintersSession],
  [offlineSession]];
const waiting = sessions.slice();
try {
  await Promise.all(Array.from({ length: Math.min(sessions.length, availableParallelism()) }, async () => {
    while (waiting.length) await runInTurn(check, waiting.shift(), browser, address);
  }));
} finally {
  await browser.close();
  server.close();
}
console.log(`page test: ${((Date.now() - started) / 1000).toFixed(1)} s; screenshots in ${outputFolder}`);
console.log(results.summary());
process.exit(results.failed === 0 ? 0 : 1);
