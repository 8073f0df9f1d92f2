#pragma once
// INSERT and DELETE: the Cut menu's Ins:7 and Del:9.
//
// Insert opens empty rows (a Row pick) or columns (any other pick) at the
// pick, moving the rest of the grid down or right with the transfer engine;
// column widths travel with their columns. Delete takes whole picked
// columns or rows out and closes the gap the same way, empties any other
// picked block in place, and empties the whole Paste Area when the pick
// covers it. Journal lines: "Ins\tC %i %i" / "Ins\tR %i %i" (first and last
// picked column or row) and "Del\t%i %i %i %i" (the pick), less the
// reference cell.

#include "ops/grid_transfer.hpp"

struct PasteOps;

// The keys' handlers. Both end a pending MOVE or COPY first.
void insert_command(PasteOps& ops);
void delete_command(PasteOps& ops);

// ---- the work on the grid alone (also for MERGE and DIVIDE) ----

enum class GridChange {
  Done,
  TooMany,  // refused: the grid would pass 702 columns or 9999 rows
};

// Opens empty columns first..last: the columns from `first` to the last used
// one move right by the count, widths with them; the new columns get width
// 9. Recounts (with progress). Refused, changing nothing, when the used
// columns and the new ones exceed 702. A transfer failure is raised (the
// cells unchanged, the columns recounted).
GridChange grid_insert_columns(Grid& grid, int scratch_file, int first, int last);
// The same for rows first..last; the widths stay.
GridChange grid_insert_rows(Grid& grid, int scratch_file, int first, int last);

// What grid_delete_block did.
struct DeleteOutcome {
  bool structural = false;    // the grid was emptied or closed up, or a width changed
  bool cursor_moves = false;  // the cursor goes to the start of `column`, on `row`
  int column = 0;
  int row = 0;
};

// Deletes the picked block (extent E as it stands): a block covering all of
// E empties the grid; whole columns (every used row) or whole rows (every
// used column) with used ones beyond them are taken out and the gap closed;
// any other block is emptied in place (with progress). The cursor's column
// and row come in and go out adjusted. Recounts. A failure is raised.
DeleteOutcome grid_delete_block(Grid& grid, int scratch_file, const CellBlock& pick,
                                int cursor_column, int cursor_row);

// Takes columns first..last out when used columns lie right of them: those
// move left over them, widths with them, and what they leave behind is
// emptied (with progress). Answers false, changing nothing, when no used
// column lies right of `last`. *width_changed tells whether a width
// changed. Does not recount. A failure is raised (the cells unchanged).
bool grid_close_columns(Grid& grid, int scratch_file, int first, int last, bool* width_changed);
// The same for rows first..last over the used columns.
bool grid_close_rows(Grid& grid, int scratch_file, int first, int last);
