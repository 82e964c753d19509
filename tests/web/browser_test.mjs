// The page in a real browser: Debian's chromium, headless, driven by playwright-core. Real key
// presses go into the page's terminal and its screen is read back from xterm.js (text and
// colours). The stages: the title, the worked example, a hard copy (its download is byte for
// byte the Linux build's hard copy of the same keys), the editing keys and the page's key
// controls, 45 entries with both listing pauses, a printer made not ready (error 24) and one
// out of paper (error 27), Break, and leaving the page. Each stage leaves a screenshot in the
// output folder, which holds only this run's.
//
// Usage: node browser_test.mjs PAGE_FOLDER LINUX_TALLYWISE OUTPUT_FOLDER
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { servePage } from '../../platform/web/serve_page.mjs';
import {
  boundRun, chromiumArgs, chromiumPath, colour, endedStatus, foregroundAt, linuxHardCopy, makeChecks, openPage,
  runInTurn, sheetLinesOf, testArguments, typeLine, waitForKeyWait, waitForRow,
} from './page_checks.mjs';

// playwright-core is installed with the page's packages, pinned by their lock file.
const webPackages = createRequire(new URL('../../platform/web/package.json', import.meta.url));
const { chromium } = webPackages('playwright-core');

const { pageFolder, linuxProgram, outputFolder } = testArguments('browser_test.mjs');

const results = makeChecks();
const { check, summary } = results;

async function screenshot(page, name) {
  await page.screenshot({ path: join(outputFolder, name + '.png'), fullPage: true });
}

async function firstSession(browser, address) {
  const page = await openPage(browser, address, check);

  /* the title */
  let screen = await waitForRow(page, /Press any key to continue\.\.\./, 'title');
  check(screen.rows[4].trim() === 'Tallywise - Version 1.0', 'the title on row 5', screen.rows[4]);
  check(screen.rows[4].indexOf('Tallywise') === 24, 'the title at column 25');
  check((await foregroundAt(page, 5, 25)) === colour.brightGreen, 'the title in bright green');
  check(screen.rows[8].includes('... a simple checkbook program ...'), 'the title tells what it is');
  await screenshot(page, '1-title');

  /* the worked example */
  await page.keyboard.type('k');
  await waitForRow(page, /^Type STARTING BALANCE, then press <ENTER>:$/, 'balance prompt');
  await typeLine(page, '100');
  await waitForRow(page, /^ 1 \) Enter Transaction Amount: \$$/, 'first amount prompt');
  await typeLine(page, '50');
  await waitForRow(page, /^ 2 \) Enter Transaction Amount: \$$/, 'second amount prompt');
  await typeLine(page, '-20.5');
  await waitForRow(page, /^ 3 \) Enter Transaction Amount: \$$/, 'third amount prompt');
  await page.keyboard.press('Enter');
  screen = await waitForRow(page, /Final Balance:/, 'final balance');
  const expected = [
    'Type STARTING BALANCE, then press <ENTER>: 100',
    '*** Limit 60 Transactions per Pass ***',
    '',
    '',
    'Transaction Entry Options: ##### credits, -##### debits, <ENTER> subtotals',
    "Note: Don't forget to enter a - for debit entries!",
    '',
    ' 1 ) Enter Transaction Amount: $ 50',
    ' 2 ) Enter Transaction Amount: $ -20.5',
    ' 3 ) Enter Transaction Amount: $',
    '='.repeat(77),
    'CREDIT:     $50.00                                       BALANCE:     $150.00',
    ' DEBIT:    -$20.50                                       BALANCE:     $129.50',
    '',
    '-'.repeat(77),
    '                                                   Final Balance:     $129.50',
    'Press any key to continue...',
  ];
  const shown = screen.rows.slice(0, expected.length);
  check(JSON.stringify(shown) === JSON.stringify(expected), 'the worked example, row by row',
    shown.join('\n'));
  // Row 12's credit "$50.00" starts at column 13, row 13's debit "-$20.50" at 12, each balance
  // at column 71, the final balance at 71 of row 16.
  const colours = [
    ['the credit in green', 12, 13, colour.brightGreen],
    ['the debit in red', 13, 12, colour.brightRed],
    ['a balance in magenta', 12, 71, colour.brightMagenta],
    ['the final balance in green', 16, 71, colour.brightGreen],
  ];
  for (const [what, row, column, expectedColour] of colours) {
    const shownColour = await foregroundAt(page, row, column);
    check(shownColour === expectedColour, what, `colour ${shownColour}`);
  }
  await screenshot(page, '2-worked-example');

  /* a hard copy, printed and downloaded */
  await page.keyboard.type('k');
  await waitForRow(page, /^Print HardCopy\? \(Y\/N, ENTER = NO\):\?$/, 'hard copy question');
  await typeLine(page, 'y');
  await waitForRow(page, /^Output to LPT1, LPT2 or LPT3\? \(ENTER = LPT1\):/, 'printer question');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.tallywise.page.hardCopies.length === 1);
  await waitForRow(page, /^Input NEW STARTING BALANCE\? \(Y\/N, NO=Default\) \?$/, 'next pass');
  await page.waitForFunction(() => window.printDialogs === 1);
  check(true, 'the print dialog opened for the hard copy');
  const reference = linuxHardCopy(linuxProgram);
  const sheetLines = sheetLinesOf(reference);
  check((await page.textContent('#sheet')) === sheetLines.join('\n'), "the sheet holds the hard copy's lines");
  // The sheet as the browser prints it: the lines in one monospace block on one page (a block
  // for each page of the hard copy).
  await page.emulateMedia({ media: 'print' });
  await screenshot(page, '3-hard-copy-sheet');
  const pdf = await page.pdf({ path: join(outputFolder, '3-hard-copy.pdf'), format: 'A4' });
  const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page(?![a-z])/g) || []).length;
  check(pages === 1, 'the printed hard copy is one sheet', `${pages} pages`);
  const sheetFont = await page.$eval('#sheet pre', (sheetPage) => getComputedStyle(sheetPage).fontFamily);
  check(/mono/i.test(sheetFont), 'the sheet is set in a monospace font', sheetFont);
  await page.emulateMedia({ media: 'screen' });
  const [download] = await Promise.all([page.waitForEvent('download'),
    page.click('#hard-copy-list li:first-child a[download$=".PRN"]')]);
  const downloaded = readFileSync(await download.path());
  check(download.suggestedFilename() === 'LPT1-1.PRN', 'the download is named for its printer',
    download.suggestedFilename());
  check(Buffer.compare(downloaded, reference) === 0,
    `the download's ${downloaded.length} bytes are the Linux build's hard copy (${reference.length})`,
    JSON.stringify(downloaded.toString('latin1')) + '\n        ' + JSON.stringify(reference.toString('latin1')));
  await screenshot(page, '3-hard-copy');
  // The download link took the keyboard: the terminal has it back for the next answer.
  const focused = await page.waitForFunction(
    () => document.activeElement === window.tallywise.term.textarea, null, { timeout: 2000 })
    .then(() => true, () => false);
  check(focused, 'the terminal has the keyboard again after the download');

  /* the editing keys and the page's controls for the keys the browser keeps */
  await typeLine(page, 'y');
  await waitForRow(page, /^Enter NEW STARTING BALANCE, then press <ENTER>:$/, 'new balance prompt');
  await page.keyboard.type('777');
  await page.keyboard.press('Escape');            // the line is erased
  await page.keyboard.type('1234');
  await page.keyboard.press('Home');
  await page.keyboard.press('Delete');            // 234
  await page.keyboard.press('End');
  await page.keyboard.press('Backspace');         // 23
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Insert');
  await page.keyboard.type('9');                  // 293, inserted
  await page.keyboard.press('Home');
  await page.click('#keys button[data-keys="\u000e"]'); // Ctrl+N: to the end
  await page.keyboard.type('0');                  // 2930
  screen = await waitForRow(page, /^Enter NEW STARTING BALANCE, then press <ENTER>: 2930$/, 'edited line');
  await page.click('#keys button[data-keys="\u0014"]'); // Ctrl+T: the function-key line
  screen = await waitForRow(page, /^1       2       3       4       5       6       7       8       9       10/,
    'function-key line');
  check(screen.row === 25, 'Ctrl+T shows the function-key line on row 25');
  await screenshot(page, '4-editing-keys');
  await page.click('#keys button[data-keys="\u0014"]');
  await page.keyboard.press('Enter');

  /* 45 entries and both listing pauses */
  for (let amount = 1; amount <= 45; amount++) {
    const prompt = new RegExp(`^ ${amount} \\) Enter Transaction Amount: \\$$`);
    await waitForRow(page, prompt, `amount prompt ${amount}`);
    await typeLine(page, String(amount));
  }
  await waitForRow(page, /^ 46 \) Enter Transaction Amount: \$$/, 'amount prompt 46');
  await page.keyboard.press('Enter');
  // The running balance of entry n: 2930 plus 1 + 2 + ... + n.
  const balanceAfter = (n) => `$${2930 + (n * (n + 1)) / 2}.00`;
  for (const [pause, entry] of [[1, 20], [2, 40]]) {
    screen = await waitForRow(page, /^Press any key to continue\.\.\./, `listing pause ${pause}`);
    const listed = screen.rows.filter((row) => row.startsWith('CREDIT:'));
    const last = listed[listed.length - 1] || '';
    check(last.endsWith(`BALANCE:    ${balanceAfter(entry)}`) && last.includes(`$${entry}.00`),
      `the listing pauses after entry ${entry}`, last);
    check(screen.rows.every((row) => !row.includes(`$${entry + 1}.00 `)),
      `entry ${entry + 1} waits for the key`);
    await screenshot(page, `5-listing-pause-${pause}`);
    await page.keyboard.type('k');
    await waitForRow(page, new RegExp(`\\$${entry + 1}\\.00 `), `the listing goes on after entry ${entry}`);
  }
  screen = await waitForRow(page, /Final Balance:/, 'final balance of 45 entries');
  check(screen.rows[screen.row - 1].endsWith(`Final Balance:    ${balanceAfter(45)}`),
    'the final balance of 45 entries after the edited balance', screen.rows[screen.row - 1]);
  await screenshot(page, '5-listing-end');

  /* a printer made not ready */
  await page.selectOption('select[data-printer="1"]', { label: 'not ready' });
  await page.keyboard.type('k');
  await waitForRow(page, /^Print HardCopy\?/, 'hard copy question again');
  await typeLine(page, 'y');
  await waitForRow(page, /^Output to LPT1/, 'printer question again');
  await page.keyboard.press('Enter');
  screen = await waitForRow(page, /^AN ERROR HAS OCCURED\.\.\. EXITING TO DOS!$/, 'error screen');
  check(screen.rows.some((row) => row === 'ERROR CODE:  24'), 'the error screen shows error 24',
    screen.rows.join('\n'));
  await screenshot(page, '6-printer-not-ready');
  check((await endedStatus(page)) === 0, 'the program ends with status 0 after the error screen');
  await page.context().close();
}

async function outOfPaperSession(browser, address) {
  const page = await openPage(browser, address, check);
  await waitForRow(page, /Press any key to continue/, 'title');
  await page.keyboard.type('k');
  await waitForRow(page, /^Type STARTING BALANCE/, 'balance prompt');
  await typeLine(page, '10');
  await waitForRow(page, /^ 1 \) Enter Transaction Amount: \$$/, 'first amount prompt');
  await typeLine(page, '5');
  await waitForRow(page, /^ 2 \) Enter Transaction Amount: \$$/, 'second amount prompt');
  await page.keyboard.press('Enter');
  await waitForRow(page, /Final Balance:/, 'final balance');
  await page.selectOption('select[data-printer="2"]', { label: 'out of paper' });
  await page.keyboard.type('k');
  await waitForRow(page, /^Print HardCopy\?/, 'hard copy question');
  await typeLine(page, 'y');
  await waitForRow(page, /^Output to LPT1/, 'printer question');
  await typeLine(page, 'lpt2');
  const screen = await waitForRow(page, /^AN ERROR HAS OCCURED\.\.\. EXITING TO DOS!$/, 'error screen');
  check(screen.rows.some((row) => row === 'ERROR CODE:  27'), 'a printer out of paper is error 27',
    screen.rows.join('\n'));
  await screenshot(page, '7-printer-out-of-paper');
  check((await endedStatus(page)) === 0, 'the program ends after the out-of-paper error screen');
  await page.context().close();
}

async function breakSession(browser, address) {
  const page = await openPage(browser, address, check);
  await waitForRow(page, /Press any key to continue/, 'title');
  await page.keyboard.type('k');
  await waitForRow(page, /^Type STARTING BALANCE/, 'balance prompt');
  await page.keyboard.type('12');
  await page.click('#break');
  await waitForRow(page, /\*Break\*/, 'the break');
  await waitForRow(page, /^Hit any key to return to system$/, 'the return prompt after Break');
  await screenshot(page, '8-break');
  await waitForKeyWait(page);
  await page.keyboard.type('k');
  check((await endedStatus(page)) === 0, 'the program ends after Break');
  await page.context().close();
}

async function stopSession(browser, address) {
  const page = await openPage(browser, address, check);
  await waitForRow(page, /Press any key to continue/, 'title');
  await page.keyboard.type('k');
  await waitForRow(page, /^Type STARTING BALANCE/, 'balance prompt');
  await screenshot(page, '9-before-leaving');
  // Leaving the page: the program is asked to stop and ends through its way out. The page keeps
  // the end's status for the tab, where the next page of the same address reads it.
  await page.goto(address + 'tallywise-page.css');
  const status = await page.evaluate(() => sessionStorage.getItem('tallywise-last-end'));
  check(status === '0', 'leaving the page ends the program with status 0', `status ${status}`);
  await page.context().close();
}

const started = Date.now();
const server = await servePage(pageFolder);
const address = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
boundRun('browser test', browser);
try {
  await runInTurn(check, [firstSession, outOfPaperSession, breakSession, stopSession], browser, address);
} finally {
  await browser.close();
  server.close();
}
console.log(`browser test: ${((Date.now() - started) / 1000).toFixed(1)} s; screenshots in ${outputFolder}`);
writeFileSync(join(outputFolder, 'result.txt'), results.failures.join('\n') + '\n');
console.log(summary());
process.exit(results.failed === 0 ? 0 : 1);
