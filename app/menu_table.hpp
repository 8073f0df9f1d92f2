#pragma once
// The program's menu table: every key of the seven function-key menus with
// the handler that runs its command (ui/menus.hpp says how a row is used).

#include "ui/menus.hpp"

// The table that app_init installs.
const MenuTable& app_menu_table();
