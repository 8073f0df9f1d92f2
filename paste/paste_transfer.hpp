#pragma once
// Pst: copies the Report Area pick into the Paste Area and enters it.
//
// The pick is cut into a block of K columns (at the page's column markers;
// the first column starts at the pick's left position) by N rows (the pick's
// lines). The block goes to the right of the used columns or below the used
// rows, becomes the Paste Area pick, and the Paste Area becomes current. Texts
// are copied as they stand; trailing blanks go (the grid's rule), leading
// blanks stay.

class PasteArea;
struct ReportPick;

// The Pst command. Returns 1 when the Paste Area was entered, 0 when Pst was
// cancelled (Enter or Esc at the direction question) or refused (the block
// does not fit in 702 columns by 9999 rows).
int paste_from_report(PasteArea& area);

// The transfer itself, without questions or screen changes: cuts `pick`
// (lines of the Report File's current page) at the column markers into the grid, below
// the used rows or to the right of the used columns, sets the Paste Area
// pick to the block and recounts its columns. Refuses with the alerts "Too
// many rows -- Paste Area full" / "Too many columns -- Paste Area full"
// (returning false, nothing changed) when the block does not fit. A store
// failure leaves the cells written so far, recounts the touched columns and
// goes on to the caller's trap.
// Requires: pick exists.
bool paste_cut_into_grid(PasteArea& area, const ReportPick& pick, bool below);

// Switches the screen to the Paste Area without pasting: the cursor goes to
// where it was when the Paste Area was last left, and the Paste Area pick
// is cleared. (Pst without a Report Area pick.)
void paste_enter_area(PasteArea& area);
