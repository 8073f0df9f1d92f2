#include "area/area_cursor.hpp"

#include <algorithm>
#include <cassert>

#include "screen/input_hooks.hpp"
#include "screen/mouse.hpp"

AreaCursor area_cursor;

namespace {

AreaSide* sides[2] = {};
AreaCursor kept[2];

int slot_of(AreaKind area) { return static_cast<int>(area); }

// ---- the screen layer's view of the area cursor ----

void hook_cursor(int* x, int* y) {
  *x = area_cursor.x;
  *y = area_cursor.y;
}

void hook_view(int* first_x, int* first_y, int* last_x, int* last_y) {
  const AreaViewRect v = area_current_side().view();
  *first_x = v.first_x;
  *first_y = v.first_y;
  *last_x = v.last_x;
  *last_y = v.last_y;
}

void hook_limits(int* last_x, int* last_y) { area_current_side().limits(last_x, last_y); }

void hook_target(AreaTarget which, int* x, int* y) { area_current_side().target(which, x, y); }

}  // namespace

void area_side_install(AreaKind area, AreaSide* side) {
  sides[slot_of(area)] = side;
  InputHooks& hooks = input_hooks();
  hooks.area_cursor = hook_cursor;
  hooks.area_set_cursor = area_set_cursor;
  hooks.area_make_visible = area_make_visible;
  hooks.area_view = hook_view;
  hooks.area_limits = hook_limits;
  hooks.area_target = hook_target;
}

AreaSide& area_side(AreaKind area) {
  assert(sides[slot_of(area)] != nullptr && "area_side_install first");
  return *sides[slot_of(area)];
}

AreaSide& area_current_side() { return area_side(area_current_kind()); }

void area_set_cursor(int x, int y) {
  area_cursor.x = std::max(x, 0);
  area_cursor.y = std::max(y, 0);
  const AreaSide& side = area_current_side();
  if (side.tracks_columns()) {
    area_cursor.column = side.column_for(area_cursor.x, std::max(area_cursor.column, 0));
  }
}

int area_make_visible(int x, int y) {
  const AreaSide& side = area_current_side();
  const AreaViewRect v = side.view();
  int width = 0;
  int height = 0;
  side.bounds(&width, &height);
  const int last_line = height - 1 + side.last_line_extra();
  const bool beyond = (x < v.left && v.first_x > 0) || (x > v.right && v.last_x < width - 1) ||
                      (y < v.top && v.first_y > 0) || (y > v.bottom && v.last_y < last_line);
  if (!beyond) return 0;
  area_recenter(x, y);
  return 1;
}

void area_recenter(int x, int y) {
  AreaSide& side = area_current_side();
  const AreaViewRect v = side.view();
  int width = 0;
  int height = 0;
  side.bounds(&width, &height);
  const int w = v.last_x - v.first_x;
  const int h = v.last_y - v.first_y;

  int first_x = x - w / 2 + w % 2;
  if (first_x < 4) {
    first_x = 0;
  } else if (first_x + w > width - 4) {
    first_x = std::max(0, width - w - 1);
  }
  int first_y = y - h / 2 + h % 2;
  if (first_y < 4) {
    first_y = 0;
  } else if (first_y + h > height - 4) {
    first_y = std::max(0, height - 1 + side.last_line_extra() - h);
  }

  if (first_x != v.first_x || first_y != v.first_y) {
    side.set_view_and_draw(first_x, first_y, first_x + w, first_y + h);
  }
  area_cursor_place();
}

void area_cursor_place() {
  int column = 0;
  int row = 0;
  area_to_screen(area_cursor.x, area_cursor.y, &column, &row);
  cursor_set(column, row);
}

void area_move_to_cursor() {
  area_make_visible(area_cursor.x, area_cursor.y);
  area_cursor_place();
}

void area_cursor_remember(AreaKind area) { kept[slot_of(area)] = area_cursor; }

void area_cursor_recall(AreaKind area) { area_cursor = kept[slot_of(area)]; }
