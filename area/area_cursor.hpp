#pragma once
// The area cursor: one cursor for the current area (Report Area or Paste
// Area), in that area's own coordinates, with the scrolling rule both areas
// share.
//
// Areas is the state both areas share, owned by the program (app/app.hpp)
// and passed to the shared code: the cursor of the current area, each
// area's cursor kept while the other is current, the two sides installed at
// start-up, and the pick stretching state (area/pick.hpp). The current area
// is the Report Area while bit 0 of the area flags is set, else the Paste
// Area (area_current_kind, ui/window.hpp).
//
// The view scrolls only when the cursor leaves the inner box of the margins;
// it then recentres on the cursor and snaps to the area's edges.
//
// Invariants between calls:
//  1. cursor.x and cursor.y are >= 0.
//  2. In the Paste Area cursor.column is the grid column whose span
//     start .. end + 1 holds x (0 or 701 beyond the grid's ends).

#include "area/area_side.hpp"
#include "area/pick.hpp"
#include "ui/window.hpp"

struct Areas {
  AreaCursor cursor;
  AreaCursor kept[2];  // by AreaKind
  AreaSide* sides[2] = {};
  DragState drag;         // the edges of the pick that follow the cursor
  PendingStates pending;  // the Cut and Fix menus' pending commands
};

// Installs an area's side and its status link (ui/area_link.hpp).
void area_install(Areas& areas, AreaKind area, AreaSide& side);
// The side of an area, and of the current one. Requires: installed.
AreaSide& area_side(Areas& areas, AreaKind area);
AreaSide& area_current_side(Areas& areas);

// Clamps both to 0 or more and stores them; in the Paste Area also tracks
// the column index.
void area_set_cursor(Areas& areas, int x, int y);

// Recentres (and so redraws the whole view) when (x, y) lies beyond a
// margin towards a part of the area that is out of view. Answers 1 when it
// scrolled, 0 otherwise.
int area_make_visible(Areas& areas, int x, int y);

// Centres the view on (x, y), kept inside the area; when the view changed it
// is set and redrawn whole. In every case the screen cursor goes to the area
// cursor's screen cell.
void area_recenter(Areas& areas, int x, int y);

// The mouse wheel over the view: scrolls it `lines` lines down (up when
// negative), no further than the recentring of the last line allows, and
// keeps the area cursor inside the view (it moves with the lines it was
// on when they would leave it). Redraws only when the view moved, and then
// shows the area's status again.
void area_wheel(Areas& areas, int lines);

// Puts the screen cursor on the area cursor's cell (cursor_set).
void area_cursor_place(const Areas& areas);

// Scrolls so that the area cursor is visible and puts the screen cursor on
// it: the end of every cursor move that jumps.
void area_move_to_cursor(Areas& areas);

// Each area's cursor is kept while the other area is current.
void area_cursor_remember(Areas& areas, AreaKind area);
void area_cursor_recall(Areas& areas, AreaKind area);

// The screen layer's view of the area cursor, for its key translation
// (screen/input_hooks.hpp): the cursor, its limits and the keys' targets.
void area_cursor_get(const Areas& areas, int* x, int* y);
void area_view_first_last(Areas& areas, int* first_x, int* first_y, int* last_x, int* last_y);
void area_limits(Areas& areas, int* last_x, int* last_y);
void area_target(Areas& areas, AreaTarget which, int* x, int* y);
