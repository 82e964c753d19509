// Figures of the page, printed, not asserted: the time from a paste of a column of amounts to
// the program waiting again, for 1 MiB beside 64 KiB (the anchor, in the same run), each the
// median of a few runs; and Lighthouse's performance score on its mobile preset, with the
// timings it simulates. Usage: node bench_page.mjs PAGE_FOLDER
import { createRequire } from 'node:module';
import { servePage } from '../platform/web/serve_page.mjs';
import { chromiumArgs, chromiumPath, lighthouseReport } from '../tests/web/page_checks.mjs';

const webPackages = createRequire(new URL('../platform/web/package.json', import.meta.url));
const { chromium } = webPackages('playwright-core');
const folder = process.argv[2];
if (!folder) {
  console.error('usage: node bench_page.mjs PAGE_FOLDER');
  process.exit(2);
}
const runs = 5;
const server = await servePage(folder);
const address = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });

// Milliseconds from handing the page `bytes` of pasted amounts to the program waiting with
// nothing left to type, on a fresh page, and the frames the page painted meanwhile.
async function pasteTime(bytes) {
  const page = await browser.newPage();
  await page.goto(address);
  await page.waitForFunction(() => window.tallywise.page && window.tallywise.page.wakeUp !== null);
  return page.evaluate(async (size) => {
    const line = '1234.56\r';
    const text = 'k0\r' + line.repeat(Math.floor(size / line.length));
    const run = window.tallywise.page;
    let frames = 0;
    let typing = true;
    const count = () => {
      frames++;
      if (typing) requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
    const start = performance.now();
    run.type(text);
    while (run.typing() || run.wakeUp === null) await new Promise((r) => setTimeout(r, 0));
    typing = false;
    return { ms: performance.now() - start, frames };
  }, bytes).finally(() => page.close());
}

// The median run of `runs`, anchor and figure in turn.
const anchors = [];
const larges = [];
for (let run = 0; run < runs; run++) {
  anchors.push(await pasteTime(64 << 10));
  larges.push(await pasteTime(1 << 20));
}
const median = (list) => list.slice().sort((a, b) => a.ms - b.ms)[list.length >> 1];
const anchor = median(anchors);
const large = median(larges);
console.log(`paste of 64 KiB: ${anchor.ms.toFixed(0)} ms; of 1 MiB: ${large.ms.toFixed(0)} ms, ` +
  `${large.frames} frames painted meanwhile (${(large.ms / anchor.ms).toFixed(1)}x for 16x the bytes; ` +
  `medians of ${runs}; 1 MiB runs ${larges.map((r) => r.ms.toFixed(0)).join(', ')} ms)`);
await browser.close();

const report = await lighthouseReport(address, ['performance']);
const metrics = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'cumulative-layout-shift',
  'speed-index'];
console.log(`Lighthouse performance (mobile): ${report.categories.performance.score}; ` +
  metrics.map((id) => `${report.audits[id].title} ${report.audits[id].displayValue}`).join(', '));
server.close();
