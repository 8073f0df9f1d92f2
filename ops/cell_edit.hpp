#pragma once
// EDIT: the Fix menu's Edt:5. Typing over the picked cells in place.
//
// Edt first copies every picked cell to the scratch file (the backup), then
// turns the keyboard's text entry on (while Edt is pressed, typed
// characters, Backspace, Ins, Del and Enter reach the edit hook instead of
// moving anything). Within the pick a character replaces the one under the
// cursor, Ins opens a blank there, Del closes up, Backspace blanks the
// character before the cursor, Enter goes to the next picked cell. Edt
// again keeps the changes; Esc asks ""Undo" editting changes? (Y/N) " and
// puts back every picked cell from the backup. The pick cannot be
// stretched and the other Fix keys are refused while editing. Edits are not
// journalled.
//
// Scratch file layout of the backup (from offset 0): for every picked cell,
// column by column and down each column from the pick's first to its last
// row, a 16-bit little-endian length and that many bytes of text (an empty
// cell is a length of 0). The transfer engine overwrites the file, so a
// backup is only good while editing.

#include "ops/grid_transfer.hpp"

struct PasteOps;

// The Edt key's handler: starts editing, or ends it keeping the changes.
void edit_key(PasteOps& ops);

// Whether EDIT is on (the Edt key is pressed).
bool edit_active();
// The other Fix keys' test: while EDIT is on, alerts "Press Edt-F5 to exit
// or [Esc] to undo EDIT first" and answers true; otherwise false.
bool edit_refused();

// ---- the backup on the grid alone ----

// Writes the backup of `block`, showing "%i%% backed up". Raises -10 when
// the scratch file cannot be positioned, -2 ("Disk file full") when a write
// falls short.
void edit_backup(Grid& grid, int scratch_file, const CellBlock& block);
// Puts every cell of `block` back from the backup, showing "%i%% undone".
// Raises -10 when the scratch file cannot be positioned or read (or holds a
// length no cell can have), -4 without memory, and the store's failures;
// the cells put back so far stay so.
void edit_restore(Grid& grid, int scratch_file, const CellBlock& block);
