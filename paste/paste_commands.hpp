#pragma once
// Wiring of the Paste Area into the shared area code and the windows.
//
// Start-up calls, in this order:
//   1. grid_clear_all() once the vmem store is open (a false result ends
//      start-up with "can't initialize virtual memory");
//   2. paste_install_area() once the windows and menus exist.

// Installs the Paste Area's side of the shared area code (area/), its
// status provider (ui/area_link.hpp) and the Paste Area window's draw
// routine and item handler.
void paste_install_area();
