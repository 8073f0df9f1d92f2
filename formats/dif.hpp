#pragma once
// Data Interchange Format (DIF) files: a header, then the data as a
// sequence of items of two text lines each.
//
//   TABLE / 0,1 / "title"           header items: a keyword, "vector,number"
//   VECTORS / 0,columns / ""        and a string; other header items are
//   TUPLES / 0,rows / ""            skipped. VECTORS and TUPLES come before
//   DATA / 0,0 / ""                 DATA, which ends the header.
//   -1,0 / BOT                      a tuple (row) begins
//   0,12.5 / V                      a number (the indicator line: V, TRUE...)
//   1,0 / "text"                    a string, with or without its quotes
//   -1,0 / EOD                      the end of the data
//
// Reading: a tuple is a report line (its LineIndex key points at its BOT
// item) and the k-th value of a tuple is in report column k, whose width
// (word k of the column map) is the longest k-th value of the tuples
// scanned plus one. Numbers show right-justified, strings left-justified.
// A page holds 66 tuples with the default page length, page_length when
// positive, the whole file when 0. The header's counts only check the data:
// the data section alone decides the layout. Strings may hold their quote
// doubled ("say ""hi""", as most programs write it), which reads as one.
//
// Damage: a file whose header is broken reads as an empty page ("%p is not
// a valid DIF file"); an item that is cut off or does not scan ends the file
// there ("Part of DIF file %p is missing"), so that every tuple before it
// stays; a tuple longer than VECTORS, or a string without its closing
// quote, is read whole and told. Each is told once, when the damaged part
// is first read.
//
// Text: the file is UTF-8 when it is valid UTF-8, else Windows-1252 (what
// DIF writers produce); written as Windows-1252.
//
// Writing: the header with the region's size, one tuple per row; a cell
// that is a plain number in US notation is a number item, every other cell
// a string item (an empty cell an empty string). Quotes inside a text are
// written as they are (a text marked as such by its enclosing pair loses the
// pair), which is how spreadsheet programs read them back.

#include <cstdint>

#include "formats/output_writer.hpp"
#include "report/report_file.hpp"

// The reader pair of the DIF format (report/report_file.hpp).
bool dif_page_scan(ReportFile& file, int page);
int dif_line_read(ReportFile& file, uint64_t start, uint64_t next, int last_col);

// The DIF writer (for write_output).
int dif_write(Grid& grid, const OutputRequest& request, OutputSink& sink);
