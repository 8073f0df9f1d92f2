#pragma once
// The commands of the areas' shared layer: Goto (Ctrl+G, in either area) and
// Rpt (from the Paste Area back to the Report Area).

struct Areas;

// Goto: "\tGoto position (column row): " - a column (a number, or one or two
// letters) and a row, counted from 1, in the current area; while a macro
// replays a line without "$", counted from the macro's reference instead.
// The target becomes the journal's reference for that area; journal line
// "$Goto\t%b" with the text as typed.
void goto_command(Areas& areas);

// The action of "Rpt:1  ": back to the Report Area, clearing the report
// pick, keeping the Paste Area's cursor and restoring the Report Area's,
// redrawing, journal word "Rpt".
void switch_to_report(Areas& areas);
