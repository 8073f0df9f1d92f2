#pragma once
// Symbolic link (SYLK) files: one record a line, a record type and then
// ";"-separated fields, each a letter and its value ("C;Y2;X1;K\"abc\"").
//
// Records read (matched by their first characters, in this order):
//   ID   the first line, "ID;P..."      a file without one is read too
//   F    ;X ;Y (kept for later records), ;D default width (the last number),
//        ;W first last width            column widths
//   B    read past
//   C    ;X ;Y (kept), ;K value         a cell
//   NN NE NV W                          ignored
//   E    the end of the file
// Any other record is ignored, and so is any other field (a field runs to
// the next single ";"; ";;" is a ";" of the field). A ;K value is a string,
// "text" with every ";" doubled, or a number written as text.
//
// Reading: the first scan of a file reads it once, start to end, and writes
// every cell to the SYLK index (formats/sylk_index.hpp); the LineIndex then
// gets one key per worksheet row, pointing at the row's first entry, and
// the sentinel after the last page holds the index's size. Report line =
// SYLK row - 1 (minus the page's base row), report column k = SYLK column
// k + 1; the cells of a row may come in any column order. Every column is at
// least 9 wide, widened by ;D, ;W and by its longest value plus one. A page
// holds 66 rows with the default page length, page_length when positive,
// the whole sheet when 0; each later page request reads only that page's
// entries of the index. Numbers show right-justified, strings left.
//
// Damage, told once and never losing a cell that comes before it: a first
// line that is a bad ID record, or a file with neither an ID record nor a
// cell, reads as an empty page; an ID record on a later line, or a row that
// goes back ("SYLK file format bad -- Row order"), ends the file there;
// cells beyond column ZZ or row 9999 (what the Paste Area holds) are left
// out and counted; a string without its closing quote is read to the end
// of its value.
//
// Text: the file is UTF-8 when it is valid UTF-8, else Windows-1252 (whose
// printable part holds Latin-1's); written as Latin-1, which is what SYLK
// readers take a file's bytes as.
//
// Writing: "ID;PTrawlex", one C record per cell of the region (the first of
// a row with ;Y), numbers plain, every other cell (an empty one too) a
// string with ";" doubled and quotes kept as they are (a text marked by its
// enclosing pair loses the pair); "E" ends the file.

#include <cstdint>

#include "formats/output_writer.hpp"
#include "report/report_file.hpp"

// The greatest SYLK column and row the reader takes (the Paste Area's).
inline constexpr int kSylkMaxColumn = 702;
inline constexpr int kSylkMaxRow = 9999;

// The reader pair of the SYLK format (report/report_file.hpp); the line
// reader's offsets are offsets in the SYLK index.
bool sylk_page_scan(ReportFile& file, int page);
int sylk_line_read(ReportFile& file, uint64_t start, uint64_t next, int last_col);

// The SYLK writer (for write_output).
int sylk_write(Grid& grid, const OutputRequest& request, OutputSink& sink);
