#pragma once
// The one cursor: the mouse pointer when there is a mouse, and the
// terminal's cursor in every case.
//
// The position (column 0-79, row 0-24) is kept here and is always inside the
// confinement rectangle (normally the whole screen). Keys move it with
// cursor_set / cursor_move; the terminal cursor follows at the next flush
// (DOS method: at once through ansi_goto). With a mouse (xterm SGR
// reporting, modes 1003 + 1006), every report that moves the pointer to
// another cell, or changes its buttons, sets the kept position (clamped
// into the rectangle) and is an event for mouse_poll. The program cannot
// move the real pointer; the next report gives its place again. No software
// pointer is drawn and nothing blinks.
//
// Hiding nests: cursor_hide counts down, cursor_show counts up to 0 at most;
// only 0 -> -1 really hides and -1 -> 0 really shows.

// 1 when mouse reporting is on: an interactive terminal and no `nm` option
// (no_mouse, core/settings.hpp). Never in headless mode.
extern int mouse_present;

// First call: decides mouse_present. Every call (start-up after
// screen_init, again after a child process): switches reporting on when
// there is a mouse, then cursor_show and cursor_set to the kept position.
void mouse_init();

// 1 when the pointer moved to another cell or its buttons changed since the
// last poll, with the new position and button bits (bit 0 left, bit 1
// right) in the outputs; 0 otherwise (the outputs are then untouched).
// Without a mouse always 0.
int mouse_poll(int* column, int* row, int* buttons);

// Clamps (column, row) into the confinement rectangle and makes it the
// cursor position.
void cursor_set(int column, int row);
void cursor_move(int delta_column, int delta_row);
// The cursor position and the button bits of the last mouse report (0
// without a mouse). Null outputs are skipped.
void cursor_get(int* column, int* row, int* buttons);
// Orders each pair, clamps into the screen, stores the rectangle and puts
// the cursor inside it.
void cursor_confine(int column1, int row1, int column2, int row2);
void cursor_hide();
void cursor_show();
// Hidden (the count is below 0).
bool cursor_hidden();
// Exit handler and before a child process: hide, confine to the whole
// screen, cursor_set (0, 24).
void cursor_park();

// Area position <-> screen cell for the current area (InputHooks::area_flags
// bit 0: the Report Area, origin column 8, row 2; else the Paste Area,
// origin 12, 3), relative to the first position and line of its view
// (InputHooks::area_view).
void area_to_screen(int column, int line, int* screen_column, int* screen_row);
void screen_to_area(int screen_column, int screen_row, int* column, int* line);

// ---- test access ----
// Resets position, rectangle, hide count and mouse state to start-up values.
void cursor_reset_for_test();
