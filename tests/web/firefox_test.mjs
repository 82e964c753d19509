// The core of the page in Debian's firefox-esr, headless, driven by puppeteer-core over WebDriver
// BiDi: the title, the worked example typed with real keys, and a hard copy whose download
// holds byte for byte the Linux build's hard copy of the same keys.
//
// Usage: node firefox_test.mjs PAGE_FOLDER LINUX_TALLYWISE
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { servePage } from '../../platform/web/serve_page.mjs';
import {
  boundRun, linuxHardCopy, makeChecks, typeLine, typeWorkedExample, waitForKeyWait, waitForRow, waitInPage,
  workedExample,
} from './page_checks.mjs';

const webPackages = createRequire(new URL('../../platform/web/package.json', import.meta.url));
const puppeteer = webPackages('puppeteer-core');

const [pageFolder, linuxProgram] = process.argv.slice(2);
if (!linuxProgram) {
  console.error('usage: node firefox_test.mjs PAGE_FOLDER LINUX_TALLYWISE');
  process.exit(2);
}
const results = makeChecks();
const { check } = results;

const server = await servePage(pageFolder);
const address = `http://127.0.0.1:${server.address().port}/`;
const browser = await puppeteer.launch({
  browser: 'firefox',
  executablePath: '/usr/bin/firefox-esr',
  headless: true,
  // The print dialog is counted, not opened, as in the Chromium tests.
  extraPrefsFirefox: { 'print.always_print_silent': true },
});
boundRun('Firefox test', browser);
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => check(false, 'no error in the page', String(error)));
  await page.evaluateOnNewDocument(() => {
    window.print = () => {};
  });
  await page.goto(address);
  await waitForKeyWait(page);
  check((await page.title()) === 'Tallywise', 'the page is titled Tallywise');
  let screen = await waitForRow(page, /Press any key to continue\.\.\./, 'title');
  check(screen.rows[4].trim() === 'Tallywise - Version 1.0', 'the title on row 5', screen.rows[4]);
  screen = await typeWorkedExample(page);
  check(screen.rows[screen.row - 1].endsWith(`Final Balance:     $${workedExample.finalBalance}`),
    'the worked example in Firefox', screen.rows.join('\n'));
  await page.keyboard.type('k');
  await waitForRow(page, /^Print HardCopy\?/, 'hard copy question');
  await typeLine(page, 'y');
  await waitForRow(page, /^Output to LPT1/, 'printer question');
  await page.keyboard.press('Enter');
  await waitInPage(page, () => document.querySelector('#hard-copy-list a[download$=".PRN"]') !== null);
  // What the download link gives, read through the page.
  const downloaded = Buffer.from(await page.evaluate(async () => {
    const link = document.querySelector('#hard-copy-list a[download$=".PRN"]');
    return Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
  }));
  const reference = linuxHardCopy(resolve(linuxProgram));
  check(Buffer.compare(downloaded, reference) === 0,
    `the download's ${downloaded.length} bytes are the Linux build's hard copy (${reference.length})`);
} catch (error) {
  check(false, 'the Firefox test ran to its end', String(error.stack || error));
} finally {
  await browser.close();
  server.close();
}
console.log(results.summary());
process.exit(results.failed === 0 ? 0 : 1);
