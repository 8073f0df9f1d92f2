#pragma once
// The transfer engine: moves or copies a rectangle of Paste Area cells to
// another place, optionally transposed, without copying any text for a move
// and without losing a cell when source and target overlap. MOVE, COPY and
// TRANSPOSE (ops/move_copy.hpp) run it on the pick; INSERT, DELETE, MERGE
// and DIVIDE run it to shift the rest of the grid.
//
// A transfer is all or nothing: until every target cell holds its new
// record nothing is freed and no source key is removed, and the changes
// made so far are written to a log in the scratch file, so a failure (the
// store full, the scratch file failing, no memory) puts every changed key
// back and leaves the grid exactly as it was.
//
// The engine changes cells only: the caller recounts the touched columns and
// redraws. It shows its progress on the message line after the caller's
// message: "%i%% transposed" while it reads a transposed source, then
// "%i%% transferred".

#include "paste/grid.hpp"

// Transfer modes, a bit set: MOVE passes 1 or 5, COPY 2 or 6. Without the
// move bit a transfer copies.
enum : int {
  kTransferMove = 1,
  kTransferCopy = 2,
  kTransferTranspose = 4,
};

// A rectangle of grid cells, corners included.
struct CellBlock {
  int first_column = 0;
  int first_row = 0;
  int last_column = -1;
  int last_row = -1;
  bool empty() const { return last_column < first_column || last_row < first_row; }
  int columns() const { return last_column - first_column + 1; }
  int rows() const { return last_row - first_row + 1; }
  bool contains(int column, int row) const {
    return column >= first_column && column <= last_column && row >= first_row && row <= last_row;
  }
};

// The rectangle a transfer of `source` to (column, row) fills: the source's
// size, or its transposed size.
CellBlock transfer_target(const CellBlock& source, int column, int row, bool transposed);

// Moves or copies the cells of `source` so that its top-left cell lands at
// (target_column, target_row). Transposed, source cell (first column + i,
// first row + j) goes to (target column + j, target row + i). Empty source
// cells empty their target cells. Source cells outside the target keep their
// text in a copy and lose it in a move. The scratch file (`scratch_file`, a
// buffered-file handle) holds the work: the source's records and the log.
// A target at the source's own place without transposing changes nothing.
// Returns 1; or a negative code with the grid unchanged: -10 when the
// scratch file fails (or is missing), -4 without memory, or the store's
// code.
// Requires: the target lies within the grid (columns 0..701, rows 0..9998).
[[nodiscard]] int grid_transfer(Grid& grid, int scratch_file, const CellBlock& source,
                                int target_column, int target_row, int mode);
