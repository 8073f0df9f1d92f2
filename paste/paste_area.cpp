/*
 * Presents the grid to the shared area code as a plane of character positions across and rows
 * down, using the column table to turn positions into columns. View changes are stored first, then
 * drawn, and the map is refreshed last. Picks are kept as column and row ranges, so they do not
 * depend on column widths. Key targets, drawing and the ruler's width command are handed on to
 * other paste routines.
 */
#include "paste/paste_area.hpp"

#include <algorithm>

#include "paste/column_width.hpp"
#include "report/markers.hpp"
#include "support/format.hpp"
#include "ui/status_line.hpp"
#include "ui/window.hpp"

namespace {

// The separator after a column counts as part of it: start 10 and width 9 hold positions 10 to 19.
bool column_holds(const Grid& grid, int k, int x) {
  const GridColumn c = grid_column(grid, k);
  return c.start <= x && x <= c.end() + 1;
}

}  // namespace

// ---- what the status displays read ----

void PasteArea::cursor(int* position, int* line) const {
  *position = areas.cursor.x;
  *line = areas.cursor.y;
}

// Reports the used part of the grid, while bounds covers all columns and rows.
void PasteArea::size(int* width, int* height) const {
  *width = grid_extent(grid).width;
  *height = grid_extent(grid).rows;
}

AreaView PasteArea::visible_part() const {
  return AreaView{static_cast<int>(view.first_position), static_cast<int>(view.first_row),
                  static_cast<int>(view.last_position), static_cast<int>(view.last_row)};
}

void PasteArea::scroll_to(int position, int line) {
  area_set_cursor(areas, position, line);
  // Recenters on the cursor as stored by the call above, not on the arguments.
  area_recenter(areas, areas.cursor.x, areas.cursor.y);
  map_update();
}

int PasteArea::status_text(char* buf, int size) const {
  const AreaCursor& c = areas.cursor;
  const int k = c.column;
  if (k < 0 || k >= kGridColumns) return 0;
  const GridColumn column = grid_column(grid, k);
  // The stored column can stop matching x when widths change; nothing is shown then, rather than
  // another column's cell.
  if (c.x < column.start || c.x > column.end() + 1) return 0;
  const CellText cell = grid_read_cell(grid, k, c.y);
  // The cell's bytes lie in a page frame, so they are formatted into buf before any other store
  // call.
  return fmt_print(buf, size, "[W%i] %b", static_cast<int>(column.width), cell.view());
}

// ---- the shared cursor, pick, ruler and Goto code's view ----

AreaViewRect PasteArea::view_rect() const {
  const PasteView& v = view;
  return AreaViewRect{static_cast<int>(v.first_position), static_cast<int>(v.first_row),
                      static_cast<int>(v.last_position),  static_cast<int>(v.last_row),
                      static_cast<int>(v.left_margin),    static_cast<int>(v.top_margin),
                      static_cast<int>(v.right_margin),   static_cast<int>(v.bottom_margin)};
}

void PasteArea::set_view_and_draw(int first_x, int first_y, int last_x, int last_y) {
  paste_set_view(*this, first_x, first_y, last_x, last_y);
  paste_draw_view(*this);
  map_update();
}

// The width is a count of positions: with every width at 9 the last column runs from 7010 to 7018,
// giving 7019, while limits gives the last position, 7018.
void PasteArea::bounds(int* width, int* height) const {
  *width = static_cast<int>(grid_column(grid, kGridColumns - 1).end() + 1);
  *height = kGridRows;
}

// The column tracking rule: keep the column while it holds x, else search
// outwards from it in the direction of x.
int PasteArea::column_for(int x, int column) const {
  // The clamp lets a cursor without a column, -1, start the search from column 0.
  int k = std::clamp(column, 0, kGridColumns - 1);
  const GridColumn c = grid_column(grid, k);
  if (x < c.start) {
    // With every width at 9, column 2 starts at 20, so x = 15 moves one step left to column 1,
    // which holds 10 to 19. A negative x matches no column and ends at 0.
    for (int i = k - 1; i >= 0; --i) {
      if (column_holds(grid, i, x)) return i;
    }
    return 0;
  }
  if (x > c.end() + 1) {
    for (int i = k + 1; i < kGridColumns; ++i) {
      if (column_holds(grid, i, x)) return i;
    }
    return kGridColumns - 1;
  }
  return k;
}

// PgDn and the half-page moves stop at the grid's last position and row.
void PasteArea::limits(int* last_x, int* last_y) const {
  *last_x = static_cast<int>(grid_column(grid, kGridColumns - 1).end());
  *last_y = kGridRows - 1;
}

// The targets of End, Ctrl+Right, Ctrl+PgDn, Tab and Shift+Tab.
void PasteArea::target(AreaTarget which, int* x, int* y) const {
  // Starts from the given position, so a target not listed below leaves it unchanged.
  PastePosition p{*x, *y};
  switch (which) {
    case AreaTarget::End:
      p = paste_key_end(grid, *x, *y);
      break;
    case AreaTarget::CtrlRight:
      p = paste_key_ctrl_right(grid, *x, *y);
      break;
    case AreaTarget::CtrlPgDn:
      p = paste_key_ctrl_pgdn(grid, *x, *y);
      break;
    case AreaTarget::Tab:
      p = paste_key_tab(grid, *x, *y);
      break;
    case AreaTarget::BackTab:
      p = paste_key_shift_tab(grid, *x, *y);
      break;
  }
  *x = static_cast<int>(p.x);
  *y = static_cast<int>(p.y);
}

PickRect PasteArea::pick_rect() const {
  return {pick.first_column, pick.first_row, pick.last_column, pick.last_row};
}

// Columns up to 701 and rows up to 9998 fit the 16-bit fields.
void PasteArea::set_pick_rect(const PickRect& r) {
  pick.first_column = static_cast<int16_t>(r.left);
  pick.first_row = static_cast<int16_t>(r.top);
  pick.last_column = static_cast<int16_t>(r.right);
  pick.last_row = static_cast<int16_t>(r.bottom);
}

bool PasteArea::make_pick(PickKind kind, const AreaCursor& at) {
  const GridExtent& e = grid_extent(grid);
  const int y = at.y;
  // grid_column_at answers -1 left of the grid and extent.columns beyond its last column; the
  // clamp turns both into a usable index.
  const int k = std::clamp(grid_column_at(grid, at.x), 0, kGridColumns - 1);
  PastePick p;
  switch (kind) {
    case PickKind::Col:
      // Reaches down to the last used row or the cursor's row, whichever is lower on screen: with
      // 20 used rows and the cursor on row 30 it covers rows 0 to 30.
      p = PastePick{static_cast<int16_t>(k), 0, static_cast<int16_t>(k),
                    static_cast<int16_t>(std::max(e.rows - 1, y)), 0};
      break;
    case PickKind::Row:
      p = PastePick{0, static_cast<int16_t>(y), static_cast<int16_t>(std::max(e.columns - 1, k)),
                    static_cast<int16_t>(y), 1};
      break;
    case PickKind::Cel:
      // Uses the tracked column rather than k, so a cursor on no column is refused; the existing
      // pick is then kept, as it is assigned only at the end.
      if (at.column < 0) return false;
      p = PastePick{static_cast<int16_t>(at.column), static_cast<int16_t>(y),
                    static_cast<int16_t>(at.column), static_cast<int16_t>(y), 0};
      break;
    case PickKind::All:
      p = PastePick{0, 0, static_cast<int16_t>(e.columns - 1), static_cast<int16_t>(e.rows - 1), 0};
      break;
  }
  pick = p;
  return true;
}

void PasteArea::draw_pick(const PickRect& r) {
  paste_draw_cells(*this, r.left, r.top, r.right, r.bottom);
}

void PasteArea::pick_bounds(int* width, int* height) const {
  *width = kGridColumns;
  *height = kGridRows;
}

// Row 1 keeps the plain marker line; row 2 is the column ruler.
void PasteArea::ruler_draw() {
  draw_marker_ruler(report);
  paste_draw_ruler(*this);
}

void PasteArea::ruler_select(int select, Window* window, WindowItem* item) {
  paste_width_select(*this, select, window, item);
}

// These are the highest valid indexes, 701 and 9998, where pick_bounds gives counts.
void PasteArea::goto_bounds(int* column, int* row) const {
  *column = kGridColumns - 1;
  *row = kGridRows - 1;
}

// ---- the window ----

void paste_window_draw(PasteArea& area) { paste_draw_view(area); }

void paste_item_handler(PasteArea& area, int select, Window* window, WindowItem* item) {
  const AreaCursor& c = area.areas.cursor;
  // A fresh select only scrolls the cursor into view; the status is left for a later event.
  if (select == 1 && item->last_select != 1) {
    area_make_visible(area.areas, c.x, c.y);
  } else if (c.x != area.last_x || c.y != area.last_y || (item->state & kItemCurrent) == 0) {
    status_update();
    item_make_current(window, item);
  }
  // Stored on both paths, so a later event compares with the cell seen here, even after a fresh
  // select.
  area.last_x = c.x;
  area.last_y = c.y;
}
