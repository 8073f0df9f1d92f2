#pragma once
// MERGE and DIVIDE: the Fix menu's Mrg:1 and Div:3.
//
// Merge joins the picked columns into the first of them, row by row over
// every used row, each column's text in a slot as wide as its longest cell,
// and takes the other columns out. Divide splits the column under the
// cursor in two at the cursor's position (after a select in the pick while
// Div is pressed): the characters from there on go to a new column right of
// it. Journal lines: "Mrg\t%i %i" (the first and last merged column) and
// "Div\t%i %i" (the divided column and the offset of the split), columns
// less the reference column.

#include "ops/insert_delete.hpp"

struct PasteOps;

// The keys' handlers. Both are refused while EDIT is on.
void merge_command(PasteOps& ops);
void divide_key(PasteOps& ops);

// Ends a pending DIVIDE: the key returns to normal, the divide hook and the
// end action go. Nothing when none is pending.
void divide_end(PasteOps& ops);

// ---- the work on the grid alone ----

enum class MergeResult {
  Done,
  TooWide,  // refused: the slots add up to more than 2000 characters
};

// Merges columns first..last (first < last) over the used rows: each row's
// texts, each left-justified in its column's slot, become the cell of
// `first`; `first` gets the total width; the other columns are taken out
// (closing the gap when used columns lie right of them). Recounts (with
// progress) and answers whether the gap was closed in *closed. A failure is
// raised; the rows merged so far stay merged, the others as they were.
MergeResult grid_merge_columns(Grid& grid, int scratch_file, int first, int last, bool* closed);

// Divides `column` at `offset` (0 .. its width): a new empty column opens
// right of it, each used row's text from `offset` on moves there, and the
// two columns get widths offset and the old width less offset (9 where that
// leaves none). Recounts from `first_recount` on (with progress). Refused,
// changing nothing, when the grid has no column left for the new one. A
// failure is raised; the rows divided so far stay divided, the others whole.
GridChange grid_divide_column(Grid& grid, int scratch_file, int column, int offset,
                              int first_recount);
