// Prints the sizes of the page's files, as served and compressed, as a Markdown table, for the
// page's benchmark and the browser tests' log. Usage: node page_sizes.mjs PAGE_FOLDER
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node page_sizes.mjs PAGE_FOLDER');
  process.exit(2);
}
const number = (n) => n.toLocaleString('en-US');
const rows = [];
let total = [0, 0, 0];
// Loaded only when a PDF is asked for, so not part of a visit's bytes.
const onDemand = new Set(['jspdf.umd.min.js']);
for (const name of readdirSync(folder).sort()) {
  const file = join(folder, name);
  if (!statSync(file).isFile()) continue;
  const body = readFileSync(file);
  const sizes = [body.length, gzipSync(body, { level: 9 }).length,
    brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length];
  rows.push(`| \`${name}\`${onDemand.has(name) ? ' (only for a PDF)' : ''} | ${sizes.map(number).join(' | ')} |`);
  if (!onDemand.has(name)) total = total.map((sum, i) => sum + sizes[i]);
}
console.log('| file | bytes | gzip -9 | brotli |');
console.log('|---|---|---|---|');
for (const row of rows) console.log(row);
console.log(`| a visit, everything but the PDF library | ${total.map(number).join(' | ')} |`);
