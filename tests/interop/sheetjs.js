// SheetJS (the npm package xlsx) for the interchange tests (tests/interop):
//
//   node sheetjs.js read FILE [CODEPAGE]   the cells of FILE as SheetJS reads them, one line
//                                          each: ROW<TAB>COLUMN<TAB>TYPE<TAB>VALUE (from 0;
//                                          TYPE n, s, b or d, as cells.py prints them)
//   node sheetjs.js write-wk1 OUT          a WK1 file of the cells on standard input: one row a
//                                          line, cells separated by tabs; a cell that reads as a
//                                          number is a number, an empty one no cell
//
// NODE_PATH must reach the node_modules that holds xlsx.
const XLSX = require('xlsx');
const fs = require('fs');

const [command, file, codepage] = process.argv.slice(2);
const escape = (v) =>
  String(v).replace(/\\/g, '\\\\').replace(/\t/g, '\\t').replace(/\r/g, '\\r').replace(/\n/g, '\\n');

if (command === 'read' && file) {
  const options = {type: 'buffer', cellDates: false};
  if (codepage) options.codepage = Number(codepage);
  const book = XLSX.read(fs.readFileSync(file), options);
  const sheet = book.Sheets[book.SheetNames[0]];
  if (!sheet || !sheet['!ref']) process.exit(0);
  const range = XLSX.utils.decode_range(sheet['!ref']);
  for (let r = range.s.r; r <= range.e.r; ++r) {
    for (let c = range.s.c; c <= range.e.c; ++c) {
      const cell = sheet[XLSX.utils.encode_cell({r, c})];
      if (!cell || cell.v === undefined || cell.v === '') continue;
      const type = cell.t === 'b' ? 'b' : cell.t === 'n' ? 'n' : cell.t === 'd' ? 'd' : 's';
      const value = cell.t === 'b' ? (cell.v ? 'TRUE' : 'FALSE') : cell.v;
      console.log([r, c, type, escape(value)].join('\t'));
    }
  }
} else if (command === 'write-wk1' && file) {
  const number = /^-?((0|[1-9]\d*)(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;
  const rows = fs.readFileSync(0, 'utf8').split('\n').filter((line) => line !== '');
  const cells = rows.map((line) =>
    line.split('\t').map((v) => (v === '' ? null : number.test(v) ? Number(v) : v)));
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(cells), 'Sheet1');
  fs.writeFileSync(file, XLSX.write(book, {bookType: 'wk1', type: 'buffer'}));
} else {
  console.error('usage: node sheetjs.js read FILE [CODEPAGE] | write-wk1 OUT < CELLS');
  process.exit(2);
}
