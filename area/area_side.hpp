#pragma once
// What each area gives the code that both areas share.
//
// The Report Area and the Paste Area each implement AreaSide (ReportArea,
// report/report_area.hpp; PasteArea, paste/paste_area.hpp) and are
// installed at start-up (area_install, area/area_cursor.hpp). The shared
// code reaches the current area only through it:
//   - the area cursor and its scrolling rule (area/area_cursor.hpp): the
//     view, its bounds, the screen origin, the cursor-key targets;
//   - the picks (area/pick.hpp): making a pick of each kind at the cursor,
//     reading and storing the pick's rectangle, drawing it;
//   - the ruler on the top line (area/ruler.hpp) and Goto
//     (area/area_commands.hpp);
//   - and, as an AreaLink, the status line, the position display and the
//     map (ui/area_link.hpp).
// Positions are the area's own: character positions and lines of the page
// in the Report Area, character positions and rows in the Paste Area. Picks
// are in pick terms: positions and lines, or grid column indices and rows.

#include "screen/input_hooks.hpp"
#include "ui/area_link.hpp"
#include "ui/menus.hpp"

// The area cursor: one for the current area, in that area's coordinates.
struct AreaCursor {
  int x = 0;       // character position
  int y = 0;       // line or row
  int column = 0;  // Paste Area: grid column holding x; Report Area: unused (0)
};

// An area's view in the shape the scrolling rule reads.
struct AreaViewRect {
  int first_x = 0, first_y = 0, last_x = 0, last_y = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // scroll margins
};

// A rectangle in an area's pick terms.
struct PickRect {
  int left, top, right, bottom;
};

class AreaSide : public AreaLink {
 public:
  // ---- the cursor and the view ----
  virtual AreaViewRect view_rect() const = 0;
  // Stores the view (margins recomputed) and redraws it whole.
  virtual void set_view_and_draw(int first_x, int first_y, int last_x, int last_y) = 0;
  // Width bound W (positions 0 .. W-1) and height bound H.
  virtual void bounds(int* width, int* height) const = 0;
  // 1 when the view's last line may be H itself (the Report Area's end or
  // page-break line), 0 when it stops at H - 1 (the Paste Area).
  virtual int last_line_extra() const = 0;
  // Whether the cursor tracks a grid column (the Paste Area), and the grid
  // column holding x, searched from `column` as the tracking rule says.
  virtual bool tracks_columns() const = 0;
  virtual int column_for(int x, int column) const = 0;
  // The largest position and line that PgDn and the half-page moves reach.
  virtual void limits(int* last_x, int* last_y) const = 0;
  // The target of End, Ctrl+Right, Ctrl+PgDn, Tab and Shift+Tab from (*x, *y).
  virtual void target(AreaTarget which, int* x, int* y) const = 0;

  // ---- the pick ----
  virtual bool pick_exists() const = 0;
  virtual PickRect pick_rect() const = 0;
  // Stores the rectangle; the kind flag (paste below, row pick) stays.
  virtual void set_pick_rect(const PickRect& rect) = 0;
  // No pick any more (nothing redrawn).
  virtual void clear_pick() = 0;
  // Makes a pick of `kind` at the cursor; false when none can be made there.
  virtual bool make_pick(PickKind kind, const AreaCursor& cursor) = 0;
  // Redraws the rectangle (in pick terms). Requires: not empty.
  virtual void draw_pick(const PickRect& rect) = 0;
  // The bounds a stretched pick is kept within, in pick terms.
  virtual void pick_bounds(int* width, int* height) const = 0;
  // The cursor's horizontal place in pick terms.
  virtual int pick_x(const AreaCursor& cursor) const = 0;

  // ---- the ruler ----
  // Draws the ruler rows of the top line (row 1, and row 2 in the Paste
  // Area).
  virtual void ruler_draw() = 0;
  // The top-line item's handler while this area is current.
  virtual void ruler_select(int select, Window* window, WindowItem* item) = 0;

  // ---- Goto ----
  // The largest column and row Goto may reach.
  virtual void goto_bounds(int* column, int* row) const = 0;
  // The position of column `column` (a position, or a grid column index).
  virtual int goto_position(int column) const = 0;
  // Stores the Goto target as the journal's reference for this area (the
  // reference point or the reference cell).
  virtual void goto_reference(int column, int row) = 0;
  // That reference: where a relative Goto of a macro counts from.
  virtual void goto_origin(int* column, int* row) const = 0;
};
