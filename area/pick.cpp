#include "area/pick.hpp"

#include <algorithm>

#include "area/area_cursor.hpp"
#include "paste/grid.hpp"
#include "paste/paste_display.hpp"
#include "report/report_file.hpp"
#include "report/report_view.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

ReportPick report_pick;
PastePick paste_pick;
PickMenuHooks pick_menu_hooks;

namespace {

DragState drag;

bool in_report() { return (area_flags & kAreaReport) != 0; }

// The four menus with pick keys, by the tens of their item ids.
enum class PickMenu { Report, Paste, Cut, Fix, None };

PickMenu menu_of(const WindowItem* item) {
  switch (item->id / 10) {
    case 10:
      return PickMenu::Report;
    case 12:
      return PickMenu::Paste;
    case 13:
      return PickMenu::Cut;
    case 14:
      return PickMenu::Fix;
    default:
      return PickMenu::None;
  }
}

// Col, Row, Cel and All are the keys F2, F4, F6 and F8: ids x1, x3, x5, x7.
PickKind kind_of(const WindowItem* item) { return static_cast<PickKind>((item->id % 10 - 1) / 2); }

ItemId key_id(PickMenu menu, PickKind kind) {
  static constexpr int kBase[] = {100, 120, 130, 140};
  return static_cast<ItemId>(kBase[static_cast<int>(menu)] + 1 + 2 * static_cast<int>(kind));
}

// ---- drawing a pick ----

void draw_report_pick(const PickRect& r) {
  if (r.right < r.left || r.bottom < r.top) return;
  draw_report(r.left, r.top, r.right, r.bottom);
}

void draw_paste_pick(const PickRect& r) {
  if (r.right < r.left || r.bottom < r.top) return;
  paste_draw_cells(r.left, r.top, r.right, r.bottom);
}

void draw_pick(const PickRect& r) {
  if (in_report()) {
    draw_report_pick(r);
  } else {
    draw_paste_pick(r);
  }
}

PickRect current_rect() {
  if (in_report()) {
    return {report_pick.left, report_pick.top, report_pick.right, report_pick.bottom};
  }
  return {paste_pick.first_column, paste_pick.first_row, paste_pick.last_column,
          paste_pick.last_row};
}

bool current_exists() { return in_report() ? report_pick.exists() : paste_pick.exists(); }

void store_rect(const PickRect& r) {
  if (in_report()) {
    report_pick.left = static_cast<int16_t>(r.left);
    report_pick.top = static_cast<int16_t>(r.top);
    report_pick.right = static_cast<int16_t>(r.right);
    report_pick.bottom = static_cast<int16_t>(r.bottom);
  } else {
    paste_pick.first_column = static_cast<int16_t>(r.left);
    paste_pick.first_row = static_cast<int16_t>(r.top);
    paste_pick.last_column = static_cast<int16_t>(r.right);
    paste_pick.last_row = static_cast<int16_t>(r.bottom);
  }
}

// The cursor in the current area's pick terms.
void cursor_in_pick_terms(int* x, int* y) {
  *x = in_report() ? area_cursor.x : area_cursor.column;
  *y = area_cursor.y;
}

void area_bounds(int* width, int* height) {
  if (in_report()) {
    *width = page_info.width;
    *height = page_info.lines;
  } else {
    *width = kGridColumns;
    *height = kGridRows;
  }
}

bool is_area_select(int select, const Window* window) {
  if (select != 1 || window == nullptr) return false;
  return window == window_get(WindowId::ReportArea) || window == window_get(WindowId::PasteArea);
}

// ---- making a pick at the cursor ----

bool make_report_pick(PickKind kind) {
  const int x = area_cursor.x;
  const int y = area_cursor.y;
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

bool make_paste_pick(PickKind kind) {
  const GridExtent& e = grid_extent();
  const int y = area_cursor.y;
  const int k = std::clamp(grid_column_at(area_cursor.x), 0, kGridColumns - 1);
  PastePick p;
  switch (kind) {
    case PickKind::Col:
      p = PastePick{static_cast<int16_t>(k), 0, static_cast<int16_t>(k),
                    static_cast<int16_t>(std::max(e.rows - 1, y)), 0};
      break;
    case PickKind::Row:
      p = PastePick{0, static_cast<int16_t>(y), static_cast<int16_t>(std::max(e.columns - 1, k)),
                    static_cast<int16_t>(y), 1};
      break;
    case PickKind::Cel:
      if (area_cursor.column < 0) return false;
      p = PastePick{static_cast<int16_t>(area_cursor.column), static_cast<int16_t>(y),
                    static_cast<int16_t>(area_cursor.column), static_cast<int16_t>(y), 0};
      break;
    case PickKind::All:
      p = PastePick{0, 0, static_cast<int16_t>(e.columns - 1), static_cast<int16_t>(e.rows - 1), 0};
      break;
  }
  paste_pick = p;
  return true;
}

// The pick is made: stretching starts, the highlight is drawn.
void pick_made() {
  pick_extend_start();
  if (area_make_visible(area_cursor.x, area_cursor.y) == 0) draw_pick(current_rect());
}

bool make_pick(PickKind kind) {
  return in_report() ? make_report_pick(kind) : make_paste_pick(kind);
}

template <PickKind kind>
int start_hook(int select, Window* window, WindowItem*);

HookRoutine start_hook_of(PickKind kind) {
  switch (kind) {
    case PickKind::Col:
      return start_hook<PickKind::Col>;
    case PickKind::Row:
      return start_hook<PickKind::Row>;
    case PickKind::Cel:
      return start_hook<PickKind::Cel>;
    default:
      return nullptr;
  }
}

template <PickKind kind>
int start_hook(int select, Window* window, WindowItem*) {
  if (!is_area_select(select, window)) return 0;
  if (!make_pick(kind)) return 0;
  hook_remove(start_hook_of(kind));
  pick_made();
  return 1;
}

// ---- cancelling ----

// Ends the pick of a pressed key: key normal, start hook gone, the pending
// state of its menu ended, the pick cleared and redrawn.
void cancel_key(Window* window, WindowItem* item) {
  const PickMenu menu = menu_of(item);
  item_set_state(window, item, kItemNormal);
  if (const HookRoutine hook = start_hook_of(kind_of(item))) hook_remove(hook);
  if (menu == PickMenu::Report) {
    if (report_pick.exists()) {
      const PickRect r{report_pick.left, report_pick.top, report_pick.right, report_pick.bottom};
      report_pick.left = -1;
      if (in_report()) draw_report_pick(r);
      hook_remove(pick_extend);
    }
    return;
  }
  if (menu == PickMenu::Cut && pick_menu_hooks.end_move_copy) pick_menu_hooks.end_move_copy();
  if (menu == PickMenu::Fix && pick_menu_hooks.end_divide) pick_menu_hooks.end_divide();
  if (paste_pick.exists()) {
    paste_pick_clear();
    hook_remove(pick_extend);
  }
  if (pick_menu_hooks.end_target) pick_menu_hooks.end_target();
}

void cancel_action(Window* window, WindowItem* item) { cancel_key(window, item); }

// ---- the pick keys ----

void pick_key_action(Window* window, WindowItem* item) {
  if ((item->state & kItemPressed) != 0) {
    cancel_key(window, item);
    return;
  }
  const PickMenu menu = menu_of(item);
  item_set_state(window, item, kItemPressed);
  if (menu == PickMenu::Fix && pick_menu_hooks.edit_active && pick_menu_hooks.edit_active()) {
    message_alert("Press Edt-F5 to exit or [Esc] to undo EDIT first");
    item_set_state(window, item, kItemNormal);
    return;
  }
  for (int k = 0; k < 4; ++k) {
    WindowItem* other = menu_item(key_id(menu, static_cast<PickKind>(k)));
    if (other != item && other != nullptr && (other->state & kItemPressed) != 0) {
      cancel_key(window, other);
    }
  }
  if (menu == PickMenu::Cut && pick_menu_hooks.end_move_copy) pick_menu_hooks.end_move_copy();
  if (menu == PickMenu::Fix && pick_menu_hooks.end_divide) pick_menu_hooks.end_divide();

  const PickKind kind = kind_of(item);
  if (kind == PickKind::All) {
    make_pick(kind);
    pick_made();
  } else {
    hook_add(start_hook_of(kind));
  }
}

// Redraws what changed between two rectangles (in the current area's pick
// terms).
void redraw_change(const PickRect& old_rect, const PickRect& new_rect) {
  if (area_make_visible(area_cursor.x, area_cursor.y) != 0) return;
  const PickRect& o = old_rect;
  const PickRect& n = new_rect;
  if (n.right == o.left || n.left == o.right || n.bottom == o.top || n.top == o.bottom) {
    draw_pick({std::min(o.left, n.left), std::min(o.top, n.top), std::max(o.right, n.right),
               std::max(o.bottom, n.bottom)});
    return;
  }
  // The strip between the old and new left (or right) edge over the old
  // rows, and between the old and new top (or bottom) edge over the new
  // columns.
  if (n.left != o.left) {
    draw_pick({std::min(o.left, n.left), o.top, std::max(o.left, n.left), o.bottom});
  }
  if (n.right != o.right) {
    draw_pick({std::min(o.right, n.right), o.top, std::max(o.right, n.right), o.bottom});
  }
  if (n.top != o.top) draw_pick({n.left, std::min(o.top, n.top), n.right, std::max(o.top, n.top)});
  if (n.bottom != o.bottom) {
    draw_pick({n.left, std::min(o.bottom, n.bottom), n.right, std::max(o.bottom, n.bottom)});
  }
}

}  // namespace

bool pick_drag_step(DragState& d, PickRect& r, int x, int y, int width_bound, int height_bound) {
  const int px = d.px;
  const int py = d.py;
  d.px = x;
  d.py = y;
  // Edge capture: an edge starts to follow when the cursor crossed it, moving
  // from inside the pick's span in the other direction.
  if (r.top <= py && py <= r.bottom) {
    if (!d.right && r.right > px &&
        ((x < r.left && r.left <= px) || (px <= r.left && r.left < x))) {
      d.left = true;
    } else if (!d.left && ((px <= r.right && r.right < x) || (x < r.right && r.right <= px))) {
      d.right = true;
    }
  }
  if (r.left <= px && px <= r.right) {
    if (!d.bottom && r.bottom > py && ((y < r.top && r.top <= py) || (py <= r.top && r.top < y))) {
      d.top = true;
    } else if (!d.top && ((py <= r.bottom && r.bottom < y) || (y < r.bottom && r.bottom <= py))) {
      d.bottom = true;
    }
  }
  if (!d.left && !d.right && !d.top && !d.bottom) return false;

  const int n = std::clamp(x, 0, std::max(width_bound - 1, 0));
  if (d.left && n != r.left) {
    if (n > r.right) {
      d.left = false;
      d.right = true;
    }
    const int right = r.right;
    r.left = std::min(n, right);
    r.right = std::max(n, right);
  } else if (d.right && n != r.right) {
    if (n < r.left) {
      d.right = false;
      d.left = true;
    }
    const int left = r.left;
    r.right = std::max(left, n);
    r.left = std::min(left, n);
  }
  const int m = std::clamp(y, 0, std::max(height_bound - 1, 0));
  if (d.top && m != r.top) {
    if (m > r.bottom) {
      d.top = false;
      d.bottom = true;
    }
    const int bottom = r.bottom;
    r.top = std::min(m, bottom);
    r.bottom = std::max(m, bottom);
  } else if (d.bottom && m != r.bottom) {
    if (m < r.top) {
      d.bottom = false;
      d.top = true;
    }
    const int top = r.top;
    r.bottom = std::max(top, m);
    r.top = std::min(top, m);
  }
  return true;
}

int pick_extend(int select, Window* window, WindowItem*) {
  int x = 0;
  int y = 0;
  cursor_in_pick_terms(&x, &y);
  if (!is_area_select(select, window) || !current_exists()) {
    drag = DragState{};
    drag.px = x;
    drag.py = y;
    return 0;
  }
  const PickRect old_rect = current_rect();
  PickRect rect = old_rect;
  int width = 0;
  int height = 0;
  area_bounds(&width, &height);
  if (!pick_drag_step(drag, rect, x, y, width, height)) return 0;
  store_rect(rect);
  redraw_change(old_rect, rect);
  return 1;
}

void pick_extend_start() {
  drag = DragState{};
  cursor_in_pick_terms(&drag.px, &drag.py);
  hook_add(pick_extend);
}

void paste_pick_clear() {
  if (!paste_pick.exists()) return;
  const PickRect r{paste_pick.first_column, paste_pick.first_row, paste_pick.last_column,
                   paste_pick.last_row};
  paste_pick.first_column = -1;
  if (!in_report()) draw_paste_pick(r);
}

void pick_cancel(PickKind kind) {
  WindowItem* item = menu_pick_key(static_cast<int>(kind));
  if (item != nullptr) cancel_key(menu_pick_window(), item);
}

void pick_install_keys() {
  for (const PickMenu menu : {PickMenu::Report, PickMenu::Paste, PickMenu::Cut, PickMenu::Fix}) {
    for (int k = 0; k < 4; ++k) {
      const ItemId id = key_id(menu, static_cast<PickKind>(k));
      menu_install_handler(id, pick_key_action);
      menu_install_cancel(id, cancel_action);
    }
  }
}
