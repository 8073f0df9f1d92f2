/*
 * Lets the user type over picked cells in place, with a way back to the text they held before.
 * edit_key toggles the mode: starting writes the pick to the scratch file, then installs edit_hook
 * and an Esc action; pressing it again removes both and keeps the changes. While the mode is on,
 * edit_hook hands keys typed on a picked cell to edit_cell, which alters a WorkingCopy and writes
 * the whole text back to the grid. The backup holds lengths and text but no coordinates, so
 * edit_restore must be given the same block as edit_backup, and the pick has to stay unchanged in
 * between.
 */
#include "ops/cell_edit.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "area/area_cursor.hpp"
#include "area/pick.hpp"
#include "core/error_trap.hpp"
#include "core/settings.hpp"
#include "ops/merge_divide.hpp"
#include "ops/ops_internal.hpp"
#include "ops/paste_ops.hpp"
#include "paste/paste_area.hpp"
#include "screen/keyboard.hpp"
#include "storage/buffered_file.hpp"
#include "storage/near_heap.hpp"
#include "ui/error_report.hpp"
#include "ui/status_line.hpp"
#include "ui/window.hpp"

namespace {

using ops_internal::alert;
using ops_internal::key_set;

// The edit key codes of an event (typed_char): a character, or these.
enum : int {
  kEditIns = 1,
  kEditDel = 2,
};

constexpr int kEditWidthMax = 2000;  // Ins refuses to make a text longer

// The first factor is widened before the multiplication, so the product is formed in 64 bits.
int64_t cells_of(const CellBlock& b) { return int64_t{b.columns()} * b.rows(); }

void seek_start(int file) {
  if (file < 0 || bf_seek(file, 0, 0) < 0) raise_error(kErrWorkFileIo);
}

int edit_hook(void* context, int select, Window* window, WindowItem* item);
void undo_action(void* context);

// A cell's text in a heap buffer of its own, padded with blanks to at least
// `width` and with room for one more character.
class WorkingCopy {
 public:
  // The length is the larger of text and width: 4 characters in a column 9 wide give 9, five of
  // them blanks, while 12 characters stay 12. The allocation has one byte more than that, enough
  // for a single open() per copy.
  WorkingCopy(CellText cell, int width) : length_(std::max<int>(cell.length, width)) {
    bytes_ = static_cast<char*>(mem_alloc(static_cast<size_t>(length_) + 1));
    // Without memory the object still exists but has no buffer; callers must test made() before
    // any other use.
    if (bytes_ == nullptr) return;
    if (cell.length > 0) std::memcpy(bytes_, cell.bytes, cell.length);
    std::memset(bytes_ + cell.length, ' ', static_cast<size_t>(length_ - cell.length));
  }
  // The buffer has one owner; a copied object would free it a second time.
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;
  ~WorkingCopy() { mem_free(bytes_); }

  bool made() const { return bytes_ != nullptr; }
  int length() const { return length_; }
  void put(int at, char c) { bytes_[at] = c; }
  // One blank opened at `at`: the text one longer.
  void open(int at) {
    // The tail moves up into the spare byte, so "ABC" opened at 1 becomes "A BC". Requires at to
    // lie within the text.
    std::memmove(bytes_ + at + 1, bytes_ + at, static_cast<size_t>(length_ - at));
    bytes_[at] = ' ';
    ++length_;
  }
  // The character at `at` taken out, a blank added at the end.
  void close(int at) {
    // The length stays the same: "ABC" closed at 0 becomes "BC" and a blank.
    std::memmove(bytes_ + at, bytes_ + at + 1, static_cast<size_t>(length_ - at - 1));
    bytes_[length_ - 1] = ' ';
  }
  std::string_view text() const { return {bytes_, static_cast<size_t>(length_)}; }

 private:
  int length_;
  char* bytes_ = nullptr;
};

void move_cursor(PasteArea& area, int x, int y) {
  area_set_cursor(area.areas, x, y);
  area_make_visible(area.areas, x, y);
  area_cursor_place(area.areas);
}

// Enter: the next picked cell, along the row, then from the pick's first
// column on the next row; the last cell keeps the cursor.
void next_cell(PasteArea& area, int column, int row) {
  // With columns 2 to 4 and rows 10 to 11 picked, Enter at column 4, row 10 goes to column 2, row
  // 11; at column 4, row 11 neither branch applies.
  const PastePick& p = area.pick;
  if (column < p.last_column) {
    ++column;
  } else if (row < p.last_row) {
    column = p.first_column;
    ++row;
  }
  area_set_cursor(area.areas, grid_column(area.grid, column).start, row);
  message_clear();
  area_make_visible(area.areas, area.areas.cursor.x, area.areas.cursor.y);
  area_cursor_place(area.areas);
}

// Ends editing: the pick's columns are recounted (a column blanked out gets
// width 9 again) and the pick can be stretched again.
void end_editing(PasteOps& ops, bool full_redraw) {
  PasteArea& area = ops.area;
  // -1 means that no cell was being edited, so edit_hook has no column to redraw when editing
  // starts again.
  ops.edited_column = -1;
  ops.edited_row = -1;
  ops.memory_full = false;
  int changed = 0;
  // The recount runs under a trap so that its failure cannot skip the redraw and the return of
  // pick stretching below; it is reported last.
  const int rc = run_protected([&] {
    changed = grid_recount(area.grid, area.pick.first_column,
                           std::min<int>(area.pick.last_column, kGridColumns - 1), false);
  });
  if (changed != 0 || full_redraw || rc != 0) {
    if (area_make_visible(area.areas, area.areas.cursor.x, area.areas.cursor.y) == 0) {
      message_clear();
      paste_draw_view(area);
    }
  }
  message_clear();
  map_update();
  pick_extend_start(area.areas);
  if (rc != 0) report_error(rc);
}

// Stops editing from the key or the undo: the key, the hook, the Esc action.
void leave_editing() {
  key_set(ItemId::FixEdt, kItemNormal);
  hook_remove(edit_hook);
  escape_remove(undo_action);
}

// Answering no returns before anything is removed, so the hook stays and editing goes on.
// Answering yes ends editing even if the restore fails part way.
void undo_action(void* context) {
  PasteOps& ops = *static_cast<PasteOps*>(context);
  message_show("\"Undo\" editting changes? (Y/N) ");
  if (prompt_yes_no() == 0) {
    message_clear();
    return;
  }
  hook_remove(edit_hook);
  escape_remove(undo_action);
  const int rc = run_protected([&] {
    edit_restore(ops.area.grid, scratch_handle, ops_internal::pick_block(ops.area.pick));
  });
  key_set(ItemId::FixEdt, kItemNormal);
  // A full redraw is asked for because restored text can differ from the screen even where no
  // column width changed.
  end_editing(ops, true);
  if (rc != 0) report_error(rc);
}

// One edit key on the cell under the cursor.
void edit_cell(PasteOps& ops, int code, int column, int x, int y) {
  PasteArea& area = ops.area;
  const GridColumn c = grid_column(area.grid, column);
  // Enter changes no text, so it is handled before a working copy is allocated and still works
  // when memory is full.
  if (code == kKeyEnter) {
    next_cell(area, column, y);
    return;
  }
  WorkingCopy copy(grid_read_cell(area.grid, column, y), c.width);
  if (!copy.made()) {
    ops.memory_full = true;
    alert("Memory full (Edt-F5 to exit, or Esc to undo EDIT)");
    return;
  }
  // Offset of the cursor in the cell's text: with the column starting at 20 and the cursor at 23,
  // it is 3.
  const int at = x - c.start;
  const int ch = key_char(code);
  if (ch >= 0) {
    copy.put(at, static_cast<char>(ch));
    grid_write_cell(area.grid, column, y, copy.text());
    paste_draw(area, x, y, x, y);
    if (x < c.end()) move_cursor(area, x + 1, y);
  } else if (code == kKeyBackspace) {
    // At the column's first position there is no character before the cursor within this cell, so
    // Backspace does nothing.
    if (x == c.start) return;
    move_cursor(area, x - 1, y);
    copy.put(at - 1, ' ');
    grid_write_cell(area.grid, column, y, copy.text());
    paste_draw(area, x - 1, y, x - 1, y);
  } else if (code == kEditIns) {
    // The length includes the padding up to the column width. A copy of 1999 may still grow to
    // 2000; one of 2000 is refused.
    if (copy.length() + 1 > kEditWidthMax) {
      alert("Can't insert - cell is too wide");
      return;
    }
    copy.open(at);
    grid_write_cell(area.grid, column, y, copy.text());
    // Everything from the cursor rightwards has shifted, so the redraw runs to the column's end,
    // not just over one character.
    paste_draw(area, x, y, c.end(), y);
  } else if (code == kEditDel) {
    copy.close(at);
    grid_write_cell(area.grid, column, y, copy.text());
    paste_draw(area, x, y, c.end(), y);
  }
}

// Runs on events while EDIT is on, first noting which cell the cursor is in, then deciding whether
// the key belongs to it. Returns 1 only after edit_cell has been given the key.
int edit_hook(void* context, int, Window* window, WindowItem*) {
  if ((area_flags() & kAreaHelp) != 0) return 0;
  PasteOps& ops = *static_cast<PasteOps*>(context);
  PasteArea& area = ops.area;
  Areas& areas = area.areas;
  const AreaCursor c = areas.cursor;
  const int k = std::clamp(c.column, 0, kGridColumns - 1);
  if (k != ops.edited_column || c.y != ops.edited_row) {
    // Ins may have pushed text past the column's end: the column left is
    // drawn afresh.
    if (area_make_visible(areas, c.x, c.y) == 0 && ops.edited_column >= 0) {
      const GridColumn left = grid_column(area.grid, ops.edited_column);
      paste_draw(area, left.start, area.view.first_row, left.end(), area.view.last_row);
    }
    ops.edited_column = k;
    ops.edited_row = c.y;
  }
  const GridColumn column = grid_column(area.grid, k);
  const PastePick& p = area.pick;
  // k was clamped to the grid, so the cursor can lie outside that column; x is therefore tested
  // against the column's own bounds as well.
  if (typed_char == 0 || window != window_get(WindowId::PasteArea) || k < p.first_column ||
      k > p.last_column || c.y < p.first_row || c.y > p.last_row || c.x < column.start ||
      c.x > column.end()) {
    area_make_visible(areas, c.x, c.y);
    return 0;
  }
  edit_cell(ops, typed_char, k, c.x, c.y);
  return 1;
}

}  // namespace

// The pressed state of the key is the only record of the mode, so every path that ends editing has
// to set the key back to normal.
bool edit_active() { return ops_internal::key_pressed(ItemId::FixEdt); }

bool edit_refused() {
  if (!edit_active()) return false;
  alert("Press Edt-F5 to exit or [Esc] to undo EDIT first");
  return true;
}

void edit_key(PasteOps& ops) {
  if (edit_active()) {
    leave_editing();
    end_editing(ops, false);
    return;
  }
  key_set(ItemId::FixEdt, kItemPressed);
  divide_end(ops);
  PasteArea& area = ops.area;
  if (!area.pick.exists()) {
    alert("EDIT needs a picked region");
    key_set(ItemId::FixEdt, kItemNormal);
    return;
  }
  const int rc = run_protected(
      [&] { edit_backup(area.grid, scratch_handle, ops_internal::pick_block(area.pick)); });
  if (rc != 0) {
    key_set(ItemId::FixEdt, kItemNormal);
    report_error(rc);
  }
  ops.edited_column = -1;
  ops.edited_row = -1;
  ops.memory_full = false;
  // Stretching is switched off because undo takes its block from the pick as it stands then;
  // end_editing switches it on again.
  hook_remove(pick_extend);
  hook_add(edit_hook, &ops);
  escape_push(undo_action, &ops);
}

void edit_backup(Grid& grid, int scratch_file, const CellBlock& block) {
  message_show("Creating backup...");
  seek_start(scratch_file);
  Progress progress = progress_start("%i%% backed up", cells_of(block));
  int64_t done = 0;
  for (int k = block.first_column; k <= block.last_column; ++k) {
    for (int r = block.first_row; r <= block.last_row; ++r) {
      const CellText cell = grid_read_cell(grid, k, r);
      // Low byte first: a length of 300 is stored as 44, 1.
      const uint8_t length[2] = {static_cast<uint8_t>(cell.length & 0xFF),
                                 static_cast<uint8_t>(cell.length >> 8)};
      if (bf_write(scratch_file, length, 2) != 2 ||
          (cell.length > 0 && bf_write(scratch_file, cell.bytes, cell.length) != cell.length)) {
        raise_error(kErrDiskFull);
      }
      progress_update(progress, ++done);
    }
  }
  message_clear();
}

void edit_restore(Grid& grid, int scratch_file, const CellBlock& block) {
  message_show("Undoing edit...");
  seek_start(scratch_file);
  ops_internal::WorkBuffer text(kCellTextMax);
  Progress progress = progress_start("%i%% undone", cells_of(block));
  int64_t done = 0;
  for (int k = block.first_column; k <= block.last_column; ++k) {
    for (int r = block.first_row; r <= block.last_row; ++r) {
      uint8_t length[2];
      if (bf_read(scratch_file, length, 2) != 2) raise_error(kErrWorkFileIo);
      // Joins the two bytes again: 44 and 1 give 44 + 256 = 300.
      const int n = length[0] | length[1] << 8;
      // The length is checked before the text is read, so a bad one cannot run past the buffer.
      if (n > kCellTextMax || (n > 0 && bf_read(scratch_file, text.get(), n) != n)) {
        raise_error(kErrWorkFileIo);
      }
      // Cells that were empty are written too, with n = 0, which removes text typed into them
      // since the backup.
      grid_write_cell(grid, k, r, std::string_view(text.get(), static_cast<size_t>(n)));
      progress_update(progress, ++done);
    }
  }
}
