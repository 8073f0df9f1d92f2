#pragma once
// The top line: the message line's row with the cursor-position display,
// and under it the ruler of the current area (the column markers of the
// Report Area; in the Paste Area also the column names on row 2). The window
// is one for both areas; what its ruler shows and does is the current
// area's (AreaSide::ruler_draw and ruler_select).

struct Areas;
struct Window;
struct WindowItem;

// The top-line window's draw routine: row 0 blanked, "Col:     Line:" at
// column 60, the current area's ruler, then the position display.
void ruler_window_draw(Areas& areas, Window* window);

// The top-line item's handler: the current area's ruler command.
void ruler_window_select(Areas& areas, int select, Window* window, WindowItem* item);
