#pragma once
// Picks: the current rectangle of each area, made with the Col, Row, Cel and
// All keys and stretched with the cursor.
//
// The Report Area pick (character positions and lines of the current page)
// says what Pst copies; the Paste Area pick (grid columns and rows) says what
// the cut, fix and output commands work on. A pick exists exactly when its
// first field is 0 or more. Picks are not clipped to the data.
//
// Pick keys live in four menus (the two main menus, Cut, Fix); at most one
// pick key of a menu is pressed, and a pressed key means "this area has a
// pick of this kind, or is waiting for one". The state machine of a key:
//
//   normal --press--> pressed, start hook installed   (Col, Row, Cel)
//   normal --press--> pressed, pick made, pick_extend (All)
//   waiting --select in the area--> pick made, pick_extend installed
//   pressed --press again / pick_cancel--> normal, no pick
//
// pick_extend follows the edges of the pick that the cursor crosses while
// select events (Shift-moves, drags) arrive, and redraws only what changed.

#include <cstdint>

#include "area/area_side.hpp"

struct Areas;
struct Window;
struct WindowItem;

// The records: each area owns its pick (ReportArea, PasteArea).
struct ReportPick {
  int16_t left = -1;  // -1: no pick
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
  int16_t paste_below = 0;  // 1 for a Row pick: Pst adds below the data
  bool exists() const { return left >= 0; }
};

struct PastePick {
  int16_t first_column = -1;  // -1: no pick
  int16_t first_row = 0;
  int16_t last_column = 0;
  int16_t last_row = 0;
  int16_t row_pick = 0;  // 1 for a Row pick or a paste below
  bool exists() const { return first_column >= 0; }
};

// Which edges follow the cursor (at most one of left/right and one of
// top/bottom), and the cursor at the previous event.
struct DragState {
  bool left = false, right = false, top = false, bottom = false;
  int px = 0, py = 0;
};

// The pending states that a pick key ends: a MOVE or COPY (the Cut menu), a
// DIVIDE (the Fix menu), a MOVE/COPY target still shown, and the EDIT test
// of the Fix menu. The Cut and Fix commands install them with their
// context; null means "nothing pending".
struct PendingStates {
  void* context = nullptr;
  void (*end_move_copy)(void* context) = nullptr;
  void (*end_divide)(void* context) = nullptr;
  void (*end_target)(void* context) = nullptr;
  bool (*edit_active)(void* context) = nullptr;
};

// The action of every pick key (the Col, Row, Cel and All keys of the two
// main menus, Cut and Fix): presses it and waits for the pick, or cancels the
// pick when the key is pressed already.
void pick_key_action(Areas& areas, Window* window, WindowItem* item);

// The event hook that stretches the current area's pick (context: the
// Areas).
int pick_extend(void* areas, int select, Window* window, WindowItem* item);

// Ends the pick of the current area's key `kind` in the menu on top: key
// back to normal, start hook removed, pick cleared and its rectangle redrawn,
// pick_extend removed; in the Cut and Fix menus also ends their pending
// states.
void pick_cancel(Areas& areas, PickKind kind);

// When a Report Area pick exists, cancels the Report Area main menu's Col,
// Row, Cel and All keys in that order (each key back to normal, its hook
// removed, the pick cleared and redrawn). The Report Area commands that
// change the page or the file call it.
void report_picks_cancel(Areas& areas);

// Installs pick_extend with a fresh drag state (no edge follows; the
// previous position is the area cursor).
void pick_extend_start(Areas& areas);

// ---- the stretching rule, on plain rectangles ----

// One select event at (x, y): captures the edges the cursor crossed since
// (px, py), moves the following edges to the cursor (x clamped to
// 0..width_bound-1, y to 0..height_bound-1), turning the rectangle over
// when an edge passes the opposite one, and records (x, y). Returns false,
// changing nothing (the recorded position included), when no edge follows.
bool pick_drag_step(DragState& drag, PickRect& rect, int x, int y, int width_bound,
                    int height_bound);
