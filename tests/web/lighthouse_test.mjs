// Lighthouse's pass-or-fail categories on the page, on its mobile preset in Debian's chromium,
// headless: accessibility and best practices each score 1, every audit passed. (Its performance
// score rests on simulated timing: bench/bench_page.mjs prints it.)
//
// Usage: node lighthouse_test.mjs PAGE_FOLDER
import { servePage } from '../../platform/web/serve_page.mjs';
import { auditsShort, lighthouseReport, makeChecks } from './page_checks.mjs';

const categories = ['accessibility', 'best-practices'];

const [pageFolder] = process.argv.slice(2);
if (!pageFolder) {
  console.error('usage: node lighthouse_test.mjs PAGE_FOLDER');
  process.exit(2);
}
const results = makeChecks();
const server = await servePage(pageFolder);
try {
  const report = await lighthouseReport(`http://127.0.0.1:${server.address().port}/`, categories);
  for (const category of categories) {
    const { score, title } = report.categories[category];
    results.check(score === 1, `Lighthouse: ${title} ${score}`, auditsShort(report, category).join('\n        '));
  }
} catch (error) {
  results.check(false, 'Lighthouse ran to its end', String(error.stack || error));
} finally {
  server.close();
}
console.log(results.summary());
process.exit(results.failed === 0 ? 0 : 1);
