/*
 * Connects the Report Area to the shared area code and the status displays. The side object
 * answers questions about view, page size, pick and marker positions from the current page, the
 * report view and the column map, and passes drawing on to the report view code. It keeps no state
 * of its own, so what it reports is as current as those globals. The provider functions give the
 * status displays the cursor, the visible part and the status text. report_install_area registers
 * both, together with the window's routines. A Report File named at start-up is opened here and
 * handed to the report store.
 */
#include "report/report_commands.hpp"

#include <algorithm>
#include <string>

#include "area/area_cursor.hpp"
#include "area/pick.hpp"
#include "report/markers.hpp"
#include "report/report_file.hpp"
#include "report/report_view.hpp"
#include "storage/buffered_file.hpp"
#include "support/format.hpp"
#include "ui/area_link.hpp"
#include "ui/journal.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

namespace {

// The range test comes before the array access, so callers may pass -1 or a position past the
// column map.
bool marked(int position) {
  return position >= 0 && position < kLineMax && (column_map[position] & kMarkerBit) != 0;
}

// The last marker of the page (position 0 always carries one).
int last_marker() {
  // Markers at or beyond the page width are ignored. With width 0 the loop does not run and the
  // answer is 0.
  for (int k = std::min<int>(page_info.width, kLineMax) - 1; k > 0; --k) {
    if (marked(k)) return k;
  }
  return 0;
}

// The Report Area as the shared cursor, pick, ruler and Goto code sees it.
class ReportSide final : public AreaSide {
 public:
  AreaViewRect view() const override {
    const ReportView& v = report_view;
    AreaViewRect r;
    r.first_x = v.first_column;
    r.first_y = v.first_line;
    r.last_x = v.last_column;
    r.last_y = v.last_line;
    r.left = v.left_margin;
    r.top = v.top_margin;
    r.right = v.right_margin;
    r.bottom = v.bottom_margin;
    return r;
  }
  // The view is stored before drawing, because draw_report_view takes no arguments and shows the
  // view as it then stands.
  void set_view_and_draw(int first_x, int first_y, int last_x, int last_y) override {
    set_view(first_x, first_y, last_x, last_y);
    draw_report_view();
  }
  void bounds(int* width, int* height) const override {
    *width = page_info.width;
    *height = page_info.lines;
  }
  int last_line_extra() const override { return 1; }
  bool tracks_columns() const override { return false; }
  int column_for(int, int) const override { return 0; }
  // The last valid position and line, counted from 0: a page 80 wide with 60 lines gives (79, 59).
  // An empty page gives (0, 0), not -1.
  void limits(int* last_x, int* last_y) const override {
    *last_x = std::max(page_info.width - 1, 0);
    *last_y = std::max(page_info.lines - 1, 0);
  }
  // x and y come in as the present position and go out as the new one. A case that moves along one
  // axis leaves the other value as it was.
  void target(AreaTarget which, int* x, int* y) const override {
    int last_x = 0;
    int last_y = 0;
    limits(&last_x, &last_y);
    switch (which) {
      case AreaTarget::End:
        *x = last_x;
        *y = last_y;
        return;
      case AreaTarget::CtrlRight:
        *x = last_x;
        return;
      case AreaTarget::CtrlPgDn:
        *y = last_y;
        return;
      case AreaTarget::Tab:
        // With markers at 0, 10 and 25, Tab from 12 goes to 25. From 30 no marker is left, so it
        // goes to position 0 of the next line, or of the same line when that is the last.
        for (int k = *x + 1; k < std::min<int>(page_info.width, kLineMax); ++k) {
          if (marked(k)) {
            *x = k;
            return;
          }
        }
        *x = 0;
        *y = std::min(*y + 1, last_y);
        return;
      case AreaTarget::BackTab:
        for (int k = std::min(*x - 1, kLineMax - 1); k >= 0; --k) {
          if (marked(k)) {
            *x = k;
            return;
          }
        }
        if (*y > 0) {
          *x = last_marker();
          *y -= 1;
        }
        return;
    }
  }

  bool pick_exists() const override { return report_pick.exists(); }
  PickRect pick_rect() const override {
    return {report_pick.left, report_pick.top, report_pick.right, report_pick.bottom};
  }
  void set_pick_rect(const PickRect& r) override {
    report_pick.left = static_cast<int16_t>(r.left);
    report_pick.top = static_cast<int16_t>(r.top);
    report_pick.right = static_cast<int16_t>(r.right);
    report_pick.bottom = static_cast<int16_t>(r.bottom);
  }
  // Only the left edge is overwritten; the other three keep their old values and mean nothing
  // until the next pick.
  void clear_pick() override { report_pick.left = -1; }
  bool make_pick(PickKind kind, const AreaCursor& cursor) override {
    const int x = cursor.x;
    const int y = cursor.y;
    ReportPick p;
    switch (kind) {
      case PickKind::Col:
      case PickKind::Cel: {
        const ColumnSpan span = column_at(x);
        if (!span.found) return false;
        p.left = static_cast<int16_t>(span.start);
        p.right = static_cast<int16_t>(span.end);
        p.top = static_cast<int16_t>(kind == PickKind::Col ? 0 : y);
        p.bottom = static_cast<int16_t>(kind == PickKind::Col ? page_info.lines - 1 : y);
        p.paste_below = 0;
        break;
      }
      case PickKind::Row:
        // The cursor can be on a line the page does not have, and then there is no row to pick.
        if (y >= page_info.lines) return false;
        p = ReportPick{0, static_cast<int16_t>(y), static_cast<int16_t>(page_info.width - 1),
                       static_cast<int16_t>(y), 1};
        break;
      case PickKind::All:
        p = ReportPick{0, 0, static_cast<int16_t>(page_info.width - 1),
                       static_cast<int16_t>(page_info.lines - 1), 0};
        break;
    }
    report_pick = p;
    return true;
  }
  // The edges are inclusive, so a one-character pick has equal edges and only a reversed rectangle
  // is skipped.
  void draw_pick(const PickRect& r) override {
    if (r.right < r.left || r.bottom < r.top) return;
    draw_report(r.left, r.top, r.right, r.bottom);
  }
  void pick_bounds(int* width, int* height) const override { bounds(width, height); }
  int pick_x(const AreaCursor& cursor) const override { return cursor.x; }

  void ruler_draw() override { draw_marker_ruler(); }
  void ruler_select(int select, Window* window, WindowItem* item) override {
    marker_ruler_select(select, window, item);
  }

  void goto_bounds(int* column, int* row) const override {
    *column = page_info.width;
    *row = page_info.lines;
  }
  int goto_position(int column) const override { return column; }
  void goto_reference(int column, int row) override { journal_set_report_reference(column, row); }
};

// Registered by address in report_install_area, so it needs static lifetime.
ReportSide side;

// ---- the status displays' view of the Report Area ----

void provider_cursor(int* position, int* line) {
  *position = area_cursor.x;
  *line = area_cursor.y;
}

int provider_position_column() { return area_cursor.x + 1; }

void provider_size(int* width, int* height) { side.bounds(width, height); }

void provider_view(AreaView* view) {
  view->left = report_view.first_column;
  view->top = report_view.first_line;
  view->right = report_view.last_column;
  view->bottom = report_view.last_line;
}

void provider_scroll_to(int position, int line) { area_recenter(position, line); }

// "NAME (FORMAT:LENGTH[:SETTING]), Page N", empty without a Report File.
int provider_status(char* buf, int size) {
  const ReportDescriptor& rd = report_descriptor;
  // Returns length 0 and leaves buf unwritten.
  if (rd.name.empty()) return 0;
  char page[4];
  const int page_n = fmt_print(page, sizeof page, "%i", std::max<int>(page_info.page, 0) + 1);
  const std::string page_text(page, page_n);
  // A page length of -1 means the default, and the default's number is shown in its place.
  const int length = rd.page_length == -1 ? kDefaultPageLines : rd.page_length;
  const ReaderRow& format = report_reader(rd.format);
  switch (format.setting) {
    case ReportSetting::RecordLength:
      return fmt_print(buf, size, "%p (%p:%i:%i), Page %p", rd.name, format.status_name, length,
                       rd.record_length, page_text);
    // The delimiter goes through unsigned char so that a code above 127 is not sign-extended where
    // char is signed: 0xB3 is passed as 179, not -77.
    case ReportSetting::Delimiter:
      return fmt_print(buf, size, "%p (%p:%i:%ac), Page %p", rd.name, format.status_name, length,
                       static_cast<int>(static_cast<unsigned char>(rd.delimiter)), page_text);
    case ReportSetting::None:
      break;
  }
  return fmt_print(buf, size, "%p (%p:%i), Page %p", rd.name, format.status_name, length,
                   page_text);
}

}  // namespace

void report_install_area() {
  area_side_install(AreaKind::Report, &side);

  AreaProvider provider;
  provider.cursor = provider_cursor;
  provider.position_column = provider_position_column;
  provider.size = provider_size;
  provider.view = provider_view;
  provider.scroll_to = provider_scroll_to;
  provider.status_text = provider_status;
  area_provider_install(AreaKind::Report, provider);

  window_install(WindowId::ReportArea, report_window_draw, report_item_handler);
}

void report_open_command_line(std::string_view name) {
  const std::string path(name);
  const int file = report_file_open(path);
  // The descriptor has not been touched yet, so a failed open leaves it as the options set it.
  if (file < 0) {
    char line[200];
    message_alert(std::string_view(line, fmt_print(line, sizeof line, "Can't get file %p", path)));
    return;
  }
  report_open_initial(name, file);
}

void report_make_current() {
  item_make_current(window_get(WindowId::ReportArea), window_item(WindowId::ReportArea));
}
