#pragma once
// The Paste Area grid: 702 columns (A..ZZ) by 9999 rows of text cells.
//
// Cells live in the CellIndex, a keyed index of the vmem store: key =
// column index (high 16 bits) and row index (low 16 bits), value = VmPtr of
// a record holding the cell's bytes (no terminator, no length prefix). Keys
// order column by column and, within a column, by row. An absent key is an
// empty cell. Cell texts are 1..2012 codes (support/charset.hpp); every
// write strips trailing blanks, control characters and box drawing
// (cell_stripped_length) and cuts the text at 2012, and a text that
// becomes empty is not stored.
//
// The column table (702 GridColumn entries) and the GridExtent are ordinary
// memory; Grid holds them with the CellIndex's handle. The program owns one
// Grid (app/app.hpp) and passes it to the code that reads and writes cells.
// Invariants after every grid_layout (grid_check tests them):
//  1. start(0) = 0 and start(i) = start(i-1) + width(i-1) + 1.
//  2. every width is 1..2000; grid_recount and grid_fit_widths give an
//     empty column width 9 (only the width command sets another).
//  3. rows(k) = 1 + the highest row holding a cell of column k, 0 if none
//     (kept by the callers: every change of cells ends with grid_recount or
//     grid_fit_widths + grid_layout over the columns it touched).
//  4. extent.columns = 1 + the last column with rows > 0 (0 if none);
//     extent.width = its start + width; extent.rows = max rows.
// Positions are 32-bit: 702 columns of width 2000 exceed 16 bits.
//
// Store failures are raised through the error trap (raise_error) with the
// store's code; the cells already changed stay changed.

#include <climits>
#include <cstdint>
#include <string_view>

#include "storage/vmem.hpp"

inline constexpr int kGridColumns = 702;   // A .. ZZ
inline constexpr int kGridRows = 9999;     // rows 0 .. 9998
inline constexpr int kCellTextMax = 2012;  // longest stored text
inline constexpr int kEmptyColumnWidth = 9;
inline constexpr int kColumnWidthMax = 2000;

// A cell's text as a length and a pointer. From grid_read_cell it points
// into a vmem page frame: valid only until the next store operation (any
// grid call included), never to be changed in place. A caller that keeps a
// text copies it with cell_copy and releases it with cell_free.
struct CellText {
  uint16_t length = 0;
  const char* bytes = nullptr;
  std::string_view view() const { return {bytes, length}; }
  bool empty() const { return length == 0; }
};

// One entry of the column table. end = start + width - 1 is derived.
struct GridColumn {
  int32_t start = 0;
  int16_t width = kEmptyColumnWidth;
  int16_t rows = 0;
  int32_t end() const { return start + width - 1; }
};

// Derived size of the grid (recomputed by grid_layout).
struct GridExtent {
  int32_t width = 0;    // start + width of the last used column; 0 when empty
  int16_t rows = 0;     // largest rows value
  int16_t columns = 0;  // 1 + the last column with rows > 0; 0 when empty
};

// Where grid_read_cell stands when reading down a column. `last_read` is
// the key of the last read; when `ahead` is set, the index cursor stands on
// `ahead_key` (already delivered), the first key after last_read, whose
// value is `ahead_data`.
struct GridReadPosition {
  int32_t last_read = INT32_MIN;  // no key looked up yet
  bool ahead = false;
  int32_t ahead_key = 0;
  VmPtr ahead_data = 0;
};

// The grid: the CellIndex, the column table and the extent.
struct Grid {
  int cell_index = -1;  // handle of the CellIndex; -1 before grid_clear_all
  GridColumn columns[kGridColumns];
  GridExtent extent;
  GridReadPosition read_pos;
};

// The length a text has once stored: trailing blanks, control characters
// and box drawing dropped (the characters that are no text to a cell: a
// column rule of a print-out, a no-break space), then cut to kCellTextMax.
// Letters and signs of any script stay ("José", "€ 12,50").
int cell_stripped_length(std::string_view text);

// The cell's text in place; empty (length 0, null) when the cell is empty.
CellText grid_read_cell(Grid& grid, int column, int row);

// Stores the stripped text (replacing or creating the cell); an empty
// stripped text deletes the cell. Returns the length stored.
int grid_write_cell(Grid& grid, int column, int row, std::string_view text);

// Stores the stripped text where the cell is expected to be empty (inserts
// first, replaces only when the key is taken); an empty stripped text
// changes nothing. Returns the length stored.
int grid_add_cell(Grid& grid, int column, int row, std::string_view text);

// A heap copy of `text` that outlives store operations. Raises "Memory
// full" (-4) when the heap is exhausted.
CellText cell_copy(CellText text);
// Frees a cell_copy buffer; sets length 0 and pointer null.
void cell_free(CellText& text);

// Deletes every cell of the block (reversed column range: nothing); unless
// quiet shows "%i%% deleted". The column table is not touched.
void grid_clear_block(Grid& grid, int first_column, int first_row, int last_column, int last_row,
                      bool quiet);

// Deletes every cell and resets the column table and the extent; creates
// the CellIndex on first use. Returns false (changing nothing) only when the
// index cannot be created or opened; start-up reports that.
[[nodiscard]] bool grid_clear_all(Grid& grid);

// Reads a column table entry. Requires: 0 <= column < kGridColumns.
GridColumn grid_column(const Grid& grid, int column);
// Writes a column table entry; callers follow with grid_layout or
// grid_recount. Requires: 0 <= column < kGridColumns.
void grid_set_column(Grid& grid, int column, int32_t start, int width, int rows);

const GridExtent& grid_extent(const Grid& grid);

// Recomputes rows of the columns first..last (one look-up and a backward
// step each); a column found empty gets width 9. Then grid_layout. With
// `progress` shows "%i%% adjusted". Returns 1 when a width changed.
int grid_recount(Grid& grid, int first_column, int last_column, bool progress);

// Sets each column's width to its longest cell (9 when empty) and its rows
// to its last row + 1. Unless quiet shows "%i%% adjusted". Does not lay out.
// Returns 1 when a width changed.
int grid_fit_widths(Grid& grid, int first_column, int last_column, bool quiet);

// Recomputes all start positions, then the extent.
void grid_layout(Grid& grid);

// The column whose span start .. end + 1 (its trailing separator included)
// holds position x; -1 for a negative x; extent.columns when none does.
int grid_column_at(const Grid& grid, int32_t x);

// The two-character name of a column: " A" .. " Z", "AA" .. "ZZ".
// Requires: 0 <= column < kGridColumns.
void grid_column_name(int column, char name[2]);

// ---- records: cells as their VmPtrs, for the operations that carry cells
// from key to key without copying their text (ops/grid_transfer.hpp). The
// caller keeps every record named by exactly one key, or frees it.

// The record of the cell, 0 when the cell is empty.
VmPtr grid_cell_record(Grid& grid, int column, int row);
// Makes `record` the cell's record, replacing the key's value or inserting
// the key, and answers the record the cell had (0 when the key was absent);
// nothing is freed. Requires: record != 0. A store failure is raised and
// leaves the cell as it was.
VmPtr grid_set_record(Grid& grid, int column, int row, VmPtr record);
// Removes the cell's key and answers its record (0 when the cell was
// empty); the record is not freed.
VmPtr grid_unlink_record(Grid& grid, int column, int row);

// A walk down the cells of one column, rows first..last, in row order.
// Between grid_walk_start and the walk's end no other grid or index call may
// come (the walk stands on the index's cursor).
struct GridWalk {
  int column = 0;
  int last_row = 0;
  int row = 0;       // the cell the walk stands on
  VmPtr record = 0;  // and its record
};
// Stands on the first cell of the column at or below first_row; false when
// there is none up to last_row.
bool grid_walk_start(Grid& grid, GridWalk& walk, int column, int first_row, int last_row);
// Steps to the next cell; false at the walk's end.
bool grid_walk_next(Grid& grid, GridWalk& walk);

// The end of the run (and of a test): closes the CellIndex and forgets it,
// so that the next grid_clear_all creates one (in a fresh store after
// vm_exit and vm_open).
void grid_close(Grid& grid);

// Checks invariants 1-4 (3 against the index itself, so it scans every
// cell). Returns null when they hold, else a text naming the first rule
// broken. For tests and debugging.
const char* grid_check(Grid& grid);
