/*
 * Turns a typed target into a zero-based column and row of the current area and moves the area
 * cursor there; a second command returns to the Report Area. Goto prompts, parses, bounds and then
 * moves, and an empty or unreadable answer leaves before the cursor or the reference changes.
 */
#include "area/area_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "area/area_cursor.hpp"
#include "support/format.hpp"
#include "support/scan.hpp"
#include "ui/journal.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/status_line.hpp"
#include "ui/window.hpp"

namespace {

constexpr int kAnswerSize = 81;  // 80 characters and the closing carriage return

std::string_view skip_to_printable(std::string_view text) {
  size_t k = 0;
  while (k < text.size() && (text[k] < '!' || text[k] > '~')) ++k;
  return text.substr(k);
}

// Numbers are scanned as 32-bit longs, so that a number too big for a
// position is told as typed instead of wrapping to another one.
bool scan_one(std::string_view text, int32_t* value) { return fmt_scan(text, "%l", value) == 1; }

}  // namespace

void goto_command(Areas& areas) {
  char buffer[kAnswerSize + 1];
  message_show("\tGoto position (column row): ");
  const int count = prompt_line(buffer, kAnswerSize);
  // The count includes the closing carriage return, dropped here; a count of 1 is a bare return
  // and cancels.
  const std::string_view answer =
      count > 1 ? std::string_view(buffer, count - 1) : std::string_view();
  if (count <= 0 || answer.empty()) {
    message_clear();
    return;
  }
  const std::string_view typed = skip_to_printable(answer);
  std::string text(typed);
  // Only this copy is lowered for parsing; the alert and the journal use typed, which keeps its
  // case.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }

  int32_t column = 0;
  int32_t row = 0;
  bool ok;
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
    size_t letters = 1;
    column = text[0] - 96;
    if (text.size() > 1 && text[1] >= 'a' && text[1] <= 'z') {
      // Letters count in base 26 from a = 1: "ab12" gives column 26 * 1 + 2 = 28 and row 12.
      column = 26 * (text[0] - 96) + (text[1] - 96);
      letters = 2;
    }
    ok = scan_one(std::string_view(text).substr(letters), &row);
  } else {
    ok = fmt_scan(text, "%l%l", &column, &row) == 2;
  }
  if (!ok) {
    char line[120];
    message_alert(std::string_view(line, fmt_print(line, sizeof line, "Can't goto %b", typed)));
    return;
  }

  AreaSide& side = area_current_side(areas);
  int max_column = 0;
  int max_row = 0;
  side.goto_bounds(&max_column, &max_row);
  // A macro's line without "$" counts from the macro's reference: its
  // numbers are the reference's distance, as everywhere in macro lines.
  int64_t column_from = 0;
  int64_t row_from = 0;
  const MacroLink& link = macro_link();
  if (macro_link_mode() == kMacroExecuting && link.relative != nullptr && link.relative()) {
    int origin_column = 0;
    int origin_row = 0;
    side.goto_origin(&origin_column, &origin_row);
    column_from = int64_t{origin_column} + 1;
    row_from = int64_t{origin_row} + 1;
  }
  // Without a reference a typed 28 becomes 27; with origin 9, column_from is 10 and a typed 3
  // gives 12. The 64-bit sum lets a huge number be clamped instead of overflowing, and the inner
  // max keeps the range valid when a bound is negative.
  column = static_cast<int32_t>(
      std::clamp<int64_t>(column_from + column - 1, 0, std::max(max_column, 0)));
  row = static_cast<int32_t>(std::clamp<int64_t>(row_from + row - 1, 0, std::max(max_row, 0)));
  // Must follow goto_origin, so that a relative Goto counts from the previous reference.
  side.goto_reference(column, row);
  area_set_cursor(areas, side.goto_position(column), row);
  area_move_to_cursor(areas);
  journal_write(JournalKind::Goto, typed);
  message_clear();
  area_cursor_place(areas);
}

void switch_to_report(Areas& areas) {
  menus_show_area(AreaKind::Report);
  area_side(areas, AreaKind::Report).clear_pick();
  // The live cursor still holds the Paste Area's place; the recall below overwrites it, so it is
  // saved first.
  area_cursor_remember(areas, AreaKind::Paste);
  draw_all();
  area_cursor_recall(areas, AreaKind::Report);
  area_cursor_place(areas);
  position_show(true);
  journal_write(JournalKind::Rpt);
}
