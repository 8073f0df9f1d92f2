#include "formats/format_table.hpp"

#include <cassert>

#include "screen/keyboard.hpp"

namespace {

constexpr bool rows_in_code_order() {
  for (int k = 0; k < kFormatCount; ++k) {
    if (static_cast<int>(kFormatTable[k].code) != k) return false;
  }
  return true;
}
static_assert(rows_in_code_order(), "kFormatTable is indexed by ReportFormat");

constexpr bool every_row_complete() {
  for (const FormatRow& row : kFormatTable) {
    if (row.reader.scan == nullptr || row.reader.read == nullptr || row.writer == nullptr) {
      return false;
    }
  }
  return true;
}
static_assert(every_row_complete(), "every format has its reader and its writer");

}  // namespace

const FormatRow& format_of_key(int key_code) {
  const int k = format_at_menu_key(key_code - kKeyF1 + 1);
  assert(k >= 0 && "a menu key without a format");
  return kFormatTable[k];
}
