// The page's service worker: every file of the page is kept in a cache at the first visit, so
// that the page loads and runs with no server. Each file is asked of the server first (the
// server's ETags make that a 304 when nothing changed) and the cache is the answer when the
// server is gone; what the server sends keeps the cache up to date.
'use strict';

const cacheName = 'tallywise-page';
const pageFiles = [
  './', 'index.html', 'tallywise-page.js', 'tallywise-page.css', 'tallywise-sheet.js',
  'tallywise-constants.js', 'tallywise.js', 'tallywise.wasm', 'xterm.js', 'xterm.css',
  'jspdf.umd.min.js', 'tallywise.webmanifest', 'icon-192.png', 'icon-512.png',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(pageFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (error) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw error;
    }
  })());
});
