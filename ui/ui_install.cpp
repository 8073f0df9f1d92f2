/*
 * Gives the screen layer function pointers into the window layer, so that key translation reads
 * the area and item states at the time of the call, not at start-up.
 */
#include "ui/ui_install.hpp"

#include "screen/input_hooks.hpp"
#include "ui/menus.hpp"
#include "ui/shell.hpp"
#include "ui/window.hpp"

void ui_install() {
  InputHooks& hooks = input_hooks();
  hooks.area_flags = [] { return static_cast<int>(area_flags()); };
  hooks.text_entry = [] { return (menu_item(ItemId::FixEdt)->state & kItemPressed) != 0 ? 1 : 0; };
  hooks.column_line_current = [] {
    return (window_item(WindowId::TopLine)->state & kItemCurrent) != 0 ? 1 : 0;
  };
  hooks.item_for_key = item_for_key;
  hooks.dos_shell = dos_shell;
  hooks.redraw_windows = draw_all;
}
