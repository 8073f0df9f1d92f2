#pragma once
// Flat (printed report) and Fixed-length files.
//
// Reading: one page scanner and one line reader, in line mode (record
// length 0) or record mode.
//
// Line mode: lines end at a line feed (an optional carriage return before
// it is dropped) or at a form feed; a chunk of at most kLineMax bytes is
// read per line and the rest of a longer line is skipped. With the default
// page length a form feed ends the page. Record mode: every record of the
// record length is one line; form feeds mean nothing.
//
// Columns are detected from a histogram in the column map: word j counts the
// lines (of every page the scan passes) with a non-blank character at j.
//
// Writing, Flat: one line per row. Every column but the region's last is its
// cell text left-justified in the column's width (a longer text is written
// whole and shifts the rest of the row; an empty cell is the width in
// blanks); the last column is its text alone. "\r\n" ends each row.
//
// Writing, Fixed-length: one record of exactly request.record_length bytes
// per row, no line ends: the fields as in Flat, each cut at the space left in
// the record, blanks after the last column up to the record length.
//
// Both writers clean cell texts with unquote; the file ends where the last
// row ends (no 0x1A after it).

#include <cstdint>
#include <string_view>

#include "formats/output_writer.hpp"
#include "report/report_file.hpp"

// The reader pair (report/report_file.hpp): line mode when the descriptor's
// record length is 0, else record mode.
bool flat_page_scan(ReportFile& file, int page);
int flat_line_read(ReportFile& file, uint64_t start, uint64_t next, int last_col);
// The page starter of both modes (report/report_file.hpp): finds the pages
// the page scanner would find. It gives up, finding nothing, on a
// Fixed-length file whose size cannot be had.
void flat_page_starts(ReportFile& file, uint64_t offset);

// Expands tabs (to the next multiple of 8) and turns NULs into blanks, in
// place, within `limit` characters; characters pushed beyond the limit are
// dropped. Answers the length after expansion.
// Requires: `text` has room for `limit` characters.
int expand_tabs(char* text, int count, int limit);

// Turns the 2000 histogram counts into column widths written over the same
// words, in order, the last one 2000.
void detect_columns(uint16_t* histogram);

int flat_write(Grid& grid, const OutputRequest& request, OutputSink& sink);
int fixed_write(Grid& grid, const OutputRequest& request, OutputSink& sink);
