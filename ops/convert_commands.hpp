#pragma once
// Num and Txt, the Fix menu's conversion commands, on the Paste Area pick.
//
// Num rewrites every picked cell (empty ones included) as a plain number
// right-aligned in its column's width: the recognised number in the chosen
// notation, else its digits alone, else 0. Txt encloses every picked cell in
// double quotes unless it already is. Both recount the picked columns,
// redraw and write their journal line ("Num\t%p %i %i %i %i",
// "Txt\t%i %i %i %i", coordinates less the macro's reference cell).

#include "ops/number_conversion.hpp"

class PasteArea;

// Walks the picked cells column by column and decides their notation; asks
// "Inconsistent format - U(S), E(uropean), M(etric): " when they disagree.
// Returns Notation::None when the user cancelled with Esc.
Notation notation_detect(PasteArea& area);

// The Num command ("Convert (U)S,(E)uropean,(M)etric,(A)uto NUMBERS: ").
void number_command(PasteArea& area);
// The Txt command ("Convert the picked cell(s) to TEXT? (Y/N) ").
void text_command(PasteArea& area);

// Converts the picked cells to numbers in `notation` without asking (the
// body of Num, for its callers and tests). Requires: a Paste Area pick.
void convert_pick_to_numbers(PasteArea& area, Notation notation);
// Encloses the picked cells in double quotes (the body of Txt).
// Requires: a Paste Area pick.
void convert_pick_to_text(PasteArea& area);
