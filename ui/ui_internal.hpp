#pragma once
// What the files of ui/ share and nobody else needs.

#include <cstdint>

#include "ui/window.hpp"

namespace ui_internal {

// Window geometry as the window list starts (menus at rows 3-17, the map at
// 18-24, the top line at rows 0-1).
void restore_geometry();

// Every menu key built again from the installed menu table.
void menus_reset();
// The menu stack back to (Report Area main menu, "Report:").
void menu_stack_reset(WindowId main_menu);

// The ten key items of a function-key menu (F1..F10), or null.
WindowItem* menu_keys(WindowId id);

// The frame of every function-key item's handler.
void menu_key_handler(int select, Window* window, WindowItem* item);

// The buffer behind the area items' help text (the status text).
const char* status_buffer();

void message_reset();
void status_reset();

}  // namespace ui_internal
