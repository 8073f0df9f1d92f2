#pragma once
// The area cursor: one cursor for the current area (Report Area or Paste
// Area), in that area's own coordinates, with the scrolling rule both areas
// share.
//
// Each area installs an AreaSide at start-up: its screen origin, its view
// (first/last position and line plus the four scroll margins), how to set
// and redraw the view, its bounds and, for the Paste Area, how to find the
// grid column that holds a position. The current area is the Report Area
// while bit 0 of area_flags is set, else the Paste Area.
//
// The view scrolls only when the cursor leaves the inner box of the margins;
// it then recentres on the cursor and snaps to the area's edges.
//
// Invariants between calls:
//  1. area_cursor.x and area_cursor.y are >= 0.
//  2. In the Paste Area area_cursor.column is the grid column whose span
//     start .. end + 1 holds x (0 or 701 beyond the grid's ends).

#include "screen/input_hooks.hpp"

struct AreaCursor {
  int x = 0;       // character position
  int y = 0;       // line or row
  int column = 0;  // Paste Area: grid column holding x; Report Area: unused (0)
};
extern AreaCursor area_cursor;

// An area's view in the shape the scrolling rule reads.
struct AreaViewRect {
  int first_x = 0, first_y = 0, last_x = 0, last_y = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // scroll margins
};

struct AreaSide {
  int origin_column = 0;  // screen cell of the view's first position and line
  int origin_row = 0;
  AreaViewRect (*view)() = nullptr;
  // Stores the view (margins recomputed) and redraws it whole.
  void (*set_view_and_draw)(int first_x, int first_y, int last_x, int last_y) = nullptr;
  // Width bound W (positions 0 .. W-1) and height bound H.
  void (*bounds)(int* width, int* height) = nullptr;
  // 1 when the view's last line may be H itself (the Report Area's end or
  // page-break line), 0 when it stops at H - 1 (the Paste Area).
  int last_line_extra = 0;
  // Paste Area: the grid column holding x, searched from `column` as the
  // cursor tracking rule says. Null for the Report Area.
  int (*column_for)(int x, int column) = nullptr;
  // The largest position and line that PgDn and the half-page moves reach.
  void (*limits)(int* last_x, int* last_y) = nullptr;
  // The target of End, Ctrl+Right, Ctrl+PgDn, Tab and Shift+Tab from (*x, *y).
  void (*target)(AreaTarget which, int* x, int* y) = nullptr;
};

// area is kAreaReport (1) or kAreaPaste (2), as in area_flags. Also fills
// the area-cursor members of input_hooks() (screen/input_hooks.hpp), so the
// key translation moves this cursor.
void area_side_install(int area, const AreaSide& side);
// kAreaReport when bit 0 of area_flags is set, else kAreaPaste.
int area_current_kind();

// Clamps both to 0 or more and stores them; in the Paste Area also tracks
// the column index.
void area_set_cursor(int x, int y);

// Recentres (and so redraws the whole view) when (x, y) lies beyond a
// margin towards a part of the area that is out of view. Answers 1 when it
// scrolled, 0 otherwise.
int area_make_visible(int x, int y);

// Centres the view on (x, y), kept inside the area; when the view changed it
// is set and redrawn whole. In every case the screen cursor goes to the area
// cursor's screen cell.
void area_recenter(int x, int y);

// Puts the screen cursor on the area cursor's cell (cursor_set).
void area_cursor_place();

// Scrolls so that the area cursor is visible and puts the screen cursor on
// it: the end of every cursor move that jumps.
void area_move_to_cursor();

// Each area's cursor is kept while the other area is current.
void area_cursor_remember(int area);
void area_cursor_recall(int area);
