/*
 * Keeps a sparse grid of text cells as vmem records found through a keyed index, and derives
 * column widths, starts and the extent from them. Scans, walks and reads down a column share the
 * index's one cursor, so moving it for other work makes the cached read position stale, and
 * forget_read_position has to drop it. Changing a cell or a block leaves the column table alone;
 * grid_recount, or grid_fit_widths followed by grid_layout, brings it up to date. Negative index
 * codes are raised as errors, except the -1 with which a step reports the end.
 */
#include "paste/grid.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/error_trap.hpp"
#include "storage/keyed_index.hpp"
#include "storage/near_heap.hpp"
#include "storage/vmem.hpp"
#include "support/charset.hpp"
#include "ui/message_line.hpp"

namespace {

constexpr int32_t kIndexEnd = kIxSentinelKey;  // also: the step ran off the end
// The index disagrees with itself (a key just found absent cannot be
// inserted); shown as an internal vmem error.
constexpr int kErrCellIndex = -127;

// Both casts fit, as columns stay below 702 and rows below 9999. With the column in the high half,
// column 1 row 0 sorts after column 0 row 9998, which the column scans rely on.
int32_t cell_key(int column, int row) {
  return ix_key(static_cast<int16_t>(column), static_cast<int16_t>(row));
}
int key_column(int32_t key) { return ix_key_high(key); }
int key_row(int32_t key) { return ix_key_low(key); }

// Any index operation but a read moves the cursor.
void forget_read_position(Grid& grid) { grid.read_pos = GridReadPosition{}; }

// A trapped index operation answered a negative code: abandon the command.
void check(int rc) {
  if (rc < 0) raise_error(rc);
}

// A look-up's answer: present (1) or absent (0); a failure is raised.
bool check_found(int rc) {
  check(rc);
  return rc == 1;
}

// The entry at or after `key`: true with its key and data, false at the end.
bool seek(Grid& grid, int32_t key, int32_t* found_key, VmPtr* data) {
  const int rc = ix_find(grid.cell_index, data, key);
  check(rc);
  if (rc == 1) {
    *found_key = key;
    return true;
  }
  // After a miss one step delivers the first greater key: with rows 3 and 7 stored, seeking row 5
  // gives row 7. That key may belong to a later column, so callers compare the column themselves.
  const int step = ix_next(grid.cell_index, data, found_key);
  // The end is tested before check, which would raise -1 as an error.
  if (step == -1) return false;
  check(step);
  return *found_key != kIndexEnd;
}

// The next entry after the cursor; false at the end.
bool step_next(Grid& grid, int32_t* key, VmPtr* data) {
  const int rc = ix_next(grid.cell_index, data, key);
  if (rc == -1) return false;
  check(rc);
  return *key != kIndexEnd;
}

// The length comes from the store because a record has no prefix or terminator. The bytes stay in
// the page frame, so the result must be used or copied before the next store call.
CellText text_of(VmPtr ptr) {
  int length = 0;
  const char* bytes = reinterpret_cast<const char*>(vm_ptr(ptr, &length));
  return CellText{static_cast<uint16_t>(length), length > 0 ? bytes : nullptr};
}

// The length is passed apart from the view so that the stripped or cut tail is not stored.
VmPtr store_text(std::string_view text, int length) { return vm_store(text.data(), length); }

void show_percent(Progress& progress, int64_t done, bool quiet) {
  if (!quiet) progress_update(progress, done);
}

}  // namespace

// Scans back from the end, so leading and inner blanks stay: two blanks, "a", a blank, "b" and
// three blanks give 5. The uint8_t cast keeps codes above 127 from turning negative in the class
// look-up.
int cell_stripped_length(std::string_view text) {
  const CharTable& table = char_table();
  size_t n = text.size();
  while (n > 0 && table.class_of(static_cast<uint8_t>(text[n - 1])) != CharClass::Text) --n;
  return static_cast<int>(std::min<size_t>(n, kCellTextMax));
}

// A read one row below the last one reuses the cursor instead of searching. With cells in rows 0
// and 3, reading row 0 searches, row 1 steps once and caches row 3, row 2 answers empty without an
// index call, and row 3 returns the cached record.
CellText grid_read_cell(Grid& grid, int column, int row) {
  const int32_t key = cell_key(column, row);
  if (row > 0 && grid.read_pos.last_read == cell_key(column, row - 1)) {
    // Reading down the column: continue the scan instead of searching.
    if (!grid.read_pos.ahead) {
      int32_t next_key = 0;
      VmPtr data = 0;
      grid.read_pos.ahead = true;
      if (step_next(grid, &next_key, &data)) {
        grid.read_pos.ahead_key = next_key;
        grid.read_pos.ahead_data = data;
      } else {
        // The end is cached like a key, so further reads down the column answer empty without
        // stepping again.
        grid.read_pos.ahead_key = kIndexEnd;
        grid.read_pos.ahead_data = 0;
      }
    }
    grid.read_pos.last_read = key;
    if (grid.read_pos.ahead_key == key) {
      grid.read_pos.ahead = false;  // the cursor stands on `key` itself now
      return text_of(grid.read_pos.ahead_data);
    }
    return {};
  }
  forget_read_position(grid);
  VmPtr data = 0;
  const int rc = ix_find(grid.cell_index, &data, key);
  check(rc);
  // Recorded only after check has passed, so a raised failure leaves the position reset; recorded
  // for an empty cell too, so the next row can continue.
  grid.read_pos.last_read = key;
  if (rc != 1) {
    // The cursor stands before the first greater key: the next step
    // delivers it, so the continuation works from here too.
    return {};
  }
  return text_of(data);
}

int grid_write_cell(Grid& grid, int column, int row, std::string_view text) {
  forget_read_position(grid);
  const int length = cell_stripped_length(text);
  const int32_t key = cell_key(column, row);
  VmPtr old = 0;
  if (length == 0) {
    const int rc = ix_delete(grid.cell_index, &old, key);
    check(rc);
    // The index handed back the record's only reference, so it is freed here or lost.
    if (rc == 1) vm_free(old);
    return 0;
  }
  // The new record exists before the old one goes, so a full store leaves
  // the cell as it was.
  const VmPtr fresh = store_text(text, length);
  int rc = ix_find(grid.cell_index, &old, key);
  if (rc == 1) {
    rc = ix_replace(grid.cell_index, fresh, key);
    if (rc == 1) {
      // Freed only once the index names the new record, so the key never points at a freed one.
      vm_free(old);
      return length;
    }
  } else if (rc == 0) {
    rc = ix_insert(grid.cell_index, fresh, key);
    if (rc == 1) return length;
    if (rc == 0) rc = kErrCellIndex;
  }
  // Reached when the index did not take the new record. Nothing else names it, so it is freed
  // before the error leaves the function.
  vm_free(fresh);
  raise_error(rc < 0 ? rc : kErrCellIndex);
}

int grid_add_cell(Grid& grid, int column, int row, std::string_view text) {
  const int length = cell_stripped_length(text);
  if (length == 0) return 0;
  // An empty text returns before this point, so it does not disturb a read down a column.
  forget_read_position(grid);
  const int32_t key = cell_key(column, row);
  const VmPtr fresh = store_text(text, length);
  int rc = ix_insert(grid.cell_index, fresh, key);
  if (rc == 1) return length;
  if (rc == 0) {
    // An answer of 0 from the insert means the key is taken; the look-up fetches the old record,
    // to be freed after the replacement.
    VmPtr old = 0;
    rc = ix_find(grid.cell_index, &old, key);
    if (rc == 1) rc = ix_replace(grid.cell_index, fresh, key);
    if (rc == 1) {
      vm_free(old);
      return length;
    }
  }
  vm_free(fresh);
  raise_error(rc < 0 ? rc : kErrCellIndex);
}

CellText cell_copy(CellText text) {
  if (text.empty()) return {};
  char* copy = static_cast<char*>(mem_alloc_or_raise(text.length));
  std::memcpy(copy, text.bytes, text.length);
  return CellText{text.length, copy};
}

// Takes only buffers made by cell_copy: the bytes of a grid_read_cell result lie inside a page
// frame and are not a heap block of their own.
void cell_free(CellText& text) {
  mem_free(const_cast<char*>(text.bytes));
  text = CellText{};
}

void grid_clear_block(Grid& grid, int first_column, int first_row, int last_column, int last_row,
                      bool quiet) {
  if (first_column > last_column) return;
  forget_read_position(grid);
  // Counts the block's positions, not its stored cells: columns 2 to 4 by rows 0 to 9 give 30,
  // however few are filled. The lower bound of 1 keeps the total positive for a reversed row
  // range.
  const int64_t total =
      int64_t{last_column - first_column + 1} * std::max(last_row - first_row + 1, 1);
  Progress progress = progress_start("%i%% deleted", total);
  int64_t count = 1;
  for (int column = first_column; column <= last_column; ++column) {
    int32_t key = 0;
    VmPtr data = 0;
    bool more = seek(grid, cell_key(column, first_row), &key, &data);
    while (more && key_column(key) == column && key_row(key) <= last_row) {
      // The loop relies on the cursor keeping its place after a deletion, so that the next step
      // delivers the key after the deleted one.
      check(ix_delete(grid.cell_index, &data, key));
      vm_free(data);
      show_percent(progress, count, quiet);
      ++count;
      more = step_next(grid, &key, &data);
    }
  }
  forget_read_position(grid);
}

bool grid_clear_all(Grid& grid) {
  forget_read_position(grid);
  if (grid.cell_index < 0) {
    int handle = -1;
    // The trap turns a raised store failure into a return code, so the caller gets false and the
    // grid still has handle -1.
    const int rc = run_protected([&] {
      const VmPtr header = ix_create(kIxNodeSize, kIxFillRuns, kIxKeyType);
      if (header != 0) handle = ix_open(header);
    });
    if (rc != 0 || handle < 0) return false;
    grid.cell_index = handle;
  } else {
    // Every record goes first; the index keeps only their VmPtrs.
    const int64_t rows = grid.extent.rows;
    const int64_t cols = grid.extent.columns;
    const bool quiet = rows <= 0 || cols <= 0;
    Progress progress = progress_start("%i%% deleted", quiet ? 1 : rows * cols);
    int32_t key = 0;
    VmPtr data = 0;
    bool any = false;
    for (bool more = seek(grid, 0, &key, &data); more; more = step_next(grid, &key, &data)) {
      vm_free(data);
      any = true;
      // Progress follows the key's place, not a count: with 10 rows, the cell at column 2 row 3
      // reports 23. Empty stretches are jumped over.
      show_percent(progress, key_row(key) + rows * key_column(key), quiet);
    }
    // Until this call the index still names the records just freed, so nothing may look up a cell
    // in between.
    ix_clear(grid.cell_index);
    // The last cell reports at most one less than the total, 29 of 30 for 3 columns by 10 rows, so
    // this call completes the display.
    if (any) show_percent(progress, quiet ? 1 : rows * cols, quiet);
  }
  grid.extent = GridExtent{};
  for (int i = 0; i < kGridColumns; ++i) {
    // Width 9 plus one separator puts the starts at 0, 10, 20, the same result grid_layout would
    // give.
    grid.columns[i] = GridColumn{10 * i, kEmptyColumnWidth, 0};
  }
  forget_read_position(grid);
  return true;
}

VmPtr grid_cell_record(Grid& grid, int column, int row) {
  forget_read_position(grid);
  VmPtr data = 0;
  return check_found(ix_find(grid.cell_index, &data, cell_key(column, row))) ? data : 0;
}

VmPtr grid_set_record(Grid& grid, int column, int row, VmPtr record) {
  forget_read_position(grid);
  const int32_t key = cell_key(column, row);
  VmPtr old = 0;
  if (check_found(ix_find(grid.cell_index, &old, key))) {
    check(ix_replace(grid.cell_index, record, key));
    return old;
  }
  // The look-up left the path on the leaf the key belongs to.
  check(ix_insert_here(grid.cell_index, record, key));
  return 0;
}

VmPtr grid_unlink_record(Grid& grid, int column, int row) {
  forget_read_position(grid);
  VmPtr old = 0;
  return check_found(ix_delete(grid.cell_index, &old, cell_key(column, row))) ? old : 0;
}

bool grid_walk_start(Grid& grid, GridWalk& walk, int column, int first_row, int last_row) {
  forget_read_position(grid);
  walk.column = column;
  walk.last_row = last_row;
  int32_t key = 0;
  // The seek may land in a later column or below last_row, and it fills walk.record even then; the
  // walk's fields count only after an answer of true.
  if (first_row > last_row || !seek(grid, cell_key(column, first_row), &key, &walk.record)) {
    return false;
  }
  walk.row = key_row(key);
  return key_column(key) == column && walk.row <= last_row;
}

bool grid_walk_next(Grid& grid, GridWalk& walk) {
  int32_t key = 0;
  if (!step_next(grid, &key, &walk.record)) return false;
  walk.row = key_row(key);
  // Keys ascend, so the first one outside the column or row range proves that no cell of the walk
  // follows.
  return key_column(key) == walk.column && walk.row <= walk.last_row;
}

// Can be called again, as the handle is then -1. The column table and extent keep their values
// until grid_clear_all resets them.
void grid_close(Grid& grid) {
  if (grid.cell_index >= 0) ix_close(grid.cell_index);
  grid.cell_index = -1;
  forget_read_position(grid);
}

GridColumn grid_column(const Grid& grid, int column) { return grid.columns[column]; }

void grid_set_column(Grid& grid, int column, int32_t start, int width, int rows) {
  grid.columns[column] = GridColumn{start, static_cast<int16_t>(width), static_cast<int16_t>(rows)};
}

const GridExtent& grid_extent(const Grid& grid) { return grid.extent; }

int grid_recount(Grid& grid, int first_column, int last_column, bool progress) {
  forget_read_position(grid);
  int changed = 0;
  const int span = last_column - first_column + 1;
  Progress shown = progress_start("%i%% adjusted", std::max(span, 1));
  for (int k = last_column; k >= first_column; --k) {
    if (progress) progress_update(shown, last_column - k + 1);
    // The column's last row: the entry just before column k + 1.
    VmPtr data = 0;
    // Row 0 of the next column sorts just after every key of column k. For k = 2 the look-up is
    // for column 3 row 0; if the step back gives column 2 row 41, rows becomes 42, and if it gives
    // column 1, column 2 is empty.
    check(ix_find(grid.cell_index, &data, cell_key(k + 1, 0)));
    int last_row = -1;
    for (;;) {
      int32_t before = 0;
      const int rc = ix_prev(grid.cell_index, &data, &before);
      if (rc == -1) break;
      check(rc);
      // A step that still delivers a key right of column k is passed over and the search goes on
      // backwards.
      if (before == kIndexEnd || key_column(before) > k) continue;
      if (key_column(before) == k) last_row = key_row(before);
      break;
    }
    grid.columns[k].rows = static_cast<int16_t>(last_row + 1);
    if (last_row < 0 && grid.columns[k].width != kEmptyColumnWidth) {
      grid.columns[k].width = kEmptyColumnWidth;
      changed = 1;
    }
  }
  forget_read_position(grid);
  // Starts and extent depend on the rows and widths just changed, and a new width moves every
  // column to its right.
  grid_layout(grid);
  return changed;
}

int grid_fit_widths(Grid& grid, int first_column, int last_column, bool quiet) {
  forget_read_position(grid);
  int changed = 0;
  const int span = last_column - first_column + 1;
  Progress progress = progress_start("%i%% adjusted", std::max(span, 1));
  for (int k = first_column; k <= last_column; ++k) {
    show_percent(progress, k - first_column + 1, quiet);
    int longest = 0;
    int last_row = -1;
    int32_t key = 0;
    VmPtr data = 0;
    for (bool more = seek(grid, cell_key(k, 0), &key, &data); more && key_column(key) == k;
         more = step_next(grid, &key, &data)) {
      longest = std::max(longest, vm_length(data));
      last_row = key_row(key);
    }
    // Cells may hold up to 2012 codes but a column is at most 2000 wide, so a cell of 2012 gives
    // 2000.
    const int width = last_row < 0 ? kEmptyColumnWidth : std::clamp(longest, 1, kColumnWidthMax);
    if (width != grid.columns[k].width) changed = 1;
    grid.columns[k].width = static_cast<int16_t>(width);
    grid.columns[k].rows = static_cast<int16_t>(last_row + 1);
  }
  forget_read_position(grid);
  return changed;
}

// Works left to right because each start needs the one before: widths 9 and 5 give starts 0, 10
// and 16. Empty columns left of the last used one count in the extent, and its width leaves out
// the final separator.
void grid_layout(Grid& grid) {
  grid.columns[0].start = 0;
  for (int i = 1; i < kGridColumns; ++i) {
    grid.columns[i].start = grid.columns[i - 1].start + grid.columns[i - 1].width + 1;
  }
  int last = kGridColumns - 1;
  while (last >= 0 && grid.columns[last].rows <= 0) --last;
  grid.extent.columns = static_cast<int16_t>(last + 1);
  grid.extent.width = last < 0 ? 0 : grid.columns[last].start + grid.columns[last].width;
  int16_t rows = 0;
  for (int i = 0; i <= last; ++i) rows = std::max(rows, grid.columns[i].rows);
  grid.extent.rows = rows;
}

// Since end() + 1 is the separator, a first column of width 9 answers for 0 to 9 and the next
// starts at 10. The spans leave no gap only while the starts are laid out.
int grid_column_at(const Grid& grid, int32_t x) {
  if (x < 0) return -1;
  for (int i = 0; i < kGridColumns; ++i) {
    if (grid.columns[i].start <= x && x <= grid.columns[i].end() + 1) return i;
  }
  return grid.extent.columns;
}

// Column 25 gives " Z", 26 gives "AA" and 701 gives "ZZ". Exactly two characters are written, with
// no terminator.
void grid_column_name(int column, char name[2]) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  name[0] = column / 26 == 0 ? ' ' : kLetters[column / 26 - 1];
  name[1] = kLetters[column % 26];
}

const char* grid_check(Grid& grid) {
  if (grid.columns[0].start != 0) return "1: column A does not start at 0";
  for (int i = 1; i < kGridColumns; ++i) {
    if (grid.columns[i].start != grid.columns[i - 1].start + grid.columns[i - 1].width + 1) {
      return "1: a column does not start one separator after its left neighbour";
    }
  }
  for (const GridColumn& c : grid.columns) {
    if (c.width < 1 || c.width > kColumnWidthMax) return "2: a width is out of 1..2000";
  }
  // Rebuilt from the keys alone, so the comparison below does not depend on the column table.
  int16_t rows[kGridColumns] = {};
  int32_t key = 0;
  VmPtr data = 0;
  for (bool more = seek(grid, 0, &key, &data); more; more = step_next(grid, &key, &data)) {
    const int k = key_column(key);
    const int r = key_row(key);
    // Must come before rows[k] is touched, since a stray key would index outside the array.
    if (k < 0 || k >= kGridColumns || r < 0 || r >= kGridRows) return "3: a key is off the grid";
    const int length = vm_length(data);
    if (length < 1 || length > kCellTextMax) return "3: a cell's length is out of 1..2012";
    rows[k] = static_cast<int16_t>(std::max<int>(rows[k], r + 1));
  }
  forget_read_position(grid);
  for (int i = 0; i < kGridColumns; ++i) {
    if (rows[i] != grid.columns[i].rows) return "3: a column's rows differ from its cells";
  }
  int last = kGridColumns - 1;
  while (last >= 0 && grid.columns[last].rows <= 0) --last;
  if (grid.extent.columns != last + 1) return "4: the extent's columns are wrong";
  if (grid.extent.width != (last < 0 ? 0 : grid.columns[last].start + grid.columns[last].width)) {
    return "4: the extent's width is wrong";
  }
  int16_t most = 0;
  for (const GridColumn& c : grid.columns) most = std::max(most, c.rows);
  if (grid.extent.rows != most) return "4: the extent's rows are wrong";
  return nullptr;
}
