/*
 * Opens and closes gaps in the grid for INSERT and DELETE; MERGE and DIVIDE use the same grid
 * functions. A key handler checks the pick, runs the grid work under a trap with the shared
 * scratch file, then redraws and writes a journal line. Where cells shift, grid_transfer runs
 * first, then column widths are carried over, then the columns are recounted. The extent is read
 * once at the start, so the later steps still reckon with the grid as it was before the shift. A
 * failure is raised up to the trap, while a full grid is answered as TooMany before anything
 * changes.
 */
#include "ops/insert_delete.hpp"

#include <algorithm>
#include <cassert>

#include "area/area_cursor.hpp"
#include "area/pick.hpp"
#include "core/error_trap.hpp"
#include "core/settings.hpp"
#include "ops/move_copy.hpp"
#include "ops/ops_internal.hpp"
#include "ops/paste_ops.hpp"
#include "paste/paste_area.hpp"
#include "ui/error_report.hpp"
#include "ui/journal.hpp"
#include "ui/status_line.hpp"
#include "ui/window.hpp"

namespace {

using ops_internal::alert;

// Start and row count are passed back as read, so a recount has to follow; grid_close_columns
// leaves that to its caller.
void set_width(Grid& grid, int column, int width) {
  const GridColumn c = grid_column(grid, column);
  grid_set_column(grid, column, c.start, width, c.rows);
}

// Moves the block, raising the transfer's failure (the cells unchanged).
void shift(Grid& grid, int scratch_file, const CellBlock& block, int column, int row) {
  // A move also empties the source cells outside the target, so callers clear just the picked
  // cells that nothing landed on.
  const int rc = grid_transfer(grid, scratch_file, block, column, row, kTransferMove);
  if (rc < 0) raise_error(rc);
}

// Runs a change of the grid under a trap; a failure redraws the whole view
// (the grid may have changed in part) and is reported.
template <class Fn>
void run_reported(PasteArea& area, Fn&& fn) {
  // If the work fails before assigning its result, the caller's variable keeps its initial value.
  const int rc = run_protected(std::forward<Fn>(fn));
  if (rc == 0) return;
  paste_draw_view(area);
  map_update();
  report_error(rc);
}

// The pick's column or row extent.
struct Span {
  int first, last;
};

}  // namespace

GridChange grid_insert_columns(Grid& grid, int scratch_file, int first, int last) {
  const GridExtent e = grid_extent(grid);
  const int n = last - first + 1;
  if (n <= 0) return GridChange::Done;
  // Tested against the used columns before anything moves: with 700 used, two new ones just fit
  // and three are refused.
  if (e.columns + n > kGridColumns) return GridChange::TooMany;
  // The opened columns may lie right of the used ones, so the farther end counts: 10 used with
  // 2..3 opened gives 11, 3 used with 5..6 opened gives 6.
  const int recount_last = std::max(e.columns + n - 1, last);
  // With 10 used columns and 2..3 opened, columns 2..9 move to 4..11. When `first` is past the
  // last used column the block is empty.
  const int rc = grid_transfer(grid, scratch_file, {first, 0, e.columns - 1, e.rows - 1}, last + 1,
                               0, kTransferMove);
  if (rc < 0) {
    grid_recount(grid, first, recount_last, false);
    raise_error(rc);
  }
  // Right to left, so that a width is read before it is overwritten: going up, column 2 would
  // replace the width of column 4 before that had reached column 6.
  for (int i = e.columns - 1; i >= first; --i) set_width(grid, i + n, grid_column(grid, i).width);
  for (int i = first; i <= last; ++i) set_width(grid, i, kEmptyColumnWidth);
  grid_recount(grid, first, recount_last, true);
  return GridChange::Done;
}

GridChange grid_insert_rows(Grid& grid, int scratch_file, int first, int last) {
  const GridExtent e = grid_extent(grid);
  const int n = last - first + 1;
  if (n <= 0) return GridChange::Done;
  if (e.rows + n > kGridRows) return GridChange::TooMany;
  // With 20 used rows and 4..6 opened, rows 4..19 go to 7..22.
  const int rc = grid_transfer(grid, scratch_file, {0, first, e.columns - 1, e.rows - 1}, 0,
                               last + 1, kTransferMove);
  // Comes before the raise, so the counts are fresh after a failure too. Without used columns the
  // range would be 0..-1.
  if (e.columns > 0) grid_recount(grid, 0, e.columns - 1, true);
  if (rc < 0) raise_error(rc);
  return GridChange::Done;
}

bool grid_close_columns(Grid& grid, int scratch_file, int first, int last, bool* width_changed) {
  const GridExtent e = grid_extent(grid);
  *width_changed = false;
  if (last >= e.columns - 1 || e.rows == 0) return false;
  const int w = last - first + 1;
  // With 10 used columns and 2..4 taken out, 5..9 land on 2..6 and the move itself empties 7..9.
  shift(grid, scratch_file, {last + 1, 0, e.columns - 1, e.rows - 1}, first, 0);
  // The picked columns that the moved ones did not cover.
  if (e.columns - 1 < 2 * last - first + 1) {
    // Needed when fewer columns move than were picked: with 6 used and 2..4 taken out, column 5
    // lands on 2, and 3..4 still hold their old text.
    grid_clear_block(grid, first + e.columns - last - 1, 0, last, e.rows - 1, false);
  }
  // Left to right, since a width comes from w columns further on and must be read before it is
  // replaced. With 10 used and 2..4 out, columns 2..6 take the widths of 5..9, 7..9 get the empty
  // width and the rest keep theirs.
  for (int j = first; j < kGridColumns; ++j) {
    const int width = j < e.columns - w ? grid_column(grid, j + w).width
                      : j < e.columns   ? kEmptyColumnWidth
                                        : grid_column(grid, j).width;
    if (width != grid_column(grid, j).width) {
      set_width(grid, j, width);
      *width_changed = true;
    }
  }
  return true;
}

bool grid_close_rows(Grid& grid, int scratch_file, int first, int last) {
  const GridExtent e = grid_extent(grid);
  if (last >= e.rows - 1 || e.columns == 0) return false;
  shift(grid, scratch_file, {0, last + 1, e.columns - 1, e.rows - 1}, 0, first);
  // The same test as for columns: with 10 used rows and 2..6 taken out, rows 7..9 land on 2..4,
  // and 5..6 remain to be emptied.
  if (e.rows - 1 < 2 * last - first + 1) {
    grid_clear_block(grid, 0, first + e.rows - last - 1, e.columns - 1, last, false);
  }
  return true;
}

void insert_command(PasteOps& ops) {
  move_copy_end(ops);
  PasteArea& area = ops.area;
  const PastePick pick = area.pick;
  if (!pick.exists()) {
    alert("INSERT needs a picked region");
    return;
  }
  const bool rows = pick.row_pick == 1;
  const char* unit = rows ? "row" : "column";
  const Span span =
      rows ? Span{pick.first_row, pick.last_row} : Span{pick.first_column, pick.last_column};
  ops_internal::show("Inserting %p(s)...", unit);
  GridChange result = GridChange::Done;
  run_reported(area, [&] {
    result = rows ? grid_insert_rows(area.grid, scratch_handle, span.first, span.last)
                  : grid_insert_columns(area.grid, scratch_handle, span.first, span.last);
  });
  if (result == GridChange::TooMany) {
    alert("Can't INSERT -- too many %ps", unit);
    return;
  }
  paste_draw_view(area);
  message_clear();
  map_update();
  const JournalReference& ref = area.reference;
  // With the reference on row 10, inserted rows 12..14 are journaled as 2 and 4.
  const int base = rows ? ref.paste_row : ref.paste_column;
  journal_write(JournalKind::Ins, rows ? "R" : "C", span.first - base, span.last - base);
}

// Tries the widest action first: empty the grid, else close a gap, else clear in place. Whole
// columns or rows with nothing used beyond them also end in the last case, because the close
// functions answer false for them.
DeleteOutcome grid_delete_block(Grid& grid, int scratch_file, const CellBlock& pick,
                                int cursor_column, int cursor_row) {
  const GridExtent e = grid_extent(grid);
  const bool all_rows = pick.first_row == 0 && pick.last_row >= e.rows - 1;
  const bool all_columns = pick.first_column == 0 && pick.last_column >= e.columns - 1;
  DeleteOutcome out;
  out.column = cursor_column;
  out.row = cursor_row;
  if (all_rows && all_columns) {
    // The index exists: emptying it cannot fail.
    const bool cleared = grid_clear_all(grid);
    assert(cleared);
    (void)cleared;
    out.column = 0;
    out.row = 0;
    out.structural = out.cursor_moves = true;
    return out;
  }
  const int c1 = pick.first_column;
  const int c2 = std::min(pick.last_column, kGridColumns - 1);
  bool closed = false;
  bool width_changed = false;
  if (all_rows) {
    closed = grid_close_columns(grid, scratch_file, c1, c2, &width_changed);
    // A cursor right of the gap moves along with its column, one inside it lands on the first
    // column: with 2..4 taken out, 7 becomes 4 and 3 becomes 2.
    if (closed && out.column >= c1) out.column = std::max(c1, out.column - (c2 - c1 + 1));
  } else if (all_columns) {
    closed = grid_close_rows(grid, scratch_file, pick.first_row, pick.last_row);
    if (closed && out.row > pick.first_row) {
      out.row = std::max(pick.first_row, out.row - pick.rows());
    }
  }
  if (closed) {
    // One range serves both ways of closing: for whole rows c1 is 0, so the used columns are all
    // recounted; for whole columns those left of c1 have not changed.
    grid_recount(grid, c1, std::max(e.columns - 1, c1), true);
    out.structural = out.cursor_moves = true;
  } else {
    grid_clear_block(grid, c1, pick.first_row, c2, pick.last_row, false);
    // A non-zero recount makes the caller redraw the view instead of the block alone.
    out.structural = grid_recount(grid, c1, c2, true) != 0;
  }
  out.column = std::clamp(out.column, 0, kGridColumns - 1);
  return out;
}

void delete_command(PasteOps& ops) {
  move_copy_end(ops);
  PasteArea& area = ops.area;
  Areas& areas = area.areas;
  // A copy, because area.pick is cleared before the redraw and the journal line, which still need
  // the old corners.
  const PastePick pick = area.pick;
  if (!pick.exists()) {
    alert("DELETE needs a picked region");
    return;
  }
  const GridExtent e = grid_extent(area.grid);
  // These tests choose the words of the prompt; grid_delete_block makes its own.
  const bool all_rows = pick.first_row == 0 && pick.last_row >= e.rows - 1;
  const bool all_columns = pick.first_column == 0 && pick.last_column >= e.columns - 1;
  const char* object = all_rows && all_columns             ? "entire Paste Area"
                       : pick.row_pick == 0 && all_rows    ? "picked column(s)"
                       : pick.row_pick == 1 && all_columns ? "picked row(s)"
                                                           : "picked cell(s)";
  ops_internal::show("DELETE the %p? (Y/N) ", object);
  if (prompt_yes_no() == 0) {
    message_clear();
    return;
  }
  const AreaCursor cursor = areas.cursor;
  message_show("Deleting...");
  DeleteOutcome done;
  run_reported(area, [&] {
    done = grid_delete_block(area.grid, scratch_handle, ops_internal::pick_block(pick),
                             cursor.column, cursor.y);
  });
  area.pick.first_column = -1;
  // The pick is gone: so is the pressed pick key of the Cut menu.
  for (ItemId id : {ItemId::CutCol, ItemId::CutRow, ItemId::CutCel, ItemId::CutAll}) {
    if (ops_internal::key_pressed(id)) ops_internal::key_set(id, kItemNormal);
  }
  hook_remove(pick_extend);
  if (done.structural) {
    if (done.cursor_moves) {
      // The column's start is looked up after the deletion, once the recount is done.
      area_set_cursor(areas, grid_column(area.grid, done.column).start, done.row);
    }
    if (area_make_visible(areas, areas.cursor.x, areas.cursor.y) == 0) paste_draw_view(area);
    area_cursor_place(areas);
  } else {
    paste_draw_cells(area, pick.first_column, pick.first_row, pick.last_column, pick.last_row);
  }
  message_clear();
  map_update();
  const ops_internal::JournalRegion j =
      ops_internal::journal_region(area.reference, ops_internal::pick_block(pick));
  journal_write(JournalKind::Del, j.c1, j.r1, j.c2, j.r2);
}
