/*
 * Draws the visible part of the grid and works out where the data-dependent cursor keys land. Cell
 * drawing goes through paste_draw, which clips the request to the stored view, walks the grid
 * column by column, picks an attribute for each position and writes runs of equal attributes.
 * Whole-view and cell-block redraws are turned into position rectangles and take the same path.
 * Storing a view draws nothing, so a caller that moves the view must set it first and then redraw.
 * The key functions only compute a target from the grid's used extent and leave the cursor alone.
 */
#include "paste/paste_display.hpp"

#include <algorithm>

#include "paste/paste_area.hpp"
#include "screen/mouse.hpp"
#include "screen/screen.hpp"
#include "support/format.hpp"
#include "ui/window.hpp"

namespace {

constexpr int kRulerRow = 2;
constexpr int kLabelColumn = 8;
constexpr uint8_t kSeparator = 0xB3;
constexpr int kGridColour = 3;    // cells and separators
constexpr int kLabelColour = 13;  // row labels and the column ruler

// Looked up at each call, so a change in attr_table shows at the next redraw.
uint8_t normal_attr() { return attr_table[kGridColour]; }
uint8_t label_attr() { return attr_table[kLabelColour]; }

// Does no clipping: callers pass positions already limited to the view.
int screen_column_of(const PasteView& view, int32_t x) {
  return kPasteScreenLeft + static_cast<int>(x - view.first_position);
}
int screen_row_of(const PasteView& view, int32_t y) {
  return kPasteScreenTop + static_cast<int>(y - view.first_row);
}

// The attribute of position x (inside column k's visible part) on row y.
uint8_t cell_attr(const PasteArea& area, int k, int32_t x, int32_t y) {
  const uint8_t normal = normal_attr();
  const PasteOutline& t = area.outline;
  if (t.first_column >= 0 && k >= t.first_column && k <= t.last_column && y >= t.first_row &&
      y <= t.last_row) {
    // The top and bottom rows of the outline are reversed across their whole width, the rows
    // between only at the two edge positions. An outline over rows 3..5 has rows 3 and 5 solid,
    // and on row 4 just the first position of its first column and the last of its last. The
    // inside returns normal even where the pick covers it.
    if (y == t.first_row || y == t.last_row) return attr_reverse(normal);
    const int32_t left = grid_column(area.grid, t.first_column).start;
    // A target may reach past the grid's right edge, so its last column is limited before it is
    // looked up.
    const int32_t right =
        grid_column(area.grid, std::min<int>(t.last_column, kGridColumns - 1)).end();
    return (x == left || x == right) ? attr_reverse(normal) : normal;
  }
  const PastePick& p = area.pick;
  if (p.exists() && k >= p.first_column && k <= p.last_column && y >= p.first_row &&
      y <= p.last_row) {
    return attr_reverse(normal);
  }
  return normal;
}

// Writes chars[0..n) with attrs[0..n) from (column, row), one write per run
// of one attribute.
void write_runs(const char* chars, const uint8_t* attrs, int n, int column, int row) {
  int from = 0;
  for (int i = 1; i <= n; ++i) {
    // Testing i == n first flushes the last run and keeps attrs[n] from being read. For attributes
    // A A B it writes two characters at column, then one at column + 2; n = 0 writes nothing.
    if (i == n || attrs[i] != attrs[from]) {
      screen_write(std::string_view(chars + from, static_cast<size_t>(i - from)), column + from,
                   row, attrs[from]);
      from = i;
    }
  }
}

// The column whose span start - 1 .. end + 1 holds x, or -1.
int first_column_at(const Grid& grid, int32_t x) {
  // Searching upwards gives a separator between two columns to the left one, so a redraw that
  // starts on a separator still draws it. The result is -1 past the last column's separator.
  for (int k = 0; k < kGridColumns; ++k) {
    const GridColumn c = grid_column(grid, k);
    if (c.start - 1 <= x && x <= c.end() + 1) return k;
  }
  return -1;
}

void draw_row_label(const PasteView& view, int32_t y) {
  char label[8];
  // Rows are numbered from 1 on screen, so row index 0 is labelled 1.
  const int n = fmt_print(label, sizeof label, "%- 4i", y + 1);
  screen_write(std::string_view(label, static_cast<size_t>(n)), kLabelColumn,
               screen_row_of(view, y), label_attr());
}

}  // namespace

void paste_set_view(PasteArea& area, int32_t first_position, int32_t first_row,
                    int32_t last_position, int32_t last_row) {
  PasteView& v = area.view;
  v.first_position = first_position;
  v.first_row = first_row;
  v.last_position = last_position;
  v.last_row = last_row;
  // The divisions drop fractions of the last-minus-first distance. For positions 0..67 the step is
  // 67 / 9 = 7, giving margins 7 and 60; for rows 0..21 it is 21 / 4 = 5, giving 5 and 16.
  v.left_margin = first_position + (last_position - first_position) / 9;
  v.top_margin = first_row + (last_row - first_row) / 4;
  v.right_margin = last_position - (last_position - first_position) / 9;
  v.bottom_margin = last_row - (last_row - first_row) / 4;
}

void paste_draw_ruler(PasteArea& area) {
  const PasteView& v = area.view;
  const Grid& grid = area.grid;
  uint8_t attr = label_attr();
  // Setting the low four bits makes the foreground bright white and keeps the background.
  if (area.width_mode) attr = static_cast<uint8_t>(attr | 0x0F);
  screen_fill(kLabelColumn, kRulerRow, kScreenColumns - 1, kRulerRow, ' ', attr);
  int k = grid_column_at(grid, v.first_position);
  int32_t p = v.first_position;
  for (; k >= 0 && k < kGridColumns && p <= v.last_position; ++k) {
    const GridColumn c = grid_column(grid, k);
    const int32_t shown_end = std::min(c.end(), v.last_position);
    // Is -1 when p already stands on the column's separator; the name is then skipped and only the
    // separator drawn.
    const int32_t span = shown_end - p;  // visible span minus one
    if (span >= 0) {
      char name[2];
      grid_column_name(k, name);
      // Centres the name on the visible part, not the whole column: nine visible positions give
      // span 8 and an offset of 4.
      const int m = screen_column_of(v, p) + static_cast<int>(span / 2);
      if (name[0] == ' ') {
        screen_write(std::string_view(name + 1, 1), m, kRulerRow, attr);
      } else if (span > 0) {
        // A two-letter name needs two visible positions; with only one it is left out rather than
        // run over the separator.
        screen_write(std::string_view(name, 2), m, kRulerRow, attr);
      }
    }
    if (c.end() + 1 <= v.last_position) {
      const char sep = static_cast<char>(kSeparator);
      screen_write(std::string_view(&sep, 1), screen_column_of(v, c.end() + 1), kRulerRow, attr);
    }
    // Steps over the separator. For a column cut off by the view's edge this lands beyond
    // last_position and ends the loop.
    p = shown_end + 2;
  }
}

void paste_draw(PasteArea& area, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const PasteView& v = area.view;
  Grid& grid = area.grid;
  x1 = std::max(x1, v.first_position);
  x2 = std::min(x2, v.last_position);
  y1 = std::max(y1, v.first_row);
  y2 = std::min(y2, v.last_row);
  // Returns before the cursor is hidden, so hide and show stay paired.
  if (x1 > x2 || y1 > y2) return;
  cursor_hide();
  const bool full =
      x1 == v.first_position && x2 == v.last_position && y1 == v.first_row && y2 == v.last_row;
  if (full) paste_draw_ruler(area);

  const uint8_t normal = normal_attr();
  // Holds one column's visible part of one row, so the view must not be wider than kScreenColumns.
  char chars[kScreenColumns];
  uint8_t attrs[kScreenColumns];
  int32_t pos = x1;  // first position not drawn yet
  int k = first_column_at(grid, x1);
  bool first = true;
  for (; k >= 0 && k < kGridColumns && pos <= x2; ++k) {
    const GridColumn c = grid_column(grid, k);
    const int32_t from = std::max(c.start, x1);
    const int32_t to = std::min(c.end(), x2);
    for (int32_t y = y1; y <= y2; ++y) {
      // Labels go out with the first column drawn, once per row.
      if (full && first) draw_row_label(v, y);
      const int row = screen_row_of(v, y);
      if (from <= to) {
        const int n = static_cast<int>(to - from + 1);
        const CellText cell = grid_read_cell(grid, k, static_cast<int>(y));
        const int32_t offset = from - c.start;
        // Text already scrolled off to the left is skipped. With a column starting at 10, a redraw
        // from 13 and a 5-character cell, offset is 3 and avail 2, and blanks fill the rest. A
        // cell shorter than the offset gives 0.
        const int32_t avail = std::max<int32_t>(0, cell.length - offset);
        const int text = static_cast<int>(std::min<int32_t>(avail, n));
        for (int i = 0; i < n; ++i) {
          chars[i] = i < text ? cell.bytes[offset + i] : ' ';
          attrs[i] = cell_attr(area, k, from + i, y);
        }
        write_runs(chars, attrs, n, screen_column_of(v, from), row);
      }
      const int32_t sep = c.end() + 1;
      // Checked apart from the cell text, because the rectangle may begin on the separator or end
      // just before it.
      if (sep >= x1 && sep <= x2) {
        const char s = static_cast<char>(kSeparator);
        screen_write(std::string_view(&s, 1), screen_column_of(v, sep), row, normal);
      }
    }
    first = false;
    pos = c.end() + 2;
  }
  if (pos <= x2) {
    // Beyond the last column's separator: nothing but blanks.
    screen_fill(screen_column_of(v, pos), screen_row_of(v, y1), screen_column_of(v, x2),
                screen_row_of(v, y2), ' ', normal);
  }
  cursor_show();
}

void paste_draw_view(PasteArea& area) {
  paste_draw(area, area.view.first_position, area.view.first_row, area.view.last_position,
             area.view.last_row);
}

void paste_draw_cells(PasteArea& area, int first_column, int first_row, int last_column,
                      int last_row) {
  if (first_column < 0 || last_column < first_column) return;
  // The block ends at the last column's text, so the separator after it is not redrawn.
  last_column = std::min(last_column, kGridColumns - 1);
  paste_draw(area, grid_column(area.grid, first_column).start, first_row,
             grid_column(area.grid, last_column).end(), last_row);
}

namespace {

int32_t last_used_position(const Grid& grid) {
  // An empty grid counts position 0 as its last one in use, which keeps the key targets from going
  // negative.
  return std::max<int32_t>(grid_extent(grid).width - 1, 0);
}
int32_t last_used_row(const Grid& grid) { return std::max<int32_t>(grid_extent(grid).rows - 1, 0); }
int32_t grid_last_position(const Grid& grid) { return grid_column(grid, kGridColumns - 1).end(); }

}  // namespace

PastePosition paste_key_end(const Grid& grid, int32_t x, int32_t y) {
  const PastePosition data_end{last_used_position(grid), last_used_row(grid)};
  // Pressing the key again toggles between the end of the data and the end of the grid. On an
  // empty grid the data ends at (0, 0), so from there the first press goes straight to the grid's
  // end.
  if (x == data_end.x && y == data_end.y) return {grid_last_position(grid), kGridRows - 1};
  return data_end;
}

PastePosition paste_key_ctrl_right(const Grid& grid, int32_t x, int32_t y) {
  const int32_t end = last_used_position(grid);
  return {x == end ? grid_last_position(grid) : end, y};
}

PastePosition paste_key_ctrl_pgdn(const Grid& grid, int32_t x, int32_t y) {
  const int32_t end = last_used_row(grid);
  return {x, y == end ? kGridRows - 1 : end};
}

PastePosition paste_key_tab(const Grid& grid, int32_t x, int32_t y) {
  const int k = grid_column_at(grid, x);
  // With 3 used columns, column 1 leads to the start of column 2, and column 2 to position 0 of
  // the next row. On the last row only x goes back to 0.
  if (k >= 0 && k + 1 < grid_extent(grid).columns) return {grid_column(grid, k + 1).start, y};
  return {0, std::min<int32_t>(y + 1, kGridRows - 1)};
}

PastePosition paste_key_shift_tab(const Grid& grid, int32_t x, int32_t y) {
  const int k = std::clamp(grid_column_at(grid, x), 0, kGridColumns - 1);
  const int32_t start = grid_column(grid, k).start;
  if (x > start) return {start, y};
  if (k > 0) return {grid_column(grid, k - 1).start, y};
  // There is no row above to wrap to, so the cursor stays at the origin.
  if (y == 0) return {0, 0};
  // With 3 used columns, (0, 5) goes to the start of column 2 on row 4; with none in use, column 0
  // is taken.
  const int last = std::max(grid_extent(grid).columns - 1, 0);
  return {grid_column(grid, last).start, y - 1};
}
