/*
 * Lets the shared area code run the Paste Area through three hooks set by paste_install_area: an
 * AreaSide object, a table of provider functions and a window item handler. Calls that come in
 * through them are translated between character positions and grid columns, mostly with
 * grid_column, and handed on to the paste drawing and key routines. The hooks work on the shared
 * paste_view, paste_pick and area_cursor, so a change made through one is seen by the others.
 * Cursor and view coordinates are character positions, while pick coordinates are grid column and
 * row indices.
 */
#include "paste/paste_commands.hpp"

#include <algorithm>

#include "area/area_cursor.hpp"
#include "paste/grid.hpp"
#include "paste/column_width.hpp"
#include "paste/paste_display.hpp"
#include "area/pick.hpp"
#include "report/markers.hpp"
#include "ui/area_link.hpp"
#include "ui/journal.hpp"
#include "ui/status_line.hpp"
#include "ui/window.hpp"

namespace {

// ---- the Paste Area's side of the area cursor ----

bool column_holds(int k, int x) {
  // The separator after a column counts as part of it: a column spanning 0..8 also holds 9, and
  // the next one starts at 10.
  const GridColumn c = grid_column(k);
  return c.start <= x && x <= c.end() + 1;
}

// The Paste Area as the shared cursor, pick, ruler and Goto code sees it.
class PasteSide final : public AreaSide {
 public:
  AreaViewRect view() const override {
    const PasteView& v = paste_view;
    return AreaViewRect{static_cast<int>(v.first_position), static_cast<int>(v.first_row),
                        static_cast<int>(v.last_position),  static_cast<int>(v.last_row),
                        static_cast<int>(v.left_margin),    static_cast<int>(v.top_margin),
                        static_cast<int>(v.right_margin),   static_cast<int>(v.bottom_margin)};
  }
  // The view must be stored before drawing, because the draw routines clip to paste_view and take
  // their screen offsets from it.
  void set_view_and_draw(int first_x, int first_y, int last_x, int last_y) override {
    paste_set_view(first_x, first_y, last_x, last_y);
    paste_draw_view();
    map_update();
  }
  // Sizes, not last indices: the width also counts position 0, so it is one more than the last
  // position that limits() gives.
  void bounds(int* width, int* height) const override {
    *width = static_cast<int>(grid_column(kGridColumns - 1).end() + 1);
    *height = kGridRows;
  }
  int last_line_extra() const override { return 0; }
  bool tracks_columns() const override { return true; }
  // The column tracking rule: keep the column while it holds x, else search
  // outwards from it in the direction of x.
  int column_for(int x, int column) const override {
    // A column of -1 (none) is searched from column 0.
    int k = std::clamp(column, 0, kGridColumns - 1);
    const GridColumn c = grid_column(k);
    if (x < c.start) {
      for (int i = k - 1; i >= 0; --i) {
        if (column_holds(i, x)) return i;
      }
      // Nothing to the left holds x, so it lies before the grid; settle on the first column.
      return 0;
    }
    if (x > c.end() + 1) {
      for (int i = k + 1; i < kGridColumns; ++i) {
        if (column_holds(i, x)) return i;
      }
      // Past the last column's separator the last column is kept, so the result is a valid index
      // for any x.
      return kGridColumns - 1;
    }
    return k;
  }
  // PgDn and the half-page moves stop at the grid's last position and row.
  void limits(int* last_x, int* last_y) const override {
    *last_x = static_cast<int>(grid_column(kGridColumns - 1).end());
    *last_y = kGridRows - 1;
  }
  // The targets of End, Ctrl+Right, Ctrl+PgDn, Tab and Shift+Tab.
  void target(AreaTarget which, int* x, int* y) const override {
    // Starts from the caller's position, so a target without a case leaves the cursor where it is.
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

  bool pick_exists() const override { return paste_pick.exists(); }
  PickRect pick_rect() const override {
    return {paste_pick.first_column, paste_pick.first_row, paste_pick.last_column,
            paste_pick.last_row};
  }
  // Replaces only the four corners; the fifth field, which make_pick sets to 1 for a row pick and
  // 0 otherwise, keeps its value.
  void set_pick_rect(const PickRect& r) override {
    paste_pick.first_column = static_cast<int16_t>(r.left);
    paste_pick.first_row = static_cast<int16_t>(r.top);
    paste_pick.last_column = static_cast<int16_t>(r.right);
    paste_pick.last_row = static_cast<int16_t>(r.bottom);
  }
  // Only first_column marks the pick as gone; the other corners keep their old values and mean
  // nothing until a new pick is made.
  void clear_pick() override { paste_pick.first_column = -1; }
  // Builds the pick in a local and stores it at the end, so a false return leaves the current pick
  // as it was. Column and row picks cover the used extent, stretched to reach the cursor: with 10
  // used rows a column pick spans rows 0..9 from cursor row 3, but 0..14 from cursor row 14.
  bool make_pick(PickKind kind, const AreaCursor& cursor) override {
    const GridExtent& e = grid_extent();
    const int y = cursor.y;
    const int k = std::clamp(grid_column_at(cursor.x), 0, kGridColumns - 1);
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
        // A cell pick needs a tracked column; unlike the column and row picks it does not fall
        // back on the column at cursor.x.
        if (cursor.column < 0) return false;
        p = PastePick{static_cast<int16_t>(cursor.column), static_cast<int16_t>(y),
                      static_cast<int16_t>(cursor.column), static_cast<int16_t>(y), 0};
        break;
      case PickKind::All:
        p = PastePick{0, 0, static_cast<int16_t>(e.columns - 1), static_cast<int16_t>(e.rows - 1),
                      0};
        break;
    }
    paste_pick = p;
    return true;
  }
  void draw_pick(const PickRect& r) override {
    // An All pick on a grid without used columns has right = -1 and left = 0, so there is nothing
    // to redraw.
    if (r.right < r.left || r.bottom < r.top) return;
    paste_draw_cells(r.left, r.top, r.right, r.bottom);
  }
  // Counts of grid columns and rows, whereas goto_bounds gives the last valid indices.
  void pick_bounds(int* width, int* height) const override {
    *width = kGridColumns;
    *height = kGridRows;
  }
  // The pick moves in grid columns, so its x is the tracked column and not the cursor's character
  // position.
  int pick_x(const AreaCursor& cursor) const override { return cursor.column; }

  // Row 1 keeps the plain marker line; row 2 is the column ruler.
  void ruler_draw() override {
    draw_marker_ruler();
    paste_draw_ruler();
  }
  void ruler_select(int select, Window* window, WindowItem* item) override {
    paste_width_select(select, window, item);
  }

  void goto_bounds(int* column, int* row) const override {
    *column = kGridColumns - 1;
    *row = kGridRows - 1;
  }
  int goto_position(int column) const override { return grid_column(column).start; }
  void goto_reference(int column, int row) override { journal_set_paste_reference(column, row); }
};

// Installed by address, so it has to live as long as the program.
PasteSide side;

// ---- what the status line and the map read ----

void provider_cursor(int* position, int* line) {
  *position = area_cursor.x;
  *line = area_cursor.y;
}
int provider_position_column() { return area_cursor.column; }
// Reports the used part of the grid, not the full size that bounds() gives.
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
  // Reads the cursor back instead of using the arguments, so the view is centred on where the
  // cursor really ended up.
  area_recenter(area_cursor.x, area_cursor.y);
  map_update();
}

// The Paste Area window's item: a fresh select scrolls to the cursor; any
// other event on a new cell shows that cell's status text.
int32_t last_x = -1;
// Starting at -1 makes the first event on a real cell count as a move.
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
  // Recorded after a fresh select too, so the next event on the same cell refreshes the status
  // only if the item is not current.
  last_x = area_cursor.x;
  last_y = area_cursor.y;
}

void paste_install_area() {
  area_side_install(AreaKind::Paste, &side);

  AreaProvider provider;
  provider.cursor = provider_cursor;
  provider.position_column = provider_position_column;
  provider.size = provider_size;
  provider.view = provider_view;
  provider.scroll_to = provider_scroll_to;
  provider.status_text = paste_status_text;
  area_provider_install(AreaKind::Paste, provider);

  window_install(WindowId::PasteArea, paste_window_draw, paste_item_handler);
}
