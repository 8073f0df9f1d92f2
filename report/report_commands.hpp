#pragma once
// The Report Area's commands and their wiring into the menus, the windows,
// the key translation and the status displays.
//
// Start-up calls, in this order:
//   1. report_store_init()        (report/report_file.hpp) under the start-up
//                                 trap, after vm_open;
//   2. report_install_commands()  once the windows and menus exist;
//   3. report_view_reset()        (report/report_view.hpp) before draw_all;
//   4. report_open_command_line(name) when a Report File is named;
//   5. draw_report_view(), message_clear(), report_make_current().

#include <string_view>

struct Window;
struct WindowItem;

// Pag: "Page (number/\x1b/\x1a): " - a page number, or a count ended by the
// Left or Right arrow for a move backwards or forwards.
void page_command(Window* window, WindowItem* item);

// Fnd: "Find (string/\x1b/\x1a): " - searches the pages forwards or
// backwards from the cursor, case-insensitively; an arrow alone repeats the
// last search.
void find_command(Window* window, WindowItem* item);

// Installs the Report Area's side of the shared area code (area/), its
// status provider (ui/area_link.hpp) and the Report Area window's draw
// routine and item handler.
void report_install_area();

// Start-up with a Report File named on the command line: opens it for
// reading; "Can't get file %p" when that fails; otherwise it becomes the
// Report File with the settings the options left in report_descriptor
// (page 0 loaded, nothing drawn yet).
void report_open_command_line(std::string_view name);

// Makes the Report Area's window item the highlighted item (its status text
// on the message line).
void report_make_current();
