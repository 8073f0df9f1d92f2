#pragma once
// Lotus worksheets: 1-2-3 (WKS, WK1) and Symphony (WRK, WR1) files, read as
// report pages and written from the Paste Area.
//
// A file is a sequence of little-endian records, each a 4-byte header
// (opcode, body length, 16 bits each) and its body. What is used:
//
//   opcode  record    body fields used (offset: size)
//   0       BOF       0: 2 version (0x0404 WKS, 0x0405 WRK, 0x0406 WK1/WR1)
//   1       EOF       -
//   6       RANGE     0: 2 first column, 2: 2 first row
//   7       WINDOW1   4: 1 default format byte, 6: 2 default column width
//   8       COLW1     0: 2 column, 2: 1 width
//   13      INTEGER   0: 1 format, 1: 2 column, 3: 2 row, 5: 2 signed value
//   14      NUMBER    0: 1 format, 1: 2 column, 3: 2 row, 5: 8 IEEE double
//   15      LABEL     0: 1 format, 1: 2 column, 3: 2 row, 5: 1 prefix, 6: text to a NUL
//   16      FORMULA   0: 1 format, 1: 2 column, 3: 2 row, 5: 8 its current value
//   50      WINDOW    20: 1 default format byte, 22: 2 default column width (Symphony)
//   51      STRING    0: 1 format, 1: 2 column, 3: 2 row, 5: text to a NUL: the
//                     text value of the FORMULA before it (1-2-3 gives that
//                     FORMULA a NaN)
// Every other record is skipped by its length. Format byte: bit 7
// protection, bits 4-6 the type, bits 0-3 the decimals or, for type 7, the
// special format; 0x7F and 0xFF stand for the default format byte.
//
// Reading: worksheet row r is report line r - first row (pages of the page
// length, 66 by default, one page with 0); worksheet column k is report
// column k - first column, as wide as the worksheet column (9 unless WINDOW1
// or COLW1 say otherwise); each cell is rendered as the spreadsheet shows
// it, through the formatter's spreadsheet conversions. Text is code page 437
// in WK1/WR1 files and code page 850 in the others, as the spreadsheet
// programs that read them take it.
//
// Writing: BOF (its version from the file name's extension), RANGE, then the
// cells row by row (in the first row each cell is preceded by its column's
// COLW1), then EOF. A cell that is a number in US notation is a NUMBER with
// the number's format code, any other a LABEL with the apostrophe prefix.

#include <cstdint>

#include "formats/output_writer.hpp"
#include "report/report_file.hpp"

// The reader pair of the worksheet format (report/report_file.hpp). The
// widths of the columns are read at the scan of page 0 and kept in the
// column map for the later pages. A file that does not begin with BOF alerts
// "%p is not a valid WKS file", a record cut short "Part of WKS file %p is
// missing"; the file then ends before that record, so every cell before it
// shows.
bool wks_page_scan(ReportFile& file, int page);
int wks_line_read(ReportFile& file, uint64_t start, uint64_t next, int last_col);

// The worksheet writer (for write_output).
int wks_write(Grid& grid, const OutputRequest& request, OutputSink& sink);

// The BOF version word for an output file name: 0x0405 when the extension
// (the text after the first "." of the file's own name, in any case) begins
// with "wrk", 0x0406 when it begins with "wk1" or "wr1", else 0x0404.
uint16_t wks_version_for_name(std::string_view name);
