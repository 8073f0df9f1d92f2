/*
 * Checks the format table's order while compiling, finds the row of a menu key, and supplies a
 * reader pair that treats a file as empty.
 */
#include "formats/format_table.hpp"

#include <cassert>

#include "report/page_scan.hpp"
#include "screen/keyboard.hpp"

namespace {

constexpr bool rows_in_code_order() {
  // format_row indexes by code, so a misplaced row would pick another format's reader and writer.
  for (int k = 0; k < kFormatCount; ++k) {
    if (static_cast<int>(kFormatTable[k].code) != k) return false;
  }
  return true;
}
static_assert(rows_in_code_order(), "kFormatTable is indexed by ReportFormat");

}  // namespace

bool empty_page_scan(ReportFile& file, int page) {
  PageScan s(file);
  if (!scan_begin(s, page, true)) return s.exists;
  // The file is taken to end where it begins: one empty line on page 0.
  scan_end_of_file(s, s.offset);
  detect_columns(file.column_map);
  return scan_finish(s);
}

int empty_line_read(ReportFile&, uint64_t, uint64_t, int) { return 0; }

const FormatRow& format_of_key(int key_code) {
  // kKeyF1 + 2 gives menu key 3, found at index 1, the Wks row.
  const int k = format_at_menu_key(key_code - kKeyF1 + 1);
  assert(k >= 0 && "a menu key without a format");
  return kFormatTable[k];
}
