#pragma once
// The reader contract: for every ReportFormat one page scanner and one line
// reader, which the page store (report/report_file.hpp) calls.
//
// Page scanner (page, column_map, line_buffer, second_buffer, record length)
//   -> whether the page exists. It runs the common frame of
//   report/page_scan.hpp: indexes every line of every page it passes, leaves
//   the column widths of the page it stops at in the low bits of the column
//   map, and stores page_info and report_descriptor.
// Line reader (file, buffer, start offset, next offset, last column)
//   -> the number of characters produced in `buffer` for the line whose
//   bytes lie in [start, next): at most last column + 1, with the page's
//   column layout (column_map, report_descriptor) applied.
//
// A format whose reader is not built yet has the empty reader: its file
// opens as one empty page.

#include <cstdint>

using PageScanner = bool (*)(int page, uint16_t* column_map, char* line_buffer, char* second_buffer,
                             int record_length);
using LineReader = int (*)(int file, char* buffer, uint32_t start, uint32_t next, int last_col);

struct ReaderRow {
  PageScanner scan;
  LineReader read;
};

// Indexed by ReportFormat (0 Flat .. 6 dBASE).
extern const ReaderRow reader_table[7];

// The empty reader: the file reads as an empty file (page 0 with one empty
// line, the end known at once); every other page does not exist.
bool empty_page_scan(int page, uint16_t* column_map, char* line_buffer, char* second_buffer,
                     int record_length);
int empty_line_read(int file, char* buffer, uint32_t start, uint32_t next, int last_col);
