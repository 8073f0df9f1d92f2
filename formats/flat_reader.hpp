#pragma once
// Reader of Flat (printed report) and Fixed-length files: one page scanner
// and one line reader, in line mode (record length 0) or record mode.
//
// Line mode: lines end at a line feed (an optional carriage return before
// it is dropped) or at a form feed; a chunk of at most kLineMax bytes is
// read per line and the rest of a longer line is skipped. With the default
// page length a form feed ends the page. Record mode: every record of the
// record length is one line; form feeds mean nothing.
//
// Columns are detected from a histogram in the column map: word j counts the
// lines (of every page the scan passes) with a non-blank character at j.

#include <cstdint>
#include <string_view>

bool flat_page_scan(int page, uint16_t* column_map, char* line_buffer, char* second_buffer,
                    int record_length);
// Line mode when report_descriptor.record_length is 0, else record mode.
int flat_line_read(int file, char* buffer, uint32_t start, uint32_t next, int last_col);

// Expands tabs (to the next multiple of 8) and turns NULs into blanks, in
// place, within `limit` characters; characters pushed beyond the limit are
// dropped. Answers the length after expansion.
// Requires: `text` has room for `limit` characters.
int expand_tabs(char* text, int count, int limit);

// Turns the 2000 histogram counts into column widths written over the same
// words, in order, the last one 2000.
void detect_columns(uint16_t* histogram);
