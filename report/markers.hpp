#pragma once
// The ruler above the areas and the column markers of the Report Area.
//
// Row 1 from column 8 is the marker ruler: 0xC4 (a horizontal line) over
// the 72 visible positions of the Report Area, 0x10 (a right triangle) where
// a column of the current page starts (bit 15 of its column_map word). The
// user corrects the markers there before picking and pasting: they decide
// where a pasted line is cut into cells. In the Paste Area the same ruler
// item sets grid column widths instead (paste/column_width.hpp).
//
// Marker mode: the first select on the ruler presses its item, draws the
// ruler bright and shows "Set column marker(s)"; every select on the ruler
// then flips the marker under the cursor (position 0 asks whether to reset
// all of them). The mode ends with the next event aimed at another item.

#include <span>

class ReportArea;
struct Window;
struct WindowItem;

// Rewrites the ruler for positions first .. last, clipped to the view's
// columns, in `attr`. In the Paste Area only the plain line is written.
void draw_markers(ReportArea& area, int attr, int first, int last);
// The whole marker ruler in its current attribute (bright in marker mode).
void draw_marker_ruler(ReportArea& area);

// Sets the markers at `positions` (0 .. kLineMax - 1; others are ignored);
// with `replace`, first clears every marker but the one at position 0.
// Redraws the ruler when the Report Area is current. (A macro's column
// marker lines.)
void markers_set(ReportArea& area, std::span<const int> positions, bool replace);

// The ruler item's handler while the Report Area is current: the marker
// command on a fresh select; otherwise the item becomes current.
void marker_ruler_select(ReportArea& area, int select, Window* window, WindowItem* item);
