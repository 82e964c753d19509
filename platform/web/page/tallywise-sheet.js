// A hard copy two ways: its sheet (the lines the printer received, a page at each form feed)
// and the pass as data (the program's notes of the pass: the starting balance, each listed
// amount with its running balance, the counts and the final balance, all in exact cents) as
// CSV; the sheet as a PDF; and exact arithmetic in cents for the statement check. No binary
// floating point touches an amount, and nothing here lays out a line of the sheet: the sheet
// is the printer's bytes as they are.
'use strict';

(function () {
  const formFeed = 12;

  // Cents text ("-20.50") as a whole number of cents.
  function cents(text) {
    const negative = text.startsWith('-');
    const [whole, fraction = ''] = text.replace(/^-/, '').split('.');
    const value = BigInt(whole || '0') * 100n + BigInt((fraction + '00').slice(0, 2));
    return negative ? -value : value;
  }

  // A whole number of cents as cents text.
  function centsText(value) {
    const negative = value < 0n;
    const magnitude = negative ? -value : value;
    const fraction = String(magnitude % 100n).padStart(2, '0');
    return (negative ? '-' : '') + String(magnitude / 100n) + '.' + fraction;
  }

  // What a person typed as a balance ("$1,234.56", "-12.5", "1 000") in cents, or null when it
  // is not an amount in dollars and cents.
  function typedCents(text) {
    const bare = text.trim().replace(/[\s,]/g, '').replace(/^(-?)\$/, '$1').replace(/^\$-/, '-');
    if (!/^-?(\d+(\.\d{0,2})?|\.\d{1,2})$/.test(bare)) return null;
    return cents(bare.replace(/^(-?)\./, '$10.'));
  }

  // The sheet of a hard copy's bytes: its pages, each a list of lines. A form feed ends a page
  // (nothing after the last one is a page of its own), CR LF or a lone CR or LF ends a line,
  // and a page's trailing empty lines are dropped. The printer's bytes are text in the PC's
  // character set; the program prints only ASCII on it.
  function sheetPages(bytes) {
    const pages = [];
    let text = '';
    const endPage = () => {
      pages.push(text.replace(/\r\n?/g, '\n').replace(/\n+$/, '').split('\n'));
      text = '';
    };
    for (const byte of bytes) {
      if (byte === formFeed) endPage();
      else text += String.fromCharCode(byte);
    }
    if (text.replace(/[\r\n]/g, '') !== '' || pages.length === 0) endPage();
    return pages;
  }

  // A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line end.
  function csvField(value) {
    const text = String(value);
    return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
  }

  // The pass as CSV (RFC 4180, CRLF line ends): a heading row, the starting balance, one row per
  // listed amount with its running balance, the two counts (in the entry column) and the final
  // balance. The amount column adds up to the final balance.
  function csv(record) {
    const rows = [['entry', 'kind', 'amount', 'balance'],
      ['', 'starting balance', record.startingBalance, record.startingBalance]];
    for (const line of record.lines) {
      rows.push([line.entry, cents(line.amount) < 0n ? 'debit' : 'credit', line.amount, line.balance]);
    }
    rows.push([record.credits, 'total credits', '', ''], [record.debits, 'total debits', '', ''],
      ['', 'final balance', '', record.finalBalance]);
    return rows.map((row) => row.map(csvField).join(',')).join('\r\n') + '\r\n';
  }

  // The sheet as a PDF, a page for each of its pages: the lines in a monospace font on A4
  // (smaller type for a long pass, so that every line of the longest page fits), made by jsPDF
  // (`jspdf` is its global).
  function pdf(bytes, jspdf) {
    const pages = sheetPages(bytes);
    const document = new jspdf.jsPDF({ unit: 'mm', format: 'a4', compress: true });
    const margin = 15;
    const pageHeight = 297;
    const longest = Math.max(1, ...pages.map((lines) => lines.length));
    const lineHeight = Math.min(4.5, (pageHeight - 2 * margin) / longest);
    // Courier's advance is 0.6 of its size; a point is 0.3528 mm.
    const size = Math.min(10, lineHeight / 1.2 / 0.3528);
    document.setFont('courier', 'normal');
    document.setFontSize(size);
    document.setProperties({ title: 'Tallywise hard copy', creator: 'Tallywise' });
    pages.forEach((lines, page) => {
      if (page > 0) document.addPage();
      lines.forEach((line, index) => {
        if (line !== '') document.text(line, margin, margin + (index + 1) * lineHeight);
      });
    });
    return document.output('blob');
  }

  self.tallywiseSheet = { cents, centsText, typedCents, sheetPages, csv, pdf };
})();
