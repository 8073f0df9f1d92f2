#pragma once
// The reader pair of every ReportFormat (the contract is in
// report/report_file.hpp). A format whose reader is not built yet has the
// empty reader: its file opens as one empty page.

#include <cstdint>

#include "report/report_file.hpp"

// Indexed by ReportFormat (0 Flat .. 6 dBASE).
extern const ReaderRow reader_table[7];

// The empty reader: the file reads as an empty file (page 0 with one empty
// line, the end known at once); every other page does not exist.
bool empty_page_scan(int page, uint16_t* column_map, char* line_buffer, char* second_buffer,
                     int record_length);
int empty_line_read(int file, char* buffer, uint32_t start, uint32_t next, int last_col);
