#include "paste/paste_commands.hpp"

#include <algorithm>

#include "formats/csv.hpp"
#include "formats/flat_writer.hpp"
#include "formats/output_dialog.hpp"
#include "ops/convert_commands.hpp"
#include "area/area_cursor.hpp"
#include "paste/grid.hpp"
#include "paste/paste_display.hpp"
#include "paste/paste_transfer.hpp"
#include "area/pick.hpp"
#include "report/report_file.hpp"
#include "screen/input_hooks.hpp"
#include "ui/area_link.hpp"
#include "ui/menus.hpp"
#include "ui/status_line.hpp"
#include "ui/window.hpp"

namespace {

// ---- the Paste Area's side of the area cursor ----

AreaViewRect paste_view_rect() {
  const PasteView& v = paste_view;
  return AreaViewRect{static_cast<int>(v.first_position), static_cast<int>(v.first_row),
                      static_cast<int>(v.last_position),  static_cast<int>(v.last_row),
                      static_cast<int>(v.left_margin),    static_cast<int>(v.top_margin),
                      static_cast<int>(v.right_margin),   static_cast<int>(v.bottom_margin)};
}

void paste_set_view_and_draw(int first_x, int first_y, int last_x, int last_y) {
  paste_set_view(first_x, first_y, last_x, last_y);
  paste_draw_view();
  map_update();
}

void paste_bounds(int* width, int* height) {
  *width = static_cast<int>(grid_column(kGridColumns - 1).end() + 1);
  *height = kGridRows;
}

// PgDn and the half-page moves stop at the grid's last position and row.
void paste_limits(int* last_x, int* last_y) {
  *last_x = static_cast<int>(grid_column(kGridColumns - 1).end());
  *last_y = kGridRows - 1;
}

bool column_holds(int k, int x) {
  const GridColumn c = grid_column(k);
  return c.start <= x && x <= c.end() + 1;
}

// The column tracking rule: keep the column while it holds x, else search
// outwards from it in the direction of x.
int paste_column_for(int x, int column) {
  int k = std::clamp(column, 0, kGridColumns - 1);
  const GridColumn c = grid_column(k);
  if (x < c.start) {
    for (int i = k - 1; i >= 0; --i) {
      if (column_holds(i, x)) return i;
    }
    return 0;
  }
  if (x > c.end() + 1) {
    for (int i = k + 1; i < kGridColumns; ++i) {
      if (column_holds(i, x)) return i;
    }
    return kGridColumns - 1;
  }
  return k;
}

// The targets of End, Ctrl+Right, Ctrl+PgDn, Tab and Shift+Tab.
void paste_target(AreaTarget which, int* x, int* y) {
  PastePosition p{*x, *y};
  switch (which) {
    case AreaTarget::End:
      p = paste_key_end(*x, *y);
      break;
    case AreaTarget::CtrlRight:
      p = paste_key_ctrl_right(*x, *y);
      break;
    case AreaTarget::CtrlPgDn:
      p = paste_key_ctrl_pgdn(*x, *y);
      break;
    case AreaTarget::Tab:
      p = paste_key_tab(*x, *y);
      break;
    case AreaTarget::BackTab:
      p = paste_key_shift_tab(*x, *y);
      break;
  }
  *x = static_cast<int>(p.x);
  *y = static_cast<int>(p.y);
}

// ---- what the status line, the map and the area switch read ----

void provider_cursor(int* position, int* line) {
  *position = area_cursor.x;
  *line = area_cursor.y;
}
int provider_position_column() { return area_cursor.column; }
void provider_size(int* width, int* height) {
  *width = grid_extent().width;
  *height = grid_extent().rows;
}
void provider_view(AreaView* view) {
  *view =
      AreaView{static_cast<int>(paste_view.first_position), static_cast<int>(paste_view.first_row),
               static_cast<int>(paste_view.last_position), static_cast<int>(paste_view.last_row)};
}
void provider_scroll_to(int position, int line) {
  area_set_cursor(position, line);
  area_recenter(area_cursor.x, area_cursor.y);
  map_update();
}
bool provider_pick_exists() { return paste_pick.exists(); }
void provider_pick_clear() { paste_pick.first_column = -1; }
void provider_cursor_save() { area_cursor_remember(kAreaPaste); }
void provider_cursor_restore() {
  area_cursor_recall(kAreaPaste);
  area_cursor_place();
}

// ---- menu actions ----

void pst_action(Window*, WindowItem*) { paste_from_report(); }
void num_action(Window*, WindowItem*) { number_command(); }
void txt_action(Window*, WindowItem*) { text_command(); }
template <int format>
void out_action(Window*, WindowItem*) {
  output_region(format);
}

// The Out menu's key of each format, and its action.
struct OutKey {
  int format;
  ItemId key;
  MenuAction action;
};
constexpr OutKey kOutKeys[] = {
    {kFormatFlat, ItemId::OutputFlt, out_action<kFormatFlat>},
    {kFormatFixed, ItemId::OutputFxl, out_action<kFormatFixed>},
    {kFormatWks, ItemId::OutputWks, out_action<kFormatWks>},
    {kFormatDbf, ItemId::OutputDbf, out_action<kFormatDbf>},
    {kFormatDif, ItemId::OutputDif, out_action<kFormatDif>},
    {kFormatCsv, ItemId::OutputCsv, out_action<kFormatCsv>},
    {kFormatSylk, ItemId::OutputSlk, out_action<kFormatSylk>},
};

// The Paste Area window's item: a fresh select scrolls to the cursor; any
// other event on a new cell shows that cell's status text.
int32_t last_x = -1;
int32_t last_y = -1;

}  // namespace

void paste_item_handler(int select, Window* window, WindowItem* item) {
  if (select == 1 && item->last_select != 1) {
    area_make_visible(area_cursor.x, area_cursor.y);
  } else if (area_cursor.x != last_x || area_cursor.y != last_y ||
             (item->state & kItemCurrent) == 0) {
    status_update();
    item_make_current(window, item);
  }
  last_x = area_cursor.x;
  last_y = area_cursor.y;
}

void paste_install_commands() {
  AreaSide side;
  side.origin_column = kPasteScreenLeft;
  side.origin_row = kPasteScreenTop;
  side.view = paste_view_rect;
  side.set_view_and_draw = paste_set_view_and_draw;
  side.bounds = paste_bounds;
  side.last_line_extra = 0;
  side.column_for = paste_column_for;
  side.target = paste_target;
  side.limits = paste_limits;
  area_side_install(kAreaPaste, side);

  AreaProvider provider;
  provider.cursor = provider_cursor;
  provider.position_column = provider_position_column;
  provider.size = provider_size;
  provider.view = provider_view;
  provider.scroll_to = provider_scroll_to;
  provider.pick_exists = provider_pick_exists;
  provider.pick_clear = provider_pick_clear;
  provider.cursor_save = provider_cursor_save;
  provider.cursor_restore = provider_cursor_restore;
  provider.paste_status_text = paste_status_text;
  area_provider_install(kAreaPaste, provider);

  window_install(WindowId::PasteArea, paste_window_draw, paste_item_handler);

  pick_install_keys();
  menu_install_command(ItemId::ReportPst, pst_action);
  menu_install_command(ItemId::FixNum, num_action);
  menu_install_command(ItemId::FixTxt, txt_action);

  output_register_writer(kFormatFlat, flat_write);
  output_register_writer(kFormatFixed, fixed_write);
  output_register_writer(kFormatCsv, csv_write);
  for (const OutKey& k : kOutKeys) {
    if (output_writer_for(k.format) != nullptr) menu_install_command(k.key, k.action);
  }
}
