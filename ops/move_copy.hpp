#pragma once
// MOVE, COPY and TRANSPOSE: the Cut menu's Mov:1, Cpy:3 and Trn:5.
//
// The first press of Mov or Cpy shows the pick's outline as the target; a
// select in the Paste Area (Enter, a Shift-move, a click or a drag) puts the
// target's top-left corner on the cursor's cell. Trn turns the target on its
// side (the block's columns become rows) and back. The second press of the
// key takes the pick there (grid_transfer), gives empty target columns the
// source's widths, recounts, makes the target the pick and writes the
// journal line "Mov\t%p%i %i %i %i  %i %i" (or "Cpy..."): "T " when
// transposed, the source's corners and the target's first cell, less the
// reference cell.

#include "ops/grid_transfer.hpp"

struct PasteOps;
struct Window;
struct WindowItem;

// The keys' handlers.
void move_key(PasteOps& ops);
void copy_key(PasteOps& ops);
void transpose_key(PasteOps& ops);

// Ends a pending MOVE or COPY: TRANSPOSE ends, the outline goes, the key
// returns to normal, the target hook and the end action go. The pick stays.
// Nothing when none is pending.
void move_copy_end(PasteOps& ops);

// The work of the second press on the grid alone: empty target columns take
// the widths of the source (transposed: the widest source column that holds
// cells), the block is transferred, and the touched columns are recounted
// (with progress), also after a failure. *width_changed tells whether a
// width changed. Returns 1, or the transfer's negative code (the cells are
// then unchanged). Requires: the target lies within the grid.
[[nodiscard]] int move_copy_block(Grid& grid, int scratch_file, const CellBlock& source,
                                  int target_column, int target_row, int mode, bool* width_changed);
