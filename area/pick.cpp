#include "area/pick.hpp"

#include <algorithm>

#include "area/area_cursor.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

ReportPick report_pick;
PastePick paste_pick;
PickMenuHooks pick_menu_hooks;

namespace {

DragState drag;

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

// The area whose pick the keys of a menu make.
AreaKind area_of(PickMenu menu) { return menu == PickMenu::Report ? AreaKind::Report : AreaKind::Paste; }

// Col, Row, Cel and All are the keys F2, F4, F6 and F8: ids x1, x3, x5, x7.
PickKind kind_of(const WindowItem* item) { return static_cast<PickKind>((item->id % 10 - 1) / 2); }

ItemId key_id(PickMenu menu, PickKind kind) {
  static constexpr int kBase[] = {100, 120, 130, 140};
  return static_cast<ItemId>(kBase[static_cast<int>(menu)] + 1 + 2 * static_cast<int>(kind));
}

AreaSide& current() { return area_current_side(); }

// The cursor in the current area's pick terms.
void cursor_in_pick_terms(int* x, int* y) {
  *x = current().pick_x(area_cursor);
  *y = area_cursor.y;
}

bool is_area_select(int select, const Window* window) {
  if (select != 1 || window == nullptr) return false;
  return window == window_get(WindowId::ReportArea) || window == window_get(WindowId::PasteArea);
}

// The pick is made: stretching starts, the highlight is drawn.
void pick_made() {
  pick_extend_start();
  if (area_make_visible(area_cursor.x, area_cursor.y) == 0) current().draw_pick(current().pick_rect());
}

bool make_pick(PickKind kind) { return current().make_pick(kind, area_cursor); }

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

// Clears an area's pick and redraws its rectangle when that area is shown.
void clear_shown(AreaKind area) {
  AreaSide& side = area_side(area);
  const PickRect r = side.pick_rect();
  side.clear_pick();
  if (area_current_kind() == area) side.draw_pick(r);
}

// Ends the pick of a pressed key: key normal, start hook gone, the pending
// state of its menu ended, the pick cleared and redrawn.
void cancel_key(Window* window, WindowItem* item) {
  const PickMenu menu = menu_of(item);
  item_set_state(window, item, kItemNormal);
  if (const HookRoutine hook = start_hook_of(kind_of(item))) hook_remove(hook);
  if (menu == PickMenu::Report) {
    if (area_side(AreaKind::Report).pick_exists()) {
      clear_shown(AreaKind::Report);
      hook_remove(pick_extend);
    }
    return;
  }
  if (menu == PickMenu::Cut && pick_menu_hooks.end_move_copy) pick_menu_hooks.end_move_copy();
  if (menu == PickMenu::Fix && pick_menu_hooks.end_divide) pick_menu_hooks.end_divide();
  if (area_side(area_of(menu)).pick_exists()) {
    clear_shown(area_of(menu));
    hook_remove(pick_extend);
  }
  if (pick_menu_hooks.end_target) pick_menu_hooks.end_target();
}

// ---- the pick keys ----

}  // namespace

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

namespace {

void draw_pick(const PickRect& r) { current().draw_pick(r); }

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
  if (!is_area_select(select, window) || !current().pick_exists()) {
    drag = DragState{};
    drag.px = x;
    drag.py = y;
    return 0;
  }
  const PickRect old_rect = current().pick_rect();
  PickRect rect = old_rect;
  int width = 0;
  int height = 0;
  current().pick_bounds(&width, &height);
  if (!pick_drag_step(drag, rect, x, y, width, height)) return 0;
  current().set_pick_rect(rect);
  redraw_change(old_rect, rect);
  return 1;
}

void pick_extend_start() {
  drag = DragState{};
  cursor_in_pick_terms(&drag.px, &drag.py);
  hook_add(pick_extend);
}

void pick_cancel(PickKind kind) {
  WindowItem* item = menu_pick_key(static_cast<int>(kind));
  if (item != nullptr) cancel_key(menu_pick_window(), item);
}

void report_picks_cancel() {
  if (!area_side(AreaKind::Report).pick_exists()) return;
  Window* menu = window_get(WindowId::ReportMenu);
  for (int k = 0; k < 4; ++k) {
    cancel_key(menu, menu_item(key_id(PickMenu::Report, static_cast<PickKind>(k))));
  }
}
