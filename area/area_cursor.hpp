#pragma once
// The area cursor: one cursor for the current area (Report Area or Paste
// Area), in that area's own coordinates, with the scrolling rule both areas
// share.
//
// Each area installs its AreaSide (area/area_side.hpp) at start-up. The
// current area is the Report Area while bit 0 of the area flags is set, else
// the Paste Area (area_current_kind, ui/window.hpp).
//
// The view scrolls only when the cursor leaves the inner box of the margins;
// it then recentres on the cursor and snaps to the area's edges.
//
// Invariants between calls:
//  1. area_cursor.x and area_cursor.y are >= 0.
//  2. In the Paste Area area_cursor.column is the grid column whose span
//     start .. end + 1 holds x (0 or 701 beyond the grid's ends).

#include "area/area_side.hpp"
#include "ui/window.hpp"

extern AreaCursor area_cursor;

// Installs an area's side. Also fills the area-cursor members of
// input_hooks() (screen/input_hooks.hpp), so the key translation moves this
// cursor.
void area_side_install(AreaKind area, AreaSide* side);
// The side of an area, and of the current one. Requires: installed.
AreaSide& area_side(AreaKind area);
AreaSide& area_current_side();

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
void area_cursor_remember(AreaKind area);
void area_cursor_recall(AreaKind area);
