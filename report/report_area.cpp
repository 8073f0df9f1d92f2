/*
 * Answers questions about the report shown on the screen, moves the cursor and picks over it, and
 * sets page state aside for a later return. The ReportArea methods work on the shared file, view,
 * pick and cursor, in positions and lines that count from 0. Showing a file attaches it first and
 * then starts with no pick, a fresh view and the cursor at 0, 0. A state save fills one slot with
 * the page, view, pick and column map; putting it back empties that slot, and only the restore
 * variant redraws as well.
 */
#include "report/report_area.hpp"

#include <algorithm>
#include <string>

#include "report/markers.hpp"
#include "storage/buffered_file.hpp"
#include "support/format.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

namespace {

// The range is tested before the map is read, so callers may pass a position left or right of the
// map and get false.
bool marked(const ReportFile& file, int position) {
  return position >= 0 && position < kLineMax && (file.column_map[position] & kMarkerBit) != 0;
}

// The last marker of the page (position 0 always carries one).
int last_marker(const ReportFile& file) {
  // Runs from the right and stops before 0, so a page without width, or with no other marker,
  // gives 0.
  for (int k = std::min<int>(file.page.width, kLineMax) - 1; k > 0; --k) {
    if (marked(file, k)) return k;
  }
  return 0;
}

}  // namespace

// ---- what the status displays read ----

void ReportArea::cursor(int* position, int* line) const {
  *position = areas.cursor.x;
  *line = areas.cursor.y;
}

// The cursor counts from 0 and the displayed column from 1: x = 0 shows as 1.
int ReportArea::position_column() const { return areas.cursor.x + 1; }

void ReportArea::size(int* width, int* height) const { bounds(width, height); }

AreaView ReportArea::visible_part() const {
  return AreaView{view.first_column, view.first_line, view.last_column, view.last_line};
}

void ReportArea::scroll_to(int position, int line) { area_recenter(areas, position, line); }

int ReportArea::status_text(char* buf, int size) const {
  const ReportDescriptor& rd = file.descriptor;
  if (rd.name.empty()) return 0;
  char page[12];
  // Pages count from 0 inside and from 1 on the screen. The max makes a negative page show as page
  // 1 too.
  const int page_n = fmt_print(page, sizeof page, "%l", std::max<int32_t>(file.page.page, 0) + 1);
  const std::string page_text(page, page_n);
  // Only the default, -1, is replaced by the number of lines it means; a one-page file keeps its 0
  // and shows it.
  const int length = rd.page_length == -1 ? kDefaultPageLines : rd.page_length;
  const ReaderRow& format = report_reader(file, rd.format);
  // The encoding follows the format's settings, for files that are not
  // plain ASCII.
  const char* encoding = report_encoding_name(rd);
  // Holds its own colon, so that without an encoding name it is empty and the formats below need
  // no separate case.
  const std::string tail = encoding != nullptr ? std::string(":") + encoding : std::string();
  // The format's setting decides what follows the page length: a length of 66 and a record length
  // of 80 show as ":66:80", a format without a setting shows ":66" alone.
  switch (format.setting) {
    case ReportSetting::RecordLength:
      return fmt_print(buf, size, "%p (%p:%i:%i%p), Page %p", rd.shown_name, format.status_name,
                       length, rd.record_length, tail, page_text);
    case ReportSetting::Delimiter:
      // Through unsigned char, because a delimiter above 127 may be negative as a plain char and
      // would reach the formatter as a negative code.
      return fmt_print(buf, size, "%p (%p:%i:%ac%p), Page %p", rd.shown_name, format.status_name,
                       length, static_cast<int>(static_cast<unsigned char>(rd.delimiter)), tail,
                       page_text);
    case ReportSetting::None:
      break;
  }
  return fmt_print(buf, size, "%p (%p:%i%p), Page %p", rd.shown_name, format.status_name, length,
                   tail, page_text);
}

// ---- the shared cursor, pick, ruler and Goto code's view ----

AreaViewRect ReportArea::view_rect() const {
  AreaViewRect r;
  r.first_x = view.first_column;
  r.first_y = view.first_line;
  r.last_x = view.last_column;
  r.last_y = view.last_line;
  r.left = view.left_margin;
  r.top = view.top_margin;
  r.right = view.right_margin;
  r.bottom = view.bottom_margin;
  return r;
}

void ReportArea::set_view_and_draw(int first_x, int first_y, int last_x, int last_y) {
  set_view(*this, first_x, first_y, last_x, last_y);
  draw_report_view(*this);
}

void ReportArea::bounds(int* width, int* height) const {
  *width = file.page.width;
  *height = file.page.lines;
}

// The last valid position and line, where bounds gives counts: 80 by 66 gives 79 and 65. An empty
// page gives 0, 0 and not -1, so the cursor always has a place.
void ReportArea::limits(int* last_x, int* last_y) const {
  *last_x = std::max(file.page.width - 1, 0);
  *last_y = std::max(file.page.lines - 1, 0);
}

// Changes *x and *y in place from the cursor's present position; a target that concerns one axis
// leaves the other as it was. With markers at 0, 10 and 25, Tab goes from 12 to 25 and from 25 to
// position 0 of the next line; BackTab goes from 12 to 10 and from 0 to 25 on the line above.
void ReportArea::target(AreaTarget which, int* x, int* y) const {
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
      // Starts one past the cursor, so a cursor on a marker moves on. With no marker left it wraps
      // to the next line; on the last line y stays and only x returns to 0.
      for (int k = *x + 1; k < std::min<int>(file.page.width, kLineMax); ++k) {
        if (marked(file, k)) {
          *x = k;
          return;
        }
      }
      *x = 0;
      *y = std::min(*y + 1, last_y);
      return;
    case AreaTarget::BackTab:
      // The cap keeps the search inside the column map when the cursor stands beyond it.
      for (int k = std::min(*x - 1, kLineMax - 1); k >= 0; --k) {
        if (marked(file, k)) {
          *x = k;
          return;
        }
      }
      // On the first line there is nothing above, so the cursor stays where it is.
      if (*y > 0) {
        *x = last_marker(file);
        *y -= 1;
      }
      return;
  }
}

PickRect ReportArea::pick_rect() const { return {pick.left, pick.top, pick.right, pick.bottom}; }

// Replaces the four edges only; paste_below keeps the value make_pick gave it.
void ReportArea::set_pick_rect(const PickRect& r) {
  pick.left = static_cast<int16_t>(r.left);
  pick.top = static_cast<int16_t>(r.top);
  pick.right = static_cast<int16_t>(r.right);
  pick.bottom = static_cast<int16_t>(r.bottom);
}

bool ReportArea::make_pick(PickKind kind, const AreaCursor& at) {
  const int x = at.x;
  const int y = at.y;
  const PageInfo& page = file.page;
  ReportPick p;
  switch (kind) {
    case PickKind::Col:
    case PickKind::Cel: {
      const ColumnSpan span = column_at(file, x);
      if (!span.found) return false;
      p.left = static_cast<int16_t>(span.start);
      p.right = static_cast<int16_t>(span.end);
      p.top = static_cast<int16_t>(kind == PickKind::Col ? 0 : y);
      p.bottom = static_cast<int16_t>(kind == PickKind::Col ? page.lines - 1 : y);
      p.paste_below = 0;
      break;
    }
    case PickKind::Row:
      if (y >= page.lines) return false;
      p = ReportPick{0, static_cast<int16_t>(y), static_cast<int16_t>(page.width - 1),
                     static_cast<int16_t>(y), 1};
      break;
    case PickKind::All:
      p = ReportPick{0, 0, static_cast<int16_t>(page.width - 1),
                     static_cast<int16_t>(page.lines - 1), 0};
      break;
  }
  pick = p;
  return true;
}

void ReportArea::draw_pick(const PickRect& r) {
  draw_report(*this, r.left, r.top, r.right, r.bottom);
}

void ReportArea::ruler_draw() { draw_marker_ruler(*this); }

void ReportArea::ruler_select(int select, Window* window, WindowItem* item) {
  marker_ruler_select(*this, select, window, item);
}

void ReportArea::goto_bounds(int* column, int* row) const {
  *column = file.page.width;
  *row = file.page.lines;
}

// ---- showing the file ----

void report_show_file(ReportArea& area, std::string_view name, int handle, ReportFormat format,
                      int page_length, int record_length, char delimiter) {
  // Must come first: what follows shows the file that area.file describes.
  report_file_attach(area.file, name, handle, format, page_length, record_length, delimiter);
  report_show_new_page(area);
  message_clear();
  area.reference.set_report(0, 0);
}

void report_show_new_page(ReportArea& area) {
  report_picks_cancel(area.areas);
  // No column is -1, so this value stands for no pick; report_state_save uses it in the same way.
  area.pick.left = -1;
  report_view_reset(area);
  draw_report_view(area);
  area_set_cursor(area.areas, 0, 0);
  area_cursor_place(area.areas);
}

// A second save to the same slot replaces the first. Of the descriptor only the page counts,
// format and page length are kept, not the handle, name, record length or delimiter, so the state
// fits only while the same file is attached.
void report_state_save(ReportArea& area, ReportStateSlot slot) {
  const ReportDescriptor& rd = area.file.descriptor;
  SavedReportState& kept =
      area.saved[static_cast<int>(slot)].emplace(SavedReportState{rd.pages_known,
                                                                  rd.last_page_lines,
                                                                  rd.format,
                                                                  rd.page_length,
                                                                  area.file.page,
                                                                  area.view,
                                                                  area.pick,
                                                                  {}});
  std::copy(std::begin(area.file.column_map), std::end(area.file.column_map),
            kept.column_map.begin());
  // Cleared only after the copy above, which keeps the pick for the return.
  area.pick.left = -1;
}

// With an empty slot the memory page is still cleared, and the Picker's markers are still reset,
// but the page, view and pick stay as they are. Draws nothing; report_state_restore does that.
void report_state_put_back(ReportArea& area, ReportStateSlot slot) {
  std::optional<SavedReportState>& kept = area.saved[static_cast<int>(slot)];
  ReportFile& file = area.file;
  memory_page_clear(file);
  if (kept) {
    file.descriptor.pages_known = kept->pages_known;
    file.descriptor.last_page_lines = kept->last_page_lines;
    file.descriptor.format = kept->format;
    file.descriptor.page_length = kept->page_length;
    file.page = kept->page;
    std::copy(kept->column_map.begin(), kept->column_map.end(), std::begin(file.column_map));
    area.pick = kept->pick;
    set_view(area, kept->view.first_column, kept->view.first_line, kept->view.last_column,
             kept->view.last_line);
    // The state is good for one return: report_state_saved answers false from here on.
    kept.reset();
  }
  // Comes after the column map is copied back, since that copy would overwrite marker bits changed
  // earlier.
  if (slot == ReportStateSlot::Picker) reset_markers(file);
}

void report_state_restore(ReportArea& area, ReportStateSlot slot) {
  report_state_put_back(area, slot);
  message_clear();
  draw_report_view(area);
}

bool report_state_saved(const ReportArea& area, ReportStateSlot slot) {
  return area.saved[static_cast<int>(slot)].has_value();
}

// On a failed open the alert is all that happens, and the area keeps the report it had. The name
// is converted for the message only; the open and the reason use it as given.
void report_open_command_line(ReportArea& area, std::string_view name) {
  const std::string path(name);
  const int file = report_file_open(path);
  if (file < 0) {
    char line[200];
    const std::string shown = utf8_to_text(path, area.file.encoding_choice.page);
    message_alert(std::string_view(line, fmt_print(line, sizeof line, "Can't get file %p: %p",
                                                   shown, report_file_open_reason(path))));
    return;
  }
  report_open_initial(area.file, name, file);
}

void report_make_current() {
  item_make_current(window_get(WindowId::ReportArea), window_item(WindowId::ReportArea));
}

void report_window_draw(ReportArea& area) { draw_report_view(area); }

// Scrolls to the cursor only when the select changes to 1, not on repeats of it. The current state
// is tested after that scroll, because the scroll itself can take it away.
void report_item_handler(ReportArea& area, int select, Window* window, WindowItem* item) {
  // A scroll (here or by the key that moved the cursor) clears the message
  // line, which leaves the item not current: a select makes it current
  // again too, so that the status and the position show at once.
  if (select == 1 && item->last_select != 1) {
    area_make_visible(area.areas, area.areas.cursor.x, area.areas.cursor.y);
  }
  if ((item->state & kItemCurrent) == 0) item_make_current(window, item);
}
