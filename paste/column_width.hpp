#pragma once
// The column-width command of the Paste Area ruler.
//
// The first select on the ruler turns width mode on (ruler item pressed,
// ruler bright, "Set column width(s)"); every fresh select then asks for the
// width of the picked columns (or the column under the cursor):
//   "[W%i] Set width of column %ac%ac to (N/\x1b/\x1a): "   one column
//   "Set width of columns %ac%ac:%ac%ac to (N/\x1b/\x1a): "  several
// A number sets the width (1..2000), 0 fits the columns to their longest
// cells; a number ended by Right or Left widens or narrows by it and asks
// again. Width mode ends with the next event aimed at another item.

class PasteArea;
struct Window;
struct WindowItem;

// Called by the ruler's handler when the Paste Area is current.
void paste_width_select(PasteArea& area, int select, Window* window, WindowItem* item);
