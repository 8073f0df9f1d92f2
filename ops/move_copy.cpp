/*
 * Runs MOVE and COPY as two presses of one key, with TRANSPOSE as a switch in between. The first
 * press makes the pick's outline the target and installs a hook that carries it along with the
 * cursor; the second transfers the cells from the pick to the outline, puts the pick there and
 * writes a journal line. Between presses PasteOps holds the pending kind, the transposed flag, the
 * last cell seen and whether the pick was being stretched. Both a finished and a cancelled command
 * end in leave_pending, which takes the hook, the pressed key and the escape action away.
 */
#include "ops/move_copy.hpp"

#include <algorithm>

#include "area/area_cursor.hpp"
#include "area/pick.hpp"
#include "core/settings.hpp"
#include "ops/ops_internal.hpp"
#include "ops/paste_ops.hpp"
#include "paste/paste_area.hpp"
#include "ui/error_report.hpp"
#include "ui/journal.hpp"
#include "ui/status_line.hpp"
#include "ui/window.hpp"

namespace {

using ops_internal::alert;
using ops_internal::key_set;

// PendingMove::None would give the COPY key, so this is called with a real kind.
ItemId key_of(PendingMove kind) {
  return kind == PendingMove::Move ? ItemId::CutMov : ItemId::CutCpy;
}
const char* name_of(PendingMove kind) { return kind == PendingMove::Move ? "MOVE" : "COPY"; }

bool has_outline(const PasteArea& area) { return area.outline.first_column >= 0; }

CellBlock outline_block(const PasteOutline& t) {
  return {t.first_column, t.first_row, t.last_column, t.last_row};
}

// Redraws a block (clipped to the grid by the drawing).
void draw_block(PasteArea& area, const CellBlock& b) {
  if (!b.empty()) paste_draw_cells(area, b.first_column, b.first_row, b.last_column, b.last_row);
}

// Replaces the outline by `b` (an empty first column -1: none), redrawing
// where the old one was and where the new one is.
void set_outline(PasteArea& area, const CellBlock& b, bool shown) {
  // The old corners are saved and the outline replaced before any drawing, so the old place is
  // redrawn under the new state.
  const bool had = has_outline(area);
  const CellBlock old = outline_block(area.outline);
  area.outline =
      shown ? PasteOutline{static_cast<int16_t>(b.first_column), static_cast<int16_t>(b.first_row),
                           static_cast<int16_t>(b.last_column), static_cast<int16_t>(b.last_row)}
            : PasteOutline{};
  if (had) draw_block(area, old);
  if (shown) draw_block(area, b);
}

// The outline turned on its side about its first cell.
CellBlock turned(const PasteOutline& t) {
  // Columns 2..5 and rows 10..11 become columns 2..3 and rows 10..13. Turning that again gives the
  // first block back, which is how transpose_end undoes it.
  return {t.first_column, t.first_row, t.first_column + (t.last_row - t.first_row),
          t.first_row + (t.last_column - t.first_column)};
}

int target_hook(void* context, int select, Window* window, WindowItem* item);
void end_action(void* context) { move_copy_end(*static_cast<PasteOps*>(context)); }
void transpose_end(PasteOps& ops);
void transpose_end_action(void* context) { transpose_end(*static_cast<PasteOps*>(context)); }

// Moves the target with the cursor: a select in the grid window puts its
// first cell on the cursor's cell, keeping its size.
int target_hook(void* context, int select, Window* window, WindowItem*) {
  PasteOps& ops = *static_cast<PasteOps*>(context);
  PasteArea& area = ops.area;
  const AreaCursor& c = area.areas.cursor;
  if (select != 1 || window != window_get(WindowId::PasteArea) || c.column < 0 ||
      c.column >= kGridColumns || c.y >= kGridRows) {
    // Forgetting the last cell lets a later select on that same cell place the outline again.
    ops.seen_column = -1;
    ops.seen_row = -1;
    return 0;
  }
  if (c.column == ops.seen_column && c.y == ops.seen_row) return 0;
  ops.seen_column = c.column;
  ops.seen_row = c.y;
  const PasteOutline& t = area.outline;
  // The size comes from the outline, turned or not. The far corner may pass the grid's edge here;
  // execute tests for that.
  const CellBlock moved{c.column, c.y, c.column + (t.last_column - t.first_column),
                        c.y + (t.last_row - t.first_row)};
  // `t` refers to area.outline itself, so the old and new blocks are both worked out before the
  // assignment below.
  const CellBlock old = outline_block(t);
  area.outline =
      PasteOutline{static_cast<int16_t>(moved.first_column), static_cast<int16_t>(moved.first_row),
                   static_cast<int16_t>(moved.last_column), static_cast<int16_t>(moved.last_row)};
  // Zero means the view was not redrawn, so the old and new places are drawn here.
  if (area_make_visible(area.areas, c.x, c.y) == 0) {
    draw_block(area, old);
    draw_block(area, moved);
  }
  return 1;
}

// The end of a pending command, after it ran or not: the key, the hook, the
// end action and TRANSPOSE go; the pick can be stretched again.
void leave_pending(PasteOps& ops) {
  if (ops.transposed) transpose_end(ops);
  // key_of needs the kind, so the key is released before `pending` is cleared.
  key_set(key_of(ops.pending), kItemNormal);
  hook_remove(target_hook);
  escape_remove(end_action);
  ops.pending = PendingMove::None;
  ops.seen_column = -1;
  ops.seen_row = -1;
  // Stretching resumes if it was on when the command began and a pick still exists.
  if (ops.stretching && ops.area.pick.exists()) pick_extend_start(ops.area.areas);
  ops.stretching = false;
}

// The first press: the pick's outline becomes the target.
void begin(PasteOps& ops, PendingMove kind) {
  PasteArea& area = ops.area;
  key_set(key_of(kind), kItemPressed);
  // Just the other command can be pending here, since a second press of the same key goes to
  // execute. Ending it releases its key, not the one set above.
  if (ops.pending != PendingMove::None) move_copy_end(ops);
  if (!area.pick.exists()) {
    alert("%p needs a picked region", name_of(kind));
    key_set(key_of(kind), kItemNormal);
    return;
  }
  ops.pending = kind;
  ops.transposed = false;
  ops.seen_column = -1;
  ops.seen_row = -1;
  // Noted before the hook goes: selects now place the target and must not stretch the pick, which
  // is still the source.
  ops.stretching = hook_present(pick_extend);
  hook_remove(pick_extend);
  set_outline(area, ops_internal::pick_block(area.pick), true);
  hook_add(target_hook, &ops);
  escape_push(end_action, &ops);
}

// The second press: the transfer.
void execute(PasteOps& ops) {
  PasteArea& area = ops.area;
  const PendingMove kind = ops.pending;
  const CellBlock target = outline_block(area.outline);
  // The command stays pending after this refusal, so the target can be put elsewhere and the key
  // pressed again. grid_transfer requires a target within the grid.
  if (target.last_column >= kGridColumns || target.last_row >= kGridRows) {
    alert("%p \"to\" region is beyond Paste Area boundary", name_of(kind));
    return;
  }
  const CellBlock source = ops_internal::pick_block(area.pick);
  message_show(kind == PendingMove::Move ? "Moving..." : "Copying...");
  const int mode = (kind == PendingMove::Move ? kTransferMove : kTransferCopy) |
                   (ops.transposed ? kTransferTranspose : 0);
  const bool transposed = ops.transposed;
  bool width_changed = false;
  const int rc = move_copy_block(area.grid, scratch_handle, source, target.first_column,
                                 target.first_row, mode, &width_changed);
  // Cleared before leave_pending, so that ending TRANSPOSE there finds no outline to turn back and
  // redraw.
  area.outline = PasteOutline{};
  if (rc < 0) {
    // The cells are as they were: the pick stays on the source.
    paste_draw_view(area);
    leave_pending(ops);
    map_update();
    report_error(rc);
  }
  // The pick goes to the target after a copy too; `source` keeps the old corners for the redraw
  // and the journal line.
  area.pick.first_column = static_cast<int16_t>(target.first_column);
  area.pick.first_row = static_cast<int16_t>(target.first_row);
  area.pick.last_column = static_cast<int16_t>(target.last_column);
  area.pick.last_row = static_cast<int16_t>(target.last_row);
  // Read after the transfer, because widths changed for the block can shift where the target
  // starts.
  const int x = grid_column(area.grid, target.first_column).start;
  if (area_make_visible(area.areas, x, target.first_row) == 0) {
    // A changed width shifts the columns right of it on the screen, so redrawing the two blocks
    // would not be enough.
    if (width_changed) {
      paste_draw_view(area);
    } else {
      draw_block(area, source);
      draw_block(area, target);
    }
  }
  message_clear();
  const JournalReference& ref = area.reference;
  const ops_internal::JournalRegion j = ops_internal::journal_region(ref, source);
  journal_write(kind == PendingMove::Move ? JournalKind::Mov : JournalKind::Cpy,
                transposed ? "T " : "", j.c1, j.r1, j.c2, j.r2,
                target.first_column - ref.paste_column, target.first_row - ref.paste_row);
  leave_pending(ops);
  map_update();
}

void move_or_copy_key(PasteOps& ops, PendingMove kind) {
  if (ops.pending == kind) {
    execute(ops);
  } else {
    begin(ops, kind);
  }
}

// TRANSPOSE ends: the outline, if any, takes its size back.
void transpose_end(PasteOps& ops) {
  PasteArea& area = ops.area;
  // The flag is tested because a refused TRANSPOSE also ends here without having turned anything.
  if (ops.transposed && has_outline(area)) set_outline(area, turned(area.outline), true);
  ops.transposed = false;
  key_set(ItemId::CutTrn, kItemNormal);
  escape_remove(transpose_end_action);
}

}  // namespace

void move_key(PasteOps& ops) { move_or_copy_key(ops, PendingMove::Move); }
void copy_key(PasteOps& ops) { move_or_copy_key(ops, PendingMove::Copy); }

void transpose_key(PasteOps& ops) {
  if (ops.transposed) {
    transpose_end(ops);
    return;
  }
  // Key and escape action are set before the test, so that a refusal can undo both through
  // transpose_end.
  key_set(ItemId::CutTrn, kItemPressed);
  escape_push(transpose_end_action, &ops);
  if (ops.pending == PendingMove::None) {
    alert("TRANSPOSE needs a MOVE or COPY first");
    transpose_end(ops);
    return;
  }
  // The turned block may pass the grid's edge; that is tested at the second press.
  set_outline(ops.area, turned(ops.area.outline), true);
  ops.transposed = true;
}

void move_copy_end(PasteOps& ops) {
  if (ops.pending == PendingMove::None) return;
  if (ops.transposed) transpose_end(ops);
  set_outline(ops.area, {}, false);
  leave_pending(ops);
}

// Gives empty target columns a fitting width, transfers, then recounts the touched columns. The
// recount also runs after a failed transfer, whose code is returned last. *width_changed covers
// the widths set here and what the recounts report.
int move_copy_block(Grid& grid, int scratch_file, const CellBlock& source, int target_column,
                    int target_row, int mode, bool* width_changed) {
  const bool transposed = (mode & kTransferTranspose) != 0;
  const CellBlock target = transfer_target(source, target_column, target_row, transposed);
  bool changed = false;
  if (!source.empty()) {
    // The widest source column that holds cells, for a transposed block.
    int widest = 0;
    for (int k = source.first_column; k <= source.last_column; ++k) {
      const GridColumn c = grid_column(grid, k);
      // A transposed target column gathers cells from all the source columns, so it needs the
      // widest one. Columns without cells do not count: widths 5 and 12 beside an empty 30 give
      // 12.
      if (c.rows > 0) widest = std::max<int>(widest, c.width);
    }
    if (widest == 0) widest = kEmptyColumnWidth;
    for (int t = target.first_column; t <= target.last_column; ++t) {
      const GridColumn c = grid_column(grid, t);
      // Columns that hold cells keep their width. This has to be asked before the transfer, while
      // the row count still tells which were empty.
      if (c.rows != 0) continue;
      // Untransposed, widths go over by position: source columns 1..2 of widths 5 and 12 sent to
      // column 8 give 8 and 9 those widths.
      const int width =
          transposed ? widest
                     : grid_column(grid, source.first_column + (t - target.first_column)).width;
      if (width != c.width) {
        grid_set_column(grid, t, c.start, width, c.rows);
        changed = true;
      }
    }
  }
  const int rc = grid_transfer(grid, scratch_file, source, target_column, target_row, mode);
  if (!source.empty()) {
    auto within = [&](int k) { return k >= target.first_column && k <= target.last_column; };
    // Overlapping ranges are recounted as one, so 1..3 sent to 3..5 recounts 1..5. Sent to 8..10,
    // the two ranges are recounted separately and the columns between are skipped.
    if (within(source.first_column) || within(source.last_column)) {
      changed |= grid_recount(grid, std::min(source.first_column, target.first_column),
                              std::max(source.last_column, target.last_column), true) != 0;
    } else {
      changed |= grid_recount(grid, source.first_column, source.last_column, true) != 0;
      changed |= grid_recount(grid, target.first_column, target.last_column, true) != 0;
    }
  }
  *width_changed = changed;
  return rc;
}
