// trawlex_test: the program with the hooks that let tests reach paths no
// user input reaches. Built for the tests only; the program that is shipped
// (app/main.cpp) has none of them.
//
// TRAWLEX_TEST_RAISE=CODE (a non-zero error code): the Input menu's empty
// F6 key raises CODE while it is pressed, so that a test follows an error
// from a handler through the main loop.
//
// TRAWLEX_TEST_MACRO_ROOM=N: the macro files recorded take at most N bytes;
// a write beyond fails as on a full disk.

#include <cstdlib>

#include "app/main_loop.hpp"
#include "app/menu_table.hpp"
#include "app/startup.hpp"
#include "core/error_trap.hpp"
#include "macro/macro_stack.hpp"
#include "ui/menus.hpp"

namespace {

int raise_code = 0;
MenuTable menus;

void raise_test_error(Window*, WindowItem*) { raise_error(raise_code); }

// The program's table with the raising key in place of the Input menu's F6.
void install_raise_hook() {
  const char* code = std::getenv("TRAWLEX_TEST_RAISE");
  if (code == nullptr || std::atoi(code) == 0) return;
  raise_code = std::atoi(code);
  menus = app_menu_table();
  KeyRow& key = menus[static_cast<int>(WindowId::InputMenu)][5];
  key.kind = KeyKind::Command;
  key.run = raise_test_error;
  menus_install(menus);
}

}  // namespace

void install_macro_room() {
  const char* room = std::getenv("TRAWLEX_TEST_MACRO_ROOM");
  if (room != nullptr) macro_file_limit_for_test(std::atoll(room));
}

int main(int argc, char** argv) {
  startup(argc, argv);
  install_raise_hook();
  install_macro_room();
  main_loop();
}
