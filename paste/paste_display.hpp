#pragma once
// The Paste Area on screen: column ruler (row 2), row labels (columns
// 8..11), the grid of cells (columns 12..79, rows 3..24), the highlight of the
// pick and the outline of a MOVE/COPY target.
//
// A Paste Area position x, row y is shown at screen column
// 12 + (x - view.first_position), row 3 + (y - view.first_row). The view is
// 68 positions by 22 rows; its margins follow the view (see paste_set_view).
// Separators (0xB3) follow every column, in the normal attribute, never
// highlighted; the outline of a target wins over the pick highlight.

#include <cstdint>
#include <string_view>

class PasteArea;
struct Grid;

struct PasteView {
  int32_t first_position = 0;
  int32_t first_row = 0;
  int32_t last_position = 67;
  int32_t last_row = 21;
  // Scroll margins, recomputed by paste_set_view.
  int32_t left_margin = 7;
  int32_t top_margin = 5;
  int32_t right_margin = 60;
  int32_t bottom_margin = 16;
};

inline constexpr int kPasteScreenLeft = 12;  // screen column of the view's first position
inline constexpr int kPasteScreenTop = 3;    // screen row of the view's first row

// Stores the view and recomputes its margins (a ninth of the width and a
// quarter of the height inside each edge).
void paste_set_view(PasteArea& area, int32_t first_position, int32_t first_row,
                    int32_t last_position, int32_t last_row);

// Redraws the rectangle from position x1, row y1 to position x2, row y2,
// clipped to the view. When the clipped rectangle is the whole view the
// ruler and the row labels are drawn too.
void paste_draw(PasteArea& area, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Redraws the whole view.
void paste_draw_view(PasteArea& area);

// Redraws the rectangle of a block of grid columns and rows (turned into
// character positions).
void paste_draw_cells(PasteArea& area, int first_column, int first_row, int last_column,
                      int last_row);

// Draws the column ruler on screen row 2, bright while the width command is on.
void paste_draw_ruler(PasteArea& area);

// The MOVE/COPY target, drawn as an outline (set by the cut commands;
// first_column < 0: none). Columns and rows are grid indices.
struct PasteOutline {
  int16_t first_column = -1;
  int16_t first_row = 0;
  int16_t last_column = 0;
  int16_t last_row = 0;
};

// The Paste Area targets of the cursor keys that depend on the data (the
// callers move the area cursor there and make it visible):
struct PastePosition {
  int32_t x;
  int32_t y;
};
// End: the last character position and row in use; when the cursor is there
// already, the end of column ZZ and row 9998.
PastePosition paste_key_end(const Grid& grid, int32_t x, int32_t y);
// Ctrl+Right: the last position in use, or the end of ZZ when already there.
PastePosition paste_key_ctrl_right(const Grid& grid, int32_t x, int32_t y);
// Ctrl+PgDn: the last row in use, or row 9998 when already there.
PastePosition paste_key_ctrl_pgdn(const Grid& grid, int32_t x, int32_t y);
// Tab: the start of the next grid column; after the last used column,
// position 0 of the next row (not beyond row 9998).
PastePosition paste_key_tab(const Grid& grid, int32_t x, int32_t y);
// Shift+Tab: the start of the cursor's column when it is not there already,
// else of the previous column; from column 0 the last used column of the
// previous row.
PastePosition paste_key_shift_tab(const Grid& grid, int32_t x, int32_t y);
