#include "ui/ui_install.hpp"

#include <cstdlib>

#include "core/error_trap.hpp"
#include "screen/input_hooks.hpp"
#include "screen/platform.hpp"
#include "ui/menus.hpp"
#include "ui/shell.hpp"
#include "ui/window.hpp"

namespace {

// Test hook: with TRAWLEX_TEST_RAISE set to a code, the Input menu's empty
// F6 key raises that code while it is pressed, so that tests can follow an
// error from a handler through the main loop.
int test_raise_code = 0;

void raise_test_error(Window* /*window*/, WindowItem* /*item*/) { raise_error(test_raise_code); }

}  // namespace

void ui_install() {
  InputHooks& hooks = input_hooks();
  hooks.area_flags = [] { return static_cast<int>(area_flags); };
  hooks.text_entry = [] { return (menu_item(ItemId::FixEdt)->state & kItemPressed) != 0 ? 1 : 0; };
  hooks.column_line_current = [] {
    return (window_item(WindowId::TopLine)->state & kItemCurrent) != 0 ? 1 : 0;
  };
  hooks.item_for_key = item_for_key;
  hooks.dos_shell = dos_shell;
  hooks.redraw_windows = draw_all;

  const char* raise = env_get("TRAWLEX_TEST_RAISE");
  if (raise != nullptr && std::atoi(raise) != 0) {
    test_raise_code = std::atoi(raise);
    menu_install_command(ItemId::InputBlank6, raise_test_error);
  }
}
