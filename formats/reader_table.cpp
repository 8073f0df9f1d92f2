#include "formats/reader_table.hpp"

#include "formats/csv.hpp"
#include "formats/flat_reader.hpp"
#include "report/page_scan.hpp"

const ReaderRow reader_table[7] = {
    // 0 Flat and 5 Fixed-length share one pair (record length 0 for Flat).
    {flat_page_scan, flat_line_read},
    // 1 WKS, 2 DIF: readers still to come.
    {empty_page_scan, empty_line_read},
    {empty_page_scan, empty_line_read},
    // 3 Delimited.
    {csv_page_scan, csv_line_read},
    // 4 SYLK: reader still to come.
    {empty_page_scan, empty_line_read},
    {flat_page_scan, flat_line_read},
    // 6 dBASE: reader still to come.
    {empty_page_scan, empty_line_read},
};

bool empty_page_scan(int page, uint16_t* column_map_words, char*, char*, int) {
  PageScan s;
  if (!scan_begin(s, page, true)) return s.exists;
  // The file is taken to end where it begins: one empty line on page 0.
  scan_end_of_file(s, s.offset);
  detect_columns(column_map_words);
  return scan_finish(s);
}

int empty_line_read(int, char*, uint32_t, uint32_t, int) { return 0; }
