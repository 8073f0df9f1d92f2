/*
 * Keeps one live cursor and fits the current area's view around it, reaching the area through its
 * installed side. A jump stores the cursor first, then scrolls if needed, then places the screen
 * cursor; the wheel works the other way round, moving the view and pulling the cursor after it.
 * Storing or recalling a cursor changes neither the view nor the screen.
 */
#include "area/area_cursor.hpp"

#include <algorithm>
#include <cassert>

#include "screen/mouse.hpp"
#include "ui/window.hpp"

namespace {

int slot_of(AreaKind area) { return static_cast<int>(area); }

// The lowest first line a view of v's height may have: the area's last
// line (and the extra line after it) at its bottom.
int lowest_first_line(const AreaSide& side, const AreaViewRect& v) {
  int width = 0;
  int height = 0;
  side.bounds(&width, &height);
  return std::max(0, height - 1 + side.last_line_extra() - (v.last_y - v.first_y));
}

}  // namespace

void area_install(Areas& areas, AreaKind area, AreaSide& side) {
  areas.sides[slot_of(area)] = &side;
  area_link_install(area, &side);
}

AreaSide& area_side(Areas& areas, AreaKind area) {
  assert(areas.sides[slot_of(area)] != nullptr && "area_install first");
  return *areas.sides[slot_of(area)];
}

AreaSide& area_current_side(Areas& areas) { return area_side(areas, area_current_kind()); }

void area_set_cursor(Areas& areas, int x, int y) {
  AreaCursor& c = areas.cursor;
  c.x = std::max(x, 0);
  // Only the lower bound is enforced here; a caller that needs an upper limit applies it first, as
  // Goto does.
  c.y = std::max(y, 0);
  const AreaSide& side = area_current_side(areas);
  if (side.tracks_columns()) c.column = side.column_for(c.x, std::max(c.column, 0));
}

int area_make_visible(Areas& areas, int x, int y) {
  const AreaSide& side = area_current_side(areas);
  const AreaViewRect v = side.view_rect();
  int width = 0;
  int height = 0;
  side.bounds(&width, &height);
  const int last_line = height - 1 + side.last_line_extra();
  // A margin counts only while something is hidden beyond it, so the cursor can go right up to the
  // area's edge without a scroll.
  const bool beyond = (x < v.left && v.first_x > 0) || (x > v.right && v.last_x < width - 1) ||
                      (y < v.top && v.first_y > 0) || (y > v.bottom && v.last_y < last_line);
  if (!beyond) return 0;
  area_recenter(areas, x, y);
  return 1;
}

void area_recenter(Areas& areas, int x, int y) {
  AreaSide& side = area_current_side(areas);
  const AreaViewRect v = side.view_rect();
  int width = 0;
  int height = 0;
  side.bounds(&width, &height);
  const int w = v.last_x - v.first_x;
  const int h = v.last_y - v.first_y;

  // Here w is one less than the view's width: for x = 100 and w = 79 the view starts at 100 - 39 +
  // 1 = 62 and ends at 141.
  int first_x = x - w / 2 + w % 2;
  if (first_x < 4) {
    first_x = 0;
  } else if (first_x + w > width - 4) {
    // With width 200 and w = 79, a start of 122 would end at 201, past 196, so it snaps to 120 and
    // the view ends on 199.
    first_x = std::max(0, width - w - 1);
  }
  int first_y = y - h / 2 + h % 2;
  if (first_y < 4) {
    first_y = 0;
  } else if (first_y + h > height - 4) {
    // Unlike columns, lines may have the extra line after the last one, which the helper counts
    // in.
    first_y = lowest_first_line(side, v);
  }

  if (first_x != v.first_x || first_y != v.first_y) {
    side.set_view_and_draw(first_x, first_y, first_x + w, first_y + h);
  }
  area_cursor_place(areas);
}

void area_wheel(Areas& areas, int lines) {
  AreaSide& side = area_current_side(areas);
  const AreaViewRect v = side.view_rect();
  const int h = v.last_y - v.first_y;
  // A view already below the lowest start is not pulled back by a downward turn, and the clamp's
  // range stays valid.
  const int lowest = std::max(lowest_first_line(side, v), v.first_y);
  const int first_y = std::clamp(v.first_y + lines, 0, lowest);
  if (first_y == v.first_y) return;
  side.set_view_and_draw(v.first_x, first_y, v.last_x, first_y + h);
  area_set_cursor(areas, areas.cursor.x, std::clamp(areas.cursor.y, first_y, first_y + h));
  area_cursor_place(areas);
  // The scroll cleared the message line: the area's status comes back.
  const WindowId id =
      area_current_kind() == AreaKind::Report ? WindowId::ReportArea : WindowId::PasteArea;
  item_make_current(window_get(id), window_item(id));
}

void area_cursor_place(const Areas& areas) {
  int column = 0;
  int row = 0;
  area_to_screen(areas.cursor.x, areas.cursor.y, &column, &row);
  cursor_set(column, row);
}

void area_move_to_cursor(Areas& areas) {
  // Scrolling comes first because the cursor's screen cell depends on the view.
  area_make_visible(areas, areas.cursor.x, areas.cursor.y);
  area_cursor_place(areas);
}

void area_cursor_remember(Areas& areas, AreaKind area) { areas.kept[slot_of(area)] = areas.cursor; }

// Copies the whole cursor, grid column included; the caller still has to place it on the screen.
void area_cursor_recall(Areas& areas, AreaKind area) { areas.cursor = areas.kept[slot_of(area)]; }

void area_cursor_get(const Areas& areas, int* x, int* y) {
  *x = areas.cursor.x;
  *y = areas.cursor.y;
}

void area_view_first_last(Areas& areas, int* first_x, int* first_y, int* last_x, int* last_y) {
  const AreaViewRect v = area_current_side(areas).view_rect();
  *first_x = v.first_x;
  *first_y = v.first_y;
  *last_x = v.last_x;
  *last_y = v.last_y;
}

void area_limits(Areas& areas, int* last_x, int* last_y) {
  area_current_side(areas).limits(last_x, last_y);
}

// The start is passed in through x and y and the target comes back in them; the live cursor stays
// where it is.
void area_target(Areas& areas, AreaTarget which, int* x, int* y) {
  area_current_side(areas).target(which, x, y);
}
