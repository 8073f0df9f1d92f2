/*
 * Keeps the window of report columns and lines that is visible and paints it on the screen.
 * Callers place the view first, since drawing clips each request to it and turns report positions
 * into screen positions by subtracting its first column and line. Each row is fetched from the
 * page store, then drawn either as a separator pattern or as text with the picked block in
 * reverse. The one-based visible line range is also kept in the file's page information.
 */
#include "report/report_view.hpp"

#include <algorithm>

#include "report/markers.hpp"
#include "report/report_area.hpp"
#include "screen/mouse.hpp"
#include "screen/screen.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/status_line.hpp"
#include "ui/window.hpp"

namespace {

constexpr char kEndPattern = ':';
constexpr char kBreakPattern = static_cast<char>(0xFA);

uint8_t area_attr() { return attr_table[window_get(WindowId::ReportArea)->colour]; }

// The separator pattern of line `line` (fetched as `text`), or 0.
char separator_of(const ReportFile& file, int line, std::string_view text) {
  // The last known page is pages_known - 1, so with 3 pages known the end line can appear only on
  // page 2, in the row just after its last line. Until the end is met last_page_lines is -1, which
  // matches no row from 0 up.
  const ReportDescriptor& rd = file.descriptor;
  if (rd.pages_known - file.page.page == 1 && line == rd.last_page_lines) return kEndPattern;
  if (line == file.page.break_line) return kBreakPattern;
  if (rd.format != ReportFormat::Fixed && !text.empty() && text[0] == '\f') return kBreakPattern;
  return 0;
}

// Writes columns x1..x2 of one row: the text, then blanks, each part in the
// attribute of the run (normal or picked) it falls in.
void draw_row(const ReportArea& area, int line, int x1, int x2, std::string_view text,
              uint8_t normal, uint8_t picked) {
  const ReportView& view = area.view;
  const int row = kReportScreenTop + (line - view.first_line);
  const ReportPick& pick = area.pick;
  // Starts as an empty pick, left beyond right, so a line outside the picked block is drawn as one
  // normal run.
  int pick_left = x2 + 1;
  int pick_right = x2;
  if (pick.exists() && line >= pick.top && line <= pick.bottom) {
    pick_left = std::max<int>(pick.left, x1);
    pick_right = std::min<int>(pick.right, x2);
  }
  // Runs: [x1, pick_left), [pick_left, pick_right], (pick_right, x2].
  const auto run = [&](int from, int to, uint8_t attr) {
    if (from > to) return;
    const int screen_column = kReportScreenLeft + (from - view.first_column);
    const int text_from = from - x1;
    // The text begins at x1, not at column 0. With x1 = 0, a pick of 10..19 and 15 characters of
    // text, the picked run writes 5 characters and blanks 5; a run wholly past the text clamps to
    // 0 and is all blanks.
    const int text_count = std::clamp(static_cast<int>(text.size()) - text_from, 0, to - from + 1);
    if (text_count > 0) {
      screen_write(text.substr(text_from, text_count), screen_column, row, attr);
    }
    if (text_count < to - from + 1) {
      screen_fill(screen_column + text_count, row, screen_column + (to - from), row, ' ', attr);
    }
  };
  if (pick_left > pick_right) {
    run(x1, x2, normal);
    return;
  }
  run(x1, pick_left - 1, normal);
  run(pick_left, pick_right, picked);
  run(pick_right + 1, x2, normal);
}

}  // namespace

void set_view(ReportArea& area, int first_column, int first_line, int last_column, int last_line) {
  ReportView& v = area.view;
  v.first_column = first_column;
  v.first_line = first_line;
  v.last_column = last_column;
  v.last_line = last_line;
  const int h = (last_column - first_column) / 9;
  const int vm = (last_line - first_line) / 4;
  v.left_margin = first_column + h;
  v.right_margin = last_column - h;
  v.top_margin = first_line + vm;
  v.bottom_margin = last_line - vm;
  const int view_first = first_line + 1;
  const int view_last = last_line + 1;
  PageInfo& page = area.file.page;
  // Only a change of the visible lines clears the message; a purely sideways move keeps it.
  if (page.view_first != view_first || page.view_last != view_last) {
    page.view_first = static_cast<int16_t>(view_first);
    page.view_last = static_cast<int16_t>(view_last);
    message_clear();
  }
}

void report_view_reset(ReportArea& area) {
  set_view(area, 0, 0, kReportViewColumns - 1, kReportViewLines - 1);
}

void draw_report(ReportArea& area, int first_column, int first_line, int last_column,
                 int last_line) {
  const ReportView& v = area.view;
  const int x1 = std::max(first_column, v.first_column);
  const int x2 = std::min(last_column, v.last_column);
  const int y1 = std::max(first_line, v.first_line);
  const int y2 = std::min(last_line, v.last_line);
  if (x1 > x2 || y1 > y2) return;
  // The view never reaches beyond what the screen shows.
  const int x2_screen = std::min(x2, v.first_column + (kScreenColumns - 1 - kReportScreenLeft));
  const int y2_screen = std::min(y2, v.first_line + (kScreenRows - 1 - kReportScreenTop));
  // Compared before the screen limit is applied, so a view cut off by the screen still counts as
  // whole. Partial redraws leave the ruler, status and map alone.
  const bool whole =
      x1 == v.first_column && x2 == v.last_column && y1 == v.first_line && y2 == v.last_line;

  cursor_hide();
  if (whole) draw_marker_ruler(area);
  const uint8_t normal = area_attr();
  const uint8_t picked = attr_reverse(normal);
  for (int line = y1; line <= y2_screen; ++line) {
    // The view lasts only until the next fetch, so each row is drawn before the following line is
    // read.
    const std::string_view text = fetch_line(area.file, area.file.page.page, line, x1, x2_screen);
    const char pattern = separator_of(area.file, line, text);
    if (pattern != 0) {
      const int row = kReportScreenTop + (line - v.first_line);
      screen_fill(kReportScreenLeft + (x1 - v.first_column), row,
                  kReportScreenLeft + (x2_screen - v.first_column), row,
                  static_cast<uint8_t>(pattern), normal);
      continue;
    }
    draw_row(area, line, x1, x2_screen, text, normal, picked);
  }
  cursor_show();
  if (whole) {
    status_update();
    map_update();
  }
}

void draw_report_view(ReportArea& area) {
  draw_report(area, area.view.first_column, area.view.first_line, area.view.last_column,
              area.view.last_line);
}
