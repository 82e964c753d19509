// The page's server on a folder of its own making: what each kind of request is answered with.
// Run with node --test.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { gunzipSync, brotliDecompressSync } from 'node:zlib';
import { servePage } from '../../platform/web/serve_page.mjs';

const serverScript = fileURLToPath(new URL('../../platform/web/serve_page.mjs', import.meta.url));
const page = '<!doctype html><title>x</title>' + 'x'.repeat(2000);
let server;
let port;
let top;
let folder;

before(async () => {
  top = mkdtempSync(join(tmpdir(), 'serve-page-'));
  folder = join(top, 'page');
  mkdirSync(folder);
  writeFileSync(join(folder, 'index.html'), page);
  writeFileSync(join(folder, 'a.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  writeFileSync(join(folder, 'app.webmanifest'), '{}');
  writeFileSync(join(folder, 'icon.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47]));
  writeFileSync(join(top, 'secret.txt'), 'outside');
  server = await servePage(folder);
  port = server.address().port;
});
after(() => {
  server.close();
  rmSync(top, { recursive: true, force: true });
});

// One raw request; the path goes out exactly as given.
function get(path, { method = 'GET', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const sent = request({ host: '127.0.0.1', port, path, method, headers }, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(parts) }));
    });
    sent.on('error', reject);
    sent.end();
  });
}

test('each path is answered with its status', async () => {
  const cases = [
    ['/', 200],
    ['/index.html', 200],
    ['/%E0%A4%A', 400],            // a malformed escape
    ['/%', 400],
    ['/../secret.txt', 404],       // outside the folder
    ['/%2e%2e/secret.txt', 404],
    ['/..%2fsecret.txt', 404],
    ['/missing.js', 404],
    ['/index.html%00.js', 404],
  ];
  for (const [path, status] of cases) assert.equal((await get(path)).status, status, path);
});

test('the types of the page files', async () => {
  const cases = [
    ['/index.html', 'text/html; charset=utf-8'],
    ['/a.wasm', 'application/wasm'],
    ['/app.webmanifest', 'application/manifest+json'],
    ['/icon.png', 'image/png'],
  ];
  for (const [path, type] of cases) assert.equal((await get(path)).headers['content-type'], type, path);
});

test('compressed as the browser accepts, with a tag that revalidates to 304', async () => {
  const cases = [
    ['br, gzip', 'br', brotliDecompressSync],
    ['gzip', 'gzip', gunzipSync],
    ['gzip;q=0', undefined, (body) => body],
    ['', undefined, (body) => body],
  ];
  const tags = new Set();
  for (const [accept, encoding, decode] of cases) {
    const first = await get('/index.html', { headers: { 'accept-encoding': accept } });
    assert.equal(first.headers['content-encoding'], encoding, accept);
    assert.equal(decode(first.body).toString(), page, accept);
    assert.ok(first.headers.etag, accept);
    tags.add(first.headers.etag);
    const again = await get('/index.html', {
      headers: { 'accept-encoding': accept, 'if-none-match': first.headers.etag },
    });
    assert.equal(again.status, 304, accept);
    assert.equal(again.body.length, 0, accept);
  }
  // The plain body and each encoding have tags of their own.
  assert.equal(tags.size, 3);
  assert.ok((await get('/index.html', { headers: { 'accept-encoding': 'gzip' } })).body.length < page.length / 4);
});

test('a file added or changed after the start is served as it is now', async () => {
  const texts = ['the first text', 'a second, longer text'];
  const tags = new Set();
  for (const text of texts) {
    writeFileSync(join(folder, 'late.txt'), text);
    const answer = await get('/late.txt', { headers: { 'accept-encoding': 'br' } });
    assert.equal(answer.status, 200, text);
    assert.equal(brotliDecompressSync(answer.body).toString(), text);
    tags.add(answer.headers.etag);
  }
  assert.equal(tags.size, texts.length);
});

test('HEAD gives the headers without the body; other methods are refused', async () => {
  const head = await get('/index.html', { method: 'HEAD' });
  assert.equal(head.status, 200);
  assert.equal(Number(head.headers['content-length']), page.length);
  assert.equal(head.body.length, 0);
  assert.equal((await get('/index.html', { method: 'POST' })).status, 405);
});

test('a busy port is one line and status 1', () => {
  const run = spawnSync(process.execPath, [serverScript, folder, String(port)], { encoding: 'utf8', timeout: 10000 });
  assert.equal(run.status, 1);
  assert.equal(run.stdout, '');
  assert.equal(run.stderr, `serve_page: port ${port} on 127.0.0.1 is in use\n`);
});
