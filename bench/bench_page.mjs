// Figures of the page, printed, not asserted: the time from a paste of a column of amounts to
// the program waiting again, for 1 MiB beside 64 KiB (the anchor, in the same run), and
// Lighthouse's scores on its mobile preset. Usage: node bench_page.mjs PAGE_FOLDER
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { servePage } from '../platform/web/serve_page.mjs';

const webPackages = createRequire(new URL('../platform/web/package.json', import.meta.url));
const { chromium } = webPackages('playwright-core');
const folder = process.argv[2];
if (!folder) {
  console.error('usage: node bench_page.mjs PAGE_FOLDER');
  process.exit(2);
}
const root = process.getuid && process.getuid() === 0;
const server = await servePage(folder);
const address = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: root ? ['--no-sandbox'] : [] });

// Milliseconds from handing the page `bytes` of pasted amounts to the program waiting with
// nothing left to type.
async function pasteTime(bytes) {
  const page = await browser.newPage();
  await page.goto(address);
  await page.waitForFunction(() => window.tallywise.page && window.tallywise.page.wakeUp !== null);
  return page.evaluate(async (size) => {
    const line = '1234.56\r';
    const text = 'k0\r' + line.repeat(Math.floor(size / line.length));
    const run = window.tallywise.page;
    const start = performance.now();
    run.type(text);
    while (run.typing() || run.wakeUp === null) await new Promise((r) => setTimeout(r, 0));
    return performance.now() - start;
  }, bytes).finally(() => page.close());
}

const anchor = await pasteTime(64 << 10);
const large = await pasteTime(1 << 20);
console.log(`paste of 64 KiB: ${anchor.toFixed(0)} ms; of 1 MiB: ${large.toFixed(0)} ms ` +
  `(${(large / anchor).toFixed(1)}x for 16x the bytes)`);
await browser.close();

const lighthouse = webPackages.resolve('lighthouse/cli/index.js');
const report = JSON.parse(execFileSync(process.execPath, [lighthouse, address, '--output=json', '--quiet',
  `--chrome-flags=--headless${root ? ' --no-sandbox' : ''}`, '--only-categories=performance,accessibility,best-practices'],
{ env: { ...process.env, CHROME_PATH: '/usr/bin/chromium' }, maxBuffer: 1 << 28 }).toString());
for (const [name, category] of Object.entries(report.categories)) console.log(`Lighthouse ${name}: ${category.score}`);
server.close();
