#pragma once
// The small displays around the areas: the status text (help text of the
// area items), the cursor-position display at columns 60-79 of row 0, the
// trail of open menus at the top left and the map at the bottom left.

#include <string_view>

struct Window;
struct WindowItem;

// The status text, as recomputed by the last status_update (at most 72
// characters; message_show cuts it to 51).
std::string_view status_text();
// Recomputes the status text by the first rule that applies: help shown,
// directory picker shown, Paste Area current, Report Area with a named
// Report File, else "Press the Hlp-F10 key for Help".
void status_update();

// Refreshes the numbers after "Col:" (column 64, 5 cells) and "Line:"
// (column 74, 6 cells); blanks them while no area item is current. A forced
// call redraws even when nothing changed.
void position_show(bool force);

// The trail: one row per menu stack entry from row 2, the entry's name
// centred in 7 cells, reversed, and 0xDD in column 7.
void trail_draw();

// The map window's draw routine: frame, arrows, "-map-" and the cells.
void map_draw(Window* window);
// Recomputes which map cells the view covers and draws them.
void map_update();
// The map item's handler: a fresh select jumps the view there; any other
// event darkens the view's cells and shows "Map: Scroll text window".
void map_handler(int select, Window* window, WindowItem* item);

// Column name of grid column index i: "A".."Z", "AA".."ZZ".
int column_name(int index, char out[2]);
