// What the browser tests share: the count of checks, reading the page's terminal back (its
// rows and colours), waiting for a screen, typing an answer, and the Linux build's hard copy of
// the worked example to compare the page's with. The page calls work the same in playwright
// and in puppeteer.
import { execFile, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

// Debian's chromium, and what it is started with: root has no sandbox to run a browser in.
export const chromiumPath = '/usr/bin/chromium';
export const chromiumArgs = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];

// How long one expected screen may take to show.
export const screenWaitMs = 10000;
// The PC colours the checks look for, as the terminal's ANSI palette indexes (PC red and blue
// trade places there).
export const colour = { brightGreen: 10, brightRed: 9, brightMagenta: 13 };
// The worked example's answers: the balance and two amounts (each line then Enter), then the
// empty answer; its final balance.
export const workedExample = { lines: ['100', '50', '-20.5'], finalBalance: '129.50' };

// The checks of one test run, counted; `summary` ends it with "N passed, N failed".
export function makeChecks() {
  const results = { passed: 0, failed: 0, failures: [] };
  results.check = (condition, what, detail = '') => {
    if (condition) {
      results.passed++;
      console.log(`ok      ${what}`);
    } else {
      results.failed++;
      results.failures.push(what);
      console.log(`FAILED  ${what}${detail ? '\n        ' + detail : ''}`);
    }
  };
  results.summary = () => `${results.passed} passed, ${results.failed} failed`;
  return results;
}

// A browser test's arguments, PAGE_FOLDER LINUX_TALLYWISE OUTPUT_FOLDER, or its usage and status
// 2; the output folder is emptied, so that it holds only this run's.
export function testArguments(script) {
  const [pageFolder, linuxProgram, outputFolder] = process.argv.slice(2);
  if (!outputFolder) {
    console.error(`usage: node ${script} PAGE_FOLDER LINUX_TALLYWISE OUTPUT_FOLDER`);
    process.exit(2);
  }
  rmSync(outputFolder, { recursive: true, force: true });
  mkdirSync(outputFolder, { recursive: true });
  return { pageFolder, linuxProgram: resolve(linuxProgram), outputFolder };
}

// A page of its own (in a browser context of its own, with `options`) on the page at `address`,
// through playwright, once the program waits for its first key; an error in the page is a failed
// check. The print dialog is counted where the page opens it, and not opened: headless Chromium
// has no dialog to show and stays "being printed" for good. The tests print the sheet by the
// browser's own print to PDF, from the same print layout the dialog would use.
export async function openPage(browser, address, check, options = {}) {
  // A context made here, not the page's own: a page closed with its beforeunload run must be
  // able to stay open.
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  page.on('pageerror', (error) => check(false, 'no error in the page', String(error)));
  await page.addInitScript(() => {
    window.printDialogs = 0;
    window.print = () => {
      window.printDialogs++;
    };
  });
  await page.goto(address);
  await waitForKeyWait(page);
  return page;
}

// Bounds a test's run inside the outer bound of the script that starts it
// (TW_BROWSER_TEST_SECONDS): past it the test fails, and its browser is ended with it, so that
// nothing is left running.
export function boundRun(what, browser) {
  const testSeconds = Number(process.env.TW_BROWSER_TEST_SECONDS || 150);
  setTimeout(() => {
    console.log(`FAILED  the ${what} ran past ${testSeconds} s`);
    browser.process()?.kill('SIGKILL');
    process.exit(1);
  }, testSeconds * 1000).unref();
}

// Runs `sessions` one after the other with `args`; one that throws is a failed check, and the
// next runs all the same.
export async function runInTurn(check, sessions, ...args) {
  for (const session of sessions) {
    try {
      await session(...args);
    } catch (error) {
      check(false, `${session.name} ran to its end`, String(error.stack || error));
    }
  }
}

// A pass's keys for the Linux build, whole batch: the title's key, the balance and the amounts
// (the worked example's unless `lines` are given), the empty answer, the final wait's key, a
// hard copy on LPT1, and the next pass answered through to the exit. Gives the printer's bytes.
export function linuxHardCopy(linuxProgram, lines = workedExample.lines) {
  const folder = mkdtempSync(join(tmpdir(), 'tallywise-browser-'));
  const printer = join(folder, 'lpt1.prn');
  try {
    const run = spawnSync(linuxProgram, [], {
      cwd: folder,
      input: 'k' + lines.join('\n') + '\n\nky\n\nn\n\nk\nY\n',
      env: { ...process.env, TALLYWISE_LPT1: printer },
      timeout: 20000,
    });
    if (run.status !== 0) throw new Error(`the Linux build ended with ${run.status} ${run.error || ''}: ${run.stderr}`);
    return readFileSync(printer);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The hard copy's lines as the sheet shows them: no form feed, no line end after the last.
export function sheetLinesOf(bytes) {
  return bytes.toString('latin1').replace(/\f/g, '').replace(/(\r\n)+$/, '').split('\r\n');
}

// Lighthouse's report on the page at `address` for its `categories`, on Lighthouse's mobile
// preset (a slow phone, simulated), in Debian's chromium, headless. The command line runs as a
// child, so that a server in this process goes on answering it.
export async function lighthouseReport(address, categories) {
  const webPackages = createRequire(new URL('../../platform/web/package.json', import.meta.url));
  const cli = webPackages.resolve('lighthouse/cli/index.js');
  const { stdout } = await promisify(execFile)(process.execPath, [cli, address, '--output=json', '--quiet',
    `--chrome-flags=${['--headless', ...chromiumArgs].join(' ')}`, `--only-categories=${categories.join(',')}`],
  { env: { ...process.env, CHROME_PATH: chromiumPath }, maxBuffer: 1 << 28 });
  return JSON.parse(stdout);
}

// The audits of a report's category that fall short, "id: title (what it found)".
export function auditsShort(report, category) {
  return report.categories[category].auditRefs
    .map((ref) => report.audits[ref.id])
    .filter((audit) => audit.score !== null && audit.score < 1 && audit.scoreDisplayMode !== 'informative' &&
      audit.scoreDisplayMode !== 'manual')
    .map((audit) => `${audit.id}: ${audit.title}${audit.displayValue ? ' (' + audit.displayValue + ')' : ''}`);
}

// Waits until `predicate(arg)` holds in the page, polled at each frame: playwright takes the
// argument before the options, puppeteer after them.
export function waitInPage(page, predicate, arg, timeout = screenWaitMs) {
  const options = { timeout, polling: 'raf' };
  return typeof page.browserContext === 'function'
    ? page.waitForFunction(predicate, options, arg)
    : page.waitForFunction(predicate, arg, options);
}

export async function screenRows(page) {
  return page.evaluate(() => {
    const buffer = window.tallywise.term.buffer.active;
    const rows = [];
    for (let y = 0; y < 25; y++) rows.push(buffer.getLine(y).translateToString(true).trimEnd());
    return rows;
  });
}

// The palette index of the foreground at a cell (row and column from 1), -1 for the default.
export async function foregroundAt(page, row, column) {
  return page.evaluate(([y, x]) => {
    const cell = window.tallywise.term.buffer.active.getLine(y).getCell(x);
    return cell.isFgPalette() ? cell.getFgColor() : -1;
  }, [row - 1, column - 1]);
}

// Waits until some row matches `pattern`; gives the rows and the 1-based row that matched.
export async function waitForRow(page, pattern, what, timeout = screenWaitMs) {
  try {
    await waitInPage(page, ([source, flags]) => {
      const buffer = window.tallywise.term.buffer.active;
      const expression = new RegExp(source, flags);
      for (let y = 0; y < 25; y++) {
        if (expression.test(buffer.getLine(y).translateToString(true).trimEnd())) return true;
      }
      return false;
    }, [pattern.source, pattern.flags], timeout);
  } catch {
    throw new Error(`${what}: no row matches ${pattern}; the screen:\n${(await screenRows(page)).join('\n')}`);
  }
  const rows = await screenRows(page);
  return { rows, row: rows.findIndex((row) => pattern.test(row)) + 1 };
}

// Waits until the program waits for a key: a key typed before (during the pause at the return
// prompt, say) may be thrown away, as the program means it to be.
export async function waitForKeyWait(page) {
  await waitInPage(page, () => window.tallywise.page && window.tallywise.page.wakeUp !== null);
}

export async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

export async function endedStatus(page) {
  await waitInPage(page, () => window.tallywise.page.ended !== null);
  return page.evaluate(() => window.tallywise.page.ended);
}

// From the title to the worked example's final balance, typed.
export async function typeWorkedExample(page) {
  return typePass(page, workedExample.lines);
}

// From the title to a pass's final balance, typed: the starting balance and the amounts, each
// line then Enter, then the empty answer.
export async function typePass(page, lines) {
  await waitForRow(page, /Press any key to continue\.\.\./, 'title');
  await page.keyboard.type('k');
  await waitForRow(page, /^Type STARTING BALANCE, then press <ENTER>:$/, 'balance prompt');
  for (const [index, line] of lines.entries()) {
    await typeLine(page, line);
    await waitForRow(page, new RegExp(`^ ${index + 1} \\) Enter Transaction Amount: \\$$`), `prompt ${index + 1}`);
  }
  await page.keyboard.press('Enter');
  return waitForRow(page, /Final Balance:/, 'final balance');
}
