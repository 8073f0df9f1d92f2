/*
 * Joins neighbouring columns into one and splits a column in two, with the insert and close
 * functions making or removing the columns beside it. Both jobs go row by row and order their
 * writes so that a failed write does not lose a row's text. Merging runs straight from its key
 * after a yes/no prompt. Dividing takes two steps: the key installs a hook and an escape action,
 * then the hook waits for a select inside the pick, splits there and ends the wait. The pressed
 * state of the key is what records that a divide is pending.
 */
#include "ops/merge_divide.hpp"

#include <algorithm>
#include <cstring>

#include "area/area_cursor.hpp"
#include "core/error_trap.hpp"
#include "core/settings.hpp"
#include "ops/cell_edit.hpp"
#include "ops/ops_internal.hpp"
#include "ops/paste_ops.hpp"
#include "paste/paste_area.hpp"
#include "storage/vmem.hpp"
#include "ui/error_report.hpp"
#include "ui/journal.hpp"
#include "ui/status_line.hpp"
#include "ui/window.hpp"

namespace {

using ops_internal::alert;
using ops_internal::key_pressed;
using ops_internal::key_set;
using ops_internal::WorkBuffer;

// Start and row count go back as read; the merge and divide functions recount after setting their
// widths.
void set_width(Grid& grid, int column, int width) {
  const GridColumn c = grid_column(grid, column);
  grid_set_column(grid, column, c.start, width, c.rows);
}

// The length of the column's longest cell among rows 0..last_row.
int longest_cell(Grid& grid, int column, int last_row) {
  // Stays 0 for a column without text, which gives it a slot of no width in a merge.
  int longest = 0;
  GridWalk walk;
  for (bool more = grid_walk_start(grid, walk, column, 0, last_row); more;
       more = grid_walk_next(grid, walk)) {
    longest = std::max(longest, vm_length(walk.record));
  }
  return longest;
}

// Redraws the whole view unless making the cursor visible did, and puts the
// screen cursor on the area cursor.
void show_result(PasteArea& area) {
  if (area_make_visible(area.areas, area.areas.cursor.x, area.areas.cursor.y) == 0) {
    paste_draw_view(area);
  }
  area_cursor_place(area.areas);
  message_clear();
  map_update();
}

// A failure of the work: the picked columns are recounted and the whole view
// redrawn before it is reported.
template <class Fn>
void run_reported(PasteOps& ops, Fn&& fn) {
  const int rc = run_protected(std::forward<Fn>(fn));
  if (rc == 0) return;
  PasteArea& area = ops.area;
  // Has its own trap, and its code is dropped, so that a second failure here cannot replace the
  // one being reported.
  run_protected([&] {
    grid_recount(area.grid, area.pick.first_column,
                 std::min<int>(area.pick.last_column, kGridColumns - 1), false);
  });
  paste_draw_view(area);
  map_update();
  divide_end(ops);
  report_error(rc);
}

int divide_hook(void* context, int select, Window* window, WindowItem* item);
void divide_end_action(void* context) { divide_end(*static_cast<PasteOps*>(context)); }

void divide_at_cursor(PasteOps& ops) {
  PasteArea& area = ops.area;
  const AreaCursor& c = area.areas.cursor;
  const int k = std::clamp(c.column, 0, kGridColumns - 1);
  // The split is counted from the column's start and held within its width: with start 20 and
  // width 9, a cursor at 24 gives 4 and one at 40 gives 9.
  const int offset = std::clamp(c.x - grid_column(area.grid, k).start, 0,
                                static_cast<int>(grid_column(area.grid, k).width));
  message_show("Dividing...");
  GridChange result = GridChange::Done;
  run_reported(ops, [&] {
    result = grid_divide_column(area.grid, scratch_handle, k, offset, area.pick.first_column);
  });
  if (result == GridChange::TooMany) {
    alert("Can't DIVIDE the picked column -- Paste Area full");
    return;
  }
  // The new column joins the pick, so 3..3 becomes 3..4 and both halves stay picked.
  area.pick.last_column =
      static_cast<int16_t>(std::min<int>(area.pick.last_column + 1, kGridColumns - 1));
  paste_draw_view(area);
  message_clear();
  map_update();
  journal_write(JournalKind::Div, k - area.reference.paste_column, offset);
}

// Waits for a select within the pick's character span, then divides there.
int divide_hook(void* context, int select, Window* window, WindowItem*) {
  PasteOps& ops = *static_cast<PasteOps*>(context);
  PasteArea& area = ops.area;
  // Answering 0 leaves the hook installed, so the divide goes on waiting.
  if (select != 1 || window != window_get(WindowId::PasteArea) || !area.pick.exists()) return 0;
  const AreaCursor& c = area.areas.cursor;
  const int32_t from = grid_column(area.grid, area.pick.first_column).start;
  const int32_t to =
      grid_column(area.grid, std::min<int>(area.pick.last_column, kGridColumns - 1)).end();
  // Both ends count as inside. A select elsewhere in the grid is brought into view, but the divide
  // stays pending.
  if (c.x < from || c.x > to) {
    area_make_visible(area.areas, c.x, c.y);
    return 0;
  }
  divide_at_cursor(ops);
  // After a failure run_reported has already ended the divide, and this call then finds the key
  // released and does nothing.
  divide_end(ops);
  return 1;
}

}  // namespace

MergeResult grid_merge_columns(Grid& grid, int scratch_file, int first, int last, bool* closed) {
  const GridExtent e = grid_extent(grid);
  *closed = false;
  // Indexed by grid column, not from 0, so first..last must lie within the grid.
  int16_t slot[kGridColumns];
  int total = 0;
  for (int k = first; k <= last; ++k) {
    // Slots follow the text, not the column widths: longest cells of 3 and 5 give a total of 8,
    // even if both columns are 20 wide.
    slot[k] = static_cast<int16_t>(longest_cell(grid, k, e.rows - 1));
    total += slot[k];
    // Refused while still measuring, before a cell is written.
    if (total > kColumnWidthMax) return MergeResult::TooWide;
  }
  // Column `first` is both a source and the target, so the joined row is built outside the grid.
  WorkBuffer text(total);
  Progress progress = progress_start("%i%% merged", e.rows);
  for (int row = 0; row < e.rows; ++row) {
    int at = 0;
    for (int k = first; k <= last; ++k) {
      const CellText cell = grid_read_cell(grid, k, row);
      // The bytes of a cell can be null; the empty string then gives memcpy a valid pointer.
      std::memcpy(text.get() + at, cell.bytes == nullptr ? "" : cell.bytes, cell.length);
      // Blanks up to the slot's end keep the next column aligned: in slots of 3 and 5, "ab" and
      // "xyz" become "ab xyz" and two blanks.
      std::memset(text.get() + at + cell.length, ' ', static_cast<size_t>(slot[k] - cell.length));
      at += slot[k];
    }
    // Each row is whole: merged into `first`, or not yet touched.
    grid_write_cell(grid, first, row, std::string_view(text.get(), static_cast<size_t>(total)));
    // Cleared after the joined text is stored; the other way round, a failed write would lose
    // these texts.
    grid_clear_block(grid, first + 1, row, last, row, true);
    progress_update(progress, row + 1);
  }
  set_width(grid, first, total > 0 ? total : kEmptyColumnWidth);
  bool width_changed = false;
  *closed = grid_close_columns(grid, scratch_file, first + 1, last, &width_changed);
  // A closed gap shifts columns up to the old last one, so the recount reaches that far; otherwise
  // just first..last were touched.
  grid_recount(grid, first, *closed ? std::max<int>(e.columns - 1, first) : last, true);
  return MergeResult::Done;
}

GridChange grid_divide_column(Grid& grid, int scratch_file, int column, int offset,
                              int first_recount) {
  const GridExtent e = grid_extent(grid);
  // The new column needs an index right of `column`, so the grid's last column is refused even
  // when few are used.
  if (e.columns >= kGridColumns || column >= kGridColumns - 1) return GridChange::TooMany;
  // Obtained before the insert, so that a failure to get it comes while the grid is unchanged.
  WorkBuffer text(kCellTextMax);
  const int width = grid_column(grid, column).width;
  if (grid_insert_columns(grid, scratch_file, column + 1, column + 1) == GridChange::TooMany) {
    return GridChange::TooMany;
  }
  Progress progress = progress_start("%i%% divided", e.rows);
  for (int row = 0; row < e.rows; ++row) {
    const CellText cell = grid_read_cell(grid, column, row);
    const int n = cell.length;
    // Text ending at or before the split is not rewritten: at offset 4, "abcd" stays as it is and
    // "abcdefg" becomes "abcd" and "efg".
    if (n > offset) {
      // Both halves are cut from this copy, so they do not depend on the cell's own bytes while
      // the grid is written.
      std::memcpy(text.get(), cell.bytes, static_cast<size_t>(n));
      const std::string_view whole(text.get(), static_cast<size_t>(n));
      // The right part goes first: if this write fails, the left cell still has the whole text.
      grid_write_cell(grid, column + 1, row, whole.substr(static_cast<size_t>(offset)));
      // Each row is whole or divided: a failure to store the left part
      // takes the right part away again.
      const int rc = run_protected([&] {
        grid_write_cell(grid, column, row, whole.substr(0, static_cast<size_t>(offset)));
      });
      if (rc != 0) {
        grid_write_cell(grid, column + 1, row, {});
        raise_error(rc);
      }
    }
    progress_update(progress, row + 1);
  }
  // A width of 9 split at 4 gives 4 and 5. Split at 0 or 9, the side with nothing left gets the
  // empty width.
  set_width(grid, column, offset > 0 ? offset : kEmptyColumnWidth);
  set_width(grid, column + 1, width > offset ? width - offset : kEmptyColumnWidth);
  grid_recount(grid, std::min(first_recount, column),
               std::min<int>(std::max(e.columns + 1, column + 1), kGridColumns - 1), true);
  return GridChange::Done;
}

void merge_command(PasteOps& ops) {
  if (edit_refused()) return;
  // A waiting divide would otherwise keep its hook while the merge shrinks the pick.
  divide_end(ops);
  PasteArea& area = ops.area;
  // A copy: area.pick shrinks to one column below, while the journal line needs the old last
  // column.
  const PastePick pick = area.pick;
  if (!pick.exists()) {
    alert("MERGE needs picked columns");
    message_clear();
    return;
  }
  if (pick.last_column <= pick.first_column) {
    alert("Picked region to MERGE must be two or more columns");
    message_clear();
    return;
  }
  message_show("MERGE the picked columns? (Y/N) ");
  if (prompt_yes_no() == 0) {
    message_clear();
    return;
  }
  message_show("Merging...");
  const int first = pick.first_column;
  const int last = std::min<int>(pick.last_column, kGridColumns - 1);
  MergeResult result = MergeResult::Done;
  bool closed = false;
  run_reported(
      ops, [&] { result = grid_merge_columns(area.grid, scratch_handle, first, last, &closed); });
  if (result == MergeResult::TooWide) {
    alert("Columns to MERGE are too wide");
    message_clear();
    return;
  }
  Areas& areas = area.areas;
  // Columns shift only when the gap was closed. With 2..4 merged, a cursor in 7 goes to 5 and one
  // in 3 goes to 2.
  if (closed && areas.cursor.column > first) {
    const int k = std::max(first, areas.cursor.column - (last - first));
    area_set_cursor(areas, grid_column(area.grid, k).start, areas.cursor.y);
  }
  area.pick.last_column = static_cast<int16_t>(first);
  show_result(area);
  const int ref = area.reference.paste_column;
  journal_write(JournalKind::Mrg, first - ref, pick.last_column - ref);
}

void divide_key(PasteOps& ops) {
  if (key_pressed(ItemId::FixDiv)) {
    divide_end(ops);
    return;
  }
  // Each refusal below must release the key again, because divide_end and the next press take a
  // pressed key for a pending divide.
  key_set(ItemId::FixDiv, kItemPressed);
  if (edit_refused()) {
    key_set(ItemId::FixDiv, kItemNormal);
    return;
  }
  if (!ops.area.pick.exists()) {
    alert("DIVIDE needs a picked column");
    key_set(ItemId::FixDiv, kItemNormal);
    return;
  }
  // Installed once no check can refuse any more; divide_end removes both together.
  hook_add(divide_hook, &ops);
  escape_push(divide_end_action, &ops);
}

void divide_end(PasteOps&) {
  if (!key_pressed(ItemId::FixDiv)) return;
  key_set(ItemId::FixDiv, kItemNormal);
  hook_remove(divide_hook);
  escape_remove(divide_end_action);
}
