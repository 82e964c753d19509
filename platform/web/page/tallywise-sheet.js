// The pass as data: a hard copy's record (the program's notes of the pass: the starting
// balance, each listed amount with its running balance, the counts and the final balance, all
// in exact cents) laid out as the printed sheet's lines, as CSV and as a PDF; and exact
// arithmetic in cents for the statement check. No binary floating point touches an amount.
'use strict';

(function () {
  const constants = self.tallywiseConstants;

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

  // A dollar field of the printed sheet ("$$#####.##" is 10 wide, "$$######.##" 11): the amount
  // with its sign and dollar sign at the right of the field, or behind the overflow marker "%"
  // when it is wider than the field.
  function dollarField(amount, width) {
    const text = amount.startsWith('-') ? '-$' + amount.slice(1) : '$' + amount;
    return text.length <= width ? text.padStart(width) : '%' + text;
  }

  // A count as the program prints a number: a sign position, the digits, one blank.
  function countText(count) {
    return (count < 0 ? '-' : ' ') + String(Math.abs(count)) + ' ';
  }

  const amountWidth = 10;   // "$$#####.##"
  const balanceWidth = 11;  // "$$######.##"

  // The printed sheet's lines, without the form feed that ends the page.
  function sheetLines(record) {
    const lines = record.lines.map((line) =>
      (cents(line.amount) < 0n ? ' DEBIT: ' : 'CREDIT: ') + dollarField(line.amount, amountWidth) +
      '   BALANCE: ' + dollarField(line.balance, balanceWidth));
    lines.push('', '-'.repeat(constants.sheet.ruleWidth),
      'Total CREDITS:' + countText(record.credits), ' Total DEBITS:' + countText(record.debits), '',
      'FINAL BALANCE: ' + dollarField(record.finalBalance, balanceWidth));
    return lines;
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

  // The sheet as a PDF: its lines in a monospace font on one A4 page (smaller type for a long
  // pass, so that every line fits), made by jsPDF (`jspdf` is its global).
  function pdf(record, jspdf) {
    const lines = sheetLines(record);
    const document = new jspdf.jsPDF({ unit: 'mm', format: 'a4', compress: true });
    const margin = 15;
    const pageHeight = 297;
    const lineHeight = Math.min(4.5, (pageHeight - 2 * margin) / Math.max(lines.length, 1));
    // Courier's advance is 0.6 of its size; a point is 0.3528 mm.
    const size = Math.min(10, lineHeight / 1.2 / 0.3528);
    document.setFont('courier', 'normal');
    document.setFontSize(size);
    document.setProperties({ title: 'Tallywise hard copy', creator: 'Tallywise' });
    lines.forEach((line, index) => {
      if (line !== '') document.text(line, margin, margin + (index + 1) * lineHeight);
    });
    return document.output('blob');
  }

  self.tallywiseSheet = { cents, centsText, typedCents, sheetLines, csv, pdf };
})();
