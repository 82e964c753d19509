// Draws the page's app icons as PNG files: a black PC screen with a few listing lines (a
// credit in green, a debit in red, the balances in magenta) and the rule under them, in the
// program's own colours. Usage: node make_icons.mjs FOLDER SIZE...; writes FOLDER/icon-SIZE.png.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

// The PC colours the icon uses.
const colours = {
  black: [0, 0, 0], green: [0x55, 0xff, 0x55], red: [0xff, 0x55, 0x55],
  magenta: [0xff, 0x55, 0xff], grey: [0xaa, 0xaa, 0xaa],
};
// The drawing, in parts of the icon's side: [left, top, right, bottom, colour]. The content
// keeps inside the middle 80%, the part a maskable icon may show.
const bars = [
  [0.16, 0.24, 0.44, 0.32, 'green'], [0.58, 0.24, 0.84, 0.32, 'magenta'],
  [0.16, 0.40, 0.44, 0.48, 'red'], [0.58, 0.40, 0.84, 0.48, 'magenta'],
  [0.16, 0.58, 0.84, 0.61, 'grey'],
  [0.46, 0.69, 0.84, 0.77, 'green'],
];

// The CRC-32 of a PNG chunk's type and data.
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// The icon of `size` pixels square as PNG bytes (8-bit RGB).
export function iconPng(size) {
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 3);  // filter byte 0, then the pixels
    for (let x = 0; x < size; x++) {
      let colour = colours.black;
      for (const [left, top, right, bottom, name] of bars) {
        if (x >= left * size && x < right * size && y >= top * size && y < bottom * size) colour = colours[name];
      }
      row.set(colour, 1 + x * 3);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const [folder, ...sizes] = process.argv.slice(2);
if (!folder || sizes.length === 0) {
  console.error('usage: node make_icons.mjs FOLDER SIZE...');
  process.exit(2);
}
for (const size of sizes) writeFileSync(join(folder, `icon-${size}.png`), iconPng(Number(size)));
