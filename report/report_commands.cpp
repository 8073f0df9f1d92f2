#include "report/report_commands.hpp"

#include <algorithm>
#include <string>

#include "formats/input_dialog.hpp"
#include "area/area_cursor.hpp"
#include "area/pick.hpp"
#include "report/markers.hpp"
#include "report/report_file.hpp"
#include "report/report_view.hpp"
#include "screen/input_hooks.hpp"
#include "storage/buffered_file.hpp"
#include "support/format.hpp"
#include "ui/area_link.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

namespace {

// ---- the Report Area's side of the area cursor ----

AreaViewRect side_view() {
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

void side_set_view_and_draw(int first_x, int first_y, int last_x, int last_y) {
  set_view(first_x, first_y, last_x, last_y);
  draw_report_view();
}

void side_bounds(int* width, int* height) {
  *width = page_info.width;
  *height = page_info.lines;
}

void side_limits(int* last_x, int* last_y) {
  *last_x = std::max(page_info.width - 1, 0);
  *last_y = std::max(page_info.lines - 1, 0);
}

bool marked(int position) {
  return position >= 0 && position < kLineMax && (column_map[position] & kMarkerBit) != 0;
}

// The last marker of the page (position 0 always carries one).
int last_marker() {
  for (int k = std::min<int>(page_info.width, kLineMax) - 1; k > 0; --k) {
    if (marked(k)) return k;
  }
  return 0;
}

void side_target(AreaTarget which, int* x, int* y) {
  int last_x = 0;
  int last_y = 0;
  side_limits(&last_x, &last_y);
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

// ---- the status displays' view of the Report Area ----

void provider_cursor(int* position, int* line) {
  *position = area_cursor.x;
  *line = area_cursor.y;
}

int provider_position_column() { return area_cursor.x + 1; }

void provider_view(AreaView* view) {
  view->left = report_view.first_column;
  view->top = report_view.first_line;
  view->right = report_view.last_column;
  view->bottom = report_view.last_line;
}

void provider_scroll_to(int position, int line) { area_recenter(position, line); }

bool provider_pick_exists() { return report_pick.exists(); }

void provider_pick_clear() { report_pick.left = -1; }

void provider_cursor_save() { area_cursor_remember(kAreaReport); }

void provider_cursor_restore() {
  area_cursor_recall(kAreaReport);
  area_cursor_place();
}

void provider_status(ReportStatusInfo* info) {
  const ReportDescriptor& rd = report_descriptor;
  info->name = rd.name;
  info->format = rd.format;
  info->page_length = rd.page_length;
  info->record_length = rd.record_length;
  info->delimiter = rd.delimiter;
  info->page_no = std::max<int>(page_info.page, 0);
}

}  // namespace

void report_install_commands() {
  AreaSide side;
  side.origin_column = kReportScreenLeft;
  side.origin_row = kReportScreenTop;
  side.view = side_view;
  side.set_view_and_draw = side_set_view_and_draw;
  side.bounds = side_bounds;
  side.last_line_extra = 1;
  side.limits = side_limits;
  side.target = side_target;
  area_side_install(kAreaReport, side);

  AreaProvider provider;
  provider.cursor = provider_cursor;
  provider.position_column = provider_position_column;
  provider.size = side_bounds;
  provider.view = provider_view;
  provider.scroll_to = provider_scroll_to;
  provider.pick_exists = provider_pick_exists;
  provider.pick_clear = provider_pick_clear;
  provider.cursor_save = provider_cursor_save;
  provider.cursor_restore = provider_cursor_restore;
  provider.report_status = provider_status;
  area_provider_install(kAreaReport, provider);

  window_install(WindowId::ReportArea, report_window_draw, report_item_handler);
  window_install(WindowId::TopLine, draw_ruler_window, ruler_select);
  menu_install_command(ItemId::ReportFnd, find_command);
  menu_install_command(ItemId::ReportPag, page_command);
  input_install_commands();
  input_hooks().goto_prompt = goto_command;
}

void report_open_command_line(std::string_view name) {
  const std::string path(name);
  const int file = report_file_open(path);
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
