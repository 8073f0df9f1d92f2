#pragma once
// Wiring of the Paste Area into the menus and windows.
//
// Start-up calls, in this order:
//   1. grid_clear_all() once the vmem store is open (a false result ends
//      start-up with "can't initialize virtual memory");
//   2. paste_install_commands() once the windows and menus exist.

// Installs the actions of Pst (Report Area menu), the pick keys of the four
// menus, Num and Txt (Fix menu), the Flat, Fixed-length and Delimited
// writers, and the Out menu's key of every format that has a writer by then
// (the other formats' writers register with output_register_writer before
// this call), the Paste Area
// window's draw routine and item handler, the Paste Area's side of the area
// cursor (paste/area_cursor.hpp) and its AreaProvider (ui/area_link.hpp).
// The ruler's width command is reached through the Report Area's ruler
// handler (paste_width_select).
void paste_install_commands();
