#include "area/pick.hpp"

#include <algorithm>

#include "area/area_cursor.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

namespace {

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
AreaKind area_of(PickMenu menu) {
  return menu == PickMenu::Report ? AreaKind::Report : AreaKind::Paste;
}

// Col, Row, Cel and All are the keys F2, F4, F6 and F8: ids x1, x3, x5, x7.
PickKind kind_of(const WindowItem* item) { return static_cast<PickKind>((item->id % 10 - 1) / 2); }

ItemId key_id(PickMenu menu, PickKind kind) {
  static constexpr int kBase[] = {100, 120, 130, 140};
  return static_cast<ItemId>(kBase[static_cast<int>(menu)] + 1 + 2 * static_cast<int>(kind));
}

// The cursor in the current area's pick terms.
void cursor_in_pick_terms(Areas& areas, int* x, int* y) {
  *x = area_current_side(areas).pick_x(areas.cursor);
  *y = areas.cursor.y;
}

// Redraws a rectangle of the side's pick terms; an empty one (a pick of an
// empty Paste Area) has nothing to draw.
void draw_rect(AreaSide& side, const PickRect& r) {
  if (r.right >= r.left && r.bottom >= r.top) side.draw_pick(r);
}

bool is_area_select(int select, const Window* window) {
  if (select != 1 || window == nullptr) return false;
  return window == window_get(WindowId::ReportArea) || window == window_get(WindowId::PasteArea);
}

// The pick is made: stretching starts, the highlight is drawn.
void pick_made(Areas& areas) {
  pick_extend_start(areas);
  if (area_make_visible(areas, areas.cursor.x, areas.cursor.y) == 0) {
    AreaSide& side = area_current_side(areas);
    draw_rect(side, side.pick_rect());
  }
}

bool make_pick(Areas& areas, PickKind kind) {
  return area_current_side(areas).make_pick(kind, areas.cursor);
}

template <PickKind kind>
int start_hook(void* areas, int select, Window* window, WindowItem*);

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

// Waits for the first select in an area and makes the pick there.
template <PickKind kind>
int start_hook(void* context, int select, Window* window, WindowItem*) {
  Areas& areas = *static_cast<Areas*>(context);
  if (!is_area_select(select, window)) return 0;
  if (!make_pick(areas, kind)) return 0;
  hook_remove(start_hook_of(kind));
  pick_made(areas);
  return 1;
}

// ---- cancelling ----

// Clears an area's pick and redraws its rectangle when that area is shown.
void clear_shown(Areas& areas, AreaKind area) {
  AreaSide& side = area_side(areas, area);
  const PickRect r = side.pick_rect();
  side.clear_pick();
  if (area_current_kind() == area) draw_rect(side, r);
}

void end_pending(const PendingStates& pending, void (*end)(void*)) {
  if (end != nullptr) end(pending.context);
}

// Ends the pick of a pressed key: key normal, start hook gone, the pending
// state of its menu ended, the pick cleared and redrawn.
void cancel_key(Areas& areas, Window* window, WindowItem* item) {
  const PickMenu menu = menu_of(item);
  item_set_state(window, item, kItemNormal);
  if (const HookRoutine hook = start_hook_of(kind_of(item))) hook_remove(hook);
  if (menu == PickMenu::Report) {
    if (area_side(areas, AreaKind::Report).pick_exists()) {
      clear_shown(areas, AreaKind::Report);
      hook_remove(pick_extend);
    }
    return;
  }
  const PendingStates& pending = areas.pending;
  if (menu == PickMenu::Cut) end_pending(pending, pending.end_move_copy);
  if (menu == PickMenu::Fix) end_pending(pending, pending.end_divide);
  if (area_side(areas, area_of(menu)).pick_exists()) {
    clear_shown(areas, area_of(menu));
    hook_remove(pick_extend);
  }
  end_pending(pending, pending.end_target);
}

void draw_pick(Areas& areas, const PickRect& r) { draw_rect(area_current_side(areas), r); }

// Redraws what changed between two rectangles (in the current area's pick
// terms).
void redraw_change(Areas& areas, const PickRect& old_rect, const PickRect& new_rect) {
  if (area_make_visible(areas, areas.cursor.x, areas.cursor.y) != 0) return;
  const PickRect& o = old_rect;
  const PickRect& n = new_rect;
  if (n.right == o.left || n.left == o.right || n.bottom == o.top || n.top == o.bottom) {
    draw_pick(areas, {std::min(o.left, n.left), std::min(o.top, n.top), std::max(o.right, n.right),
                      std::max(o.bottom, n.bottom)});
    return;
  }
  // The strip between the old and new left (or right) edge over the old
  // rows, and between the old and new top (or bottom) edge over the new
  // columns.
  if (n.left != o.left) {
    draw_pick(areas, {std::min(o.left, n.left), o.top, std::max(o.left, n.left), o.bottom});
  }
  if (n.right != o.right) {
    draw_pick(areas, {std::min(o.right, n.right), o.top, std::max(o.right, n.right), o.bottom});
  }
  if (n.top != o.top) {
    draw_pick(areas, {n.left, std::min(o.top, n.top), n.right, std::max(o.top, n.top)});
  }
  if (n.bottom != o.bottom) {
    draw_pick(areas, {n.left, std::min(o.bottom, n.bottom), n.right, std::max(o.bottom, n.bottom)});
  }
}

}  // namespace

void pick_key_action(Areas& areas, Window* window, WindowItem* item) {
  if ((item->state & kItemPressed) != 0) {
    cancel_key(areas, window, item);
    return;
  }
  const PickMenu menu = menu_of(item);
  const PendingStates& pending = areas.pending;
  item_set_state(window, item, kItemPressed);
  if (menu == PickMenu::Fix && pending.edit_active != nullptr &&
      pending.edit_active(pending.context)) {
    message_alert("Press Edt-F5 to exit or [Esc] to undo EDIT first");
    item_set_state(window, item, kItemNormal);
    return;
  }
  for (int k = 0; k < 4; ++k) {
    WindowItem* other = menu_item(key_id(menu, static_cast<PickKind>(k)));
    if (other != item && other != nullptr && (other->state & kItemPressed) != 0) {
      cancel_key(areas, window, other);
    }
  }
  if (menu == PickMenu::Cut) end_pending(pending, pending.end_move_copy);
  if (menu == PickMenu::Fix) end_pending(pending, pending.end_divide);

  const PickKind kind = kind_of(item);
  if (kind == PickKind::All) {
    make_pick(areas, kind);
    pick_made(areas);
  } else {
    hook_add(start_hook_of(kind), &areas);
  }
}

bool pick_drag_step(DragState& d, PickRect& r, int x, int y, int width_bound, int height_bound) {
  const int px = d.px;
  const int py = d.py;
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
  // A select event that captures no edge leaves the previous position as it
  // was: an edge crossed over two such events is still captured.
  if (!d.left && !d.right && !d.top && !d.bottom) return false;
  d.px = x;
  d.py = y;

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

int pick_extend(void* context, int select, Window* window, WindowItem*) {
  Areas& areas = *static_cast<Areas*>(context);
  AreaSide& side = area_current_side(areas);
  int x = 0;
  int y = 0;
  cursor_in_pick_terms(areas, &x, &y);
  if (!is_area_select(select, window) || !side.pick_exists()) {
    areas.drag = DragState{};
    areas.drag.px = x;
    areas.drag.py = y;
    return 0;
  }
  const PickRect old_rect = side.pick_rect();
  PickRect rect = old_rect;
  int width = 0;
  int height = 0;
  side.pick_bounds(&width, &height);
  if (!pick_drag_step(areas.drag, rect, x, y, width, height)) return 0;
  side.set_pick_rect(rect);
  redraw_change(areas, old_rect, rect);
  return 1;
}

void pick_extend_start(Areas& areas) {
  areas.drag = DragState{};
  cursor_in_pick_terms(areas, &areas.drag.px, &areas.drag.py);
  hook_add(pick_extend, &areas);
}

void pick_cancel(Areas& areas, PickKind kind) {
  WindowItem* item = menu_pick_key(kind);
  if (item != nullptr) cancel_key(areas, menu_pick_window(), item);
}

void report_picks_cancel(Areas& areas) {
  if (!area_side(areas, AreaKind::Report).pick_exists()) return;
  Window* menu = window_get(WindowId::ReportMenu);
  for (int k = 0; k < 4; ++k) {
    cancel_key(areas, menu, menu_item(key_id(PickMenu::Report, static_cast<PickKind>(k))));
  }
}
