/*
 * Keeps the Report Area's column markers as a bit in the column_map words and shows them on the
 * ruler row. A fresh select enters marker mode, which adds a hook, and acts on the position under
 * the area cursor; the hook ends the mode once an event is aimed at another item. Changes go to
 * column_map first and the ruler is redrawn after, since drawing reads the bits from there.
 */
#include "report/markers.hpp"

#include <algorithm>

#include "area/area_cursor.hpp"
#include "report/report_area.hpp"
#include "screen/mouse.hpp"
#include "screen/screen.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

namespace {

constexpr int kRulerRow = 1;
constexpr uint8_t kRulerLine = 0xC4;
constexpr uint8_t kRulerMarker = 0x10;

uint8_t ruler_attr() { return attr_table[window_get(WindowId::TopLine)->colour]; }

bool report_current() { return area_current_kind() == AreaKind::Report; }

// Ends marker mode as soon as an event is aimed at another item.
int marker_mode_hook(void* context, int, Window*, WindowItem* target) {
  ReportArea& area = *static_cast<ReportArea*>(context);
  WindowItem* ruler = window_item(WindowId::TopLine);
  if (target == nullptr || target == ruler) return 0;
  // Cleared before the ruler is drawn, because draw_marker_ruler takes the bright attribute from
  // this flag.
  area.marker_mode = false;
  hook_remove(marker_mode_hook);
  item_set_state(window_get(WindowId::TopLine), ruler, kItemNormal);
  draw_marker_ruler(area);
  message_clear();
  return 0;
}

void ask_reset(ReportArea& area, Window* window, WindowItem* item) {
  message_show("Reset column markers to original positions (Y/N)? ");
  if (prompt_yes_no() != 0) {
    reset_markers(area.file);
    draw_marker_ruler(area);
  }
  message_clear();
  // Clearing the line released the item; the mode goes on.
  if (area.marker_mode) item_set_state(window, item, kItemPressed);
}

void marker_command(ReportArea& area, Window* window, WindowItem* item) {
  if (!area.marker_mode) {
    area.marker_mode = true;
    item_set_state(window, item, kItemPressed);
    hook_add(marker_mode_hook, &area);
    draw_marker_ruler(area);
    message_show("Set column marker(s)");
  }
  // The select that starts the mode goes on to here, so it already flips a marker or asks about
  // the reset.
  const int position = area.areas.cursor.x;
  if (position == 0) {
    ask_reset(area, window, item);
  } else if (position < area.file.page.width && position < kLineMax) {
    // Exclusive or keeps the word's other bits, and a second select at the same position removes
    // the marker.
    area.file.column_map[position] ^= kMarkerBit;
    draw_markers(area, ruler_attr() | 0x08, position, position);
  }
}

}  // namespace

void draw_markers(ReportArea& area, int attr, int first, int last) {
  const ReportView& v = area.view;
  first = std::max(first, v.first_column);
  // The last term stops at the screen's right edge, which also keeps the run inside text. With
  // first_column 100, position 105 lands on screen column 8 + 5 = 13.
  last = std::min({last, v.last_column, v.first_column + (kScreenColumns - 1 - 8)});
  if (first > last) return;
  char text[kScreenColumns];
  const bool show = report_current();
  for (int k = first; k <= last; ++k) {
    const bool marked = show && k < kLineMax && (area.file.column_map[k] & kMarkerBit) != 0;
    text[k - first] = static_cast<char>(marked ? kRulerMarker : kRulerLine);
  }
  cursor_hide();
  screen_write(std::string_view(text, last - first + 1), 8 + (first - v.first_column), kRulerRow,
               attr);
  cursor_show();
}

void draw_marker_ruler(ReportArea& area) {
  const int attr = area.marker_mode ? (ruler_attr() | 0x08) : ruler_attr();
  draw_markers(area, attr, area.view.first_column, area.view.last_column);
}

void markers_set(ReportArea& area, std::span<const int> positions, bool replace) {
  uint16_t* column_map = area.file.column_map;
  if (replace) {
    // Clearing comes before setting, so listed positions end up marked.
    for (int p = 1; p < kLineMax; ++p) column_map[p] &= ~kMarkerBit;
  }
  for (const int p : positions) {
    if (p >= 0 && p < kLineMax) column_map[p] |= kMarkerBit;
  }
  if (report_current()) draw_marker_ruler(area);
}

void marker_ruler_select(ReportArea& area, int select, Window* window, WindowItem* item) {
  // A repeat with last_select already 1 must not flip the marker back; below, a pressed item is
  // left alone.
  if (select == 1 && item->last_select != 1) {
    marker_command(area, window, item);
    return;
  }
  if ((item->state & (kItemCurrent | kItemPressed)) == 0) item_make_current(window, item);
}
