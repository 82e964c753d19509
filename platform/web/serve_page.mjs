// Serves the page's static files from one folder on 127.0.0.1, for a local try and for the
// browser test. Usage: node serve_page.mjs FOLDER [PORT]; PORT 0 (the default) takes a free
// one. The address is printed on standard output once the server listens.
//
// GET and HEAD only. A file goes out compressed (brotli or gzip, as the browser accepts them),
// with an ETag that a browser's revalidation is answered by with 304. A path that cannot be
// decoded is 400; anything that is not a file inside the folder is 404. A file is compressed at
// its first request, off the main thread, so that no request waits behind another file's
// compression.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { brotliCompress, constants as zlib, gzip } from 'node:zlib';

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.pdf': 'application/pdf',
};
// Types not worth compressing: they are compressed already.
const compressedTypes = new Set(['.png', '.ico', '.pdf']);
// The encodings offered, best first, with how each is made.
const encodings = [
  ['br', (body) => promisify(brotliCompress)(body, { params: { [zlib.BROTLI_PARAM_QUALITY]: zlib.BROTLI_MAX_QUALITY } })],
  ['gzip', (body) => promisify(gzip)(body, { level: zlib.Z_BEST_COMPRESSION })],
];

// The encodings an Accept-Encoding header allows (a q of 0 refuses one).
function acceptedEncodings(header) {
  const accepted = new Set();
  for (const part of (header || '').split(',')) {
    const [name, ...parameters] = part.trim().toLowerCase().split(';');
    const q = parameters.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) accepted.add(name);
  }
  return accepted;
}

// Whether an If-None-Match header names `etag` (or any).
function matches(header, etag) {
  if (!header) return false;
  return header.split(',').some((tag) => {
    const bare = tag.trim().replace(/^W\//, '');
    return bare === '*' || bare === etag;
  });
}

// Starts serving `folder`; resolves to the server, listening.
export function servePage(folder, port = 0) {
  const root = normalize(folder + sep);
  // Each file's bodies (plain and compressed) and tags, kept while its size and time stay: the
  // promise of them, which requests that come while they are made share.
  const cache = new Map();

  async function variants(file) {
    const info = await stat(file);
    if (!info.isFile()) return null;
    const key = `${info.size}:${info.mtimeMs}`;
    const kept = cache.get(file);
    if (kept && kept.key === key) return kept.made;
    const made = makeVariants(file);
    cache.set(file, { key, made });
    made.catch(() => cache.delete(file));
    return made;
  }

  async function makeVariants(file) {
    const body = await readFile(file);
    const hash = createHash('sha256').update(body).digest('base64url').slice(0, 22);
    const made = { identity: { body, etag: `"${hash}"` } };
    if (!compressedTypes.has(extname(file))) {
      await Promise.all(encodings.map(async ([name, compress]) => {
        made[name] = { body: await compress(body), etag: `"${hash}-${name}"` };
      }));
    }
    return made;
  }

  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    // Nothing outside the folder is served, nor said to be there.
    if (!file.startsWith(root) || path.includes('\0')) {
      response.writeHead(404).end();
      return;
    }
    let found;
    try {
      found = await variants(file);
    } catch {
      found = null;
    }
    if (!found) {
      response.writeHead(404).end();
      return;
    }
    const accepted = acceptedEncodings(request.headers['accept-encoding']);
    const encoding = encodings.map(([name]) => name).find((name) => found[name] && accepted.has(name));
    const variant = encoding ? found[encoding] : found.identity;
    const headers = {
      'Content-Type': contentTypes[extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      ETag: variant.etag,
      Vary: 'Accept-Encoding',
      'X-Content-Type-Options': 'nosniff',
    };
    if (matches(request.headers['if-none-match'], variant.etag)) {
      response.writeHead(304, headers).end();
      return;
    }
    if (encoding) headers['Content-Encoding'] = encoding;
    headers['Content-Length'] = variant.body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : variant.body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve(server);
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, port] = process.argv.slice(2);
  if (!folder) {
    console.error('usage: node serve_page.mjs FOLDER [PORT]');
    process.exit(2);
  }
  try {
    const server = await servePage(folder, Number(port || 0));
    console.log(`Tallywise page at http://127.0.0.1:${server.address().port}/ (Ctrl+C ends)`);
  } catch (error) {
    const why = error.code === 'EADDRINUSE' ? 'is in use' : `cannot be used (${error.code || error.message})`;
    console.error(`serve_page: port ${port || 0} on 127.0.0.1 ${why}`);
    process.exit(1);
  }
}
