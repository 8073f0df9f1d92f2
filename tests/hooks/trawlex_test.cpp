// trawlex_test: the program with the hooks that let tests reach paths no
// user input reaches. Built for the tests only; the program that is shipped
// (app/main.cpp) has none of them.
//
// TRAWLEX_TEST_RAISE=CODE (a non-zero error code): the Input menu's empty
// F6 key raises CODE while it is pressed, so that a test follows an error
// from a handler through the main loop.
//
// TRAWLEX_TEST_KILL_AFTER=N: an output file's writer is killed (SIGKILL, or
// the signal TRAWLEX_TEST_KILL_SIGNAL names by number) in the middle of its
// write once N bytes of the file are written.
// TRAWLEX_TEST_FULL_AFTER=N: after N bytes of an output file every write
// transfers nothing, as on a full disk.
// TRAWLEX_TEST_NAMED_ONLY=1: new output files are named ones, as on a file
// system without unnamed temporary files.
// TRAWLEX_TEST_KILL_AT=before-sync, after-sync or after-rename: the process
// is killed at that point of an output file's commit.
// TRAWLEX_TEST_HELP_HEAP=N: every Hlp key and every key of the Help menu
// runs with the heap refusing after N allocations, so that a test moves the
// point where help runs out of memory.
//
// TRAWLEX_TEST_FREE_SPACE=BYTES: after start-up the file system is taken to
// have BYTES free for the growth of the scratch files, so that the store's
// backing file meets a full disk.
//
// TRAWLEX_TEST_MACRO_ROOM=N: the macro files recorded take at most N bytes;
// a write beyond fails as on a full disk.

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/main_loop.hpp"
#include "app/menu_table.hpp"
#include "app/startup.hpp"
#include "core/error_trap.hpp"
#include "formats/output_writer.hpp"
#include "macro/macro_stack.hpp"
#include "storage/buffered_file.hpp"
#include "storage/near_heap.hpp"
#include "storage/output_file.hpp"
#include "ui/menus.hpp"

namespace {

int raise_code = 0;
long help_heap_calls = -1;
MenuTable menus;
MenuAction help_actions[kMenuCount][kMenuKeys];

void raise_test_error(Window*, WindowItem*) { raise_error(raise_code); }

void help_with_heap_limit(Window* window, WindowItem* item) {
  const int m = static_cast<int>(window_id(window));
  const int k = static_cast<int>(item - window->items);
  struct Unlimited {
    ~Unlimited() { mem_fail_after(-1); }
  } unlimited;
  mem_fail_after(help_heap_calls);
  help_actions[m][k](window, item);
}

// The program's table with the raising key in place of the Input menu's F6.
bool install_raise_hook() {
  const char* code = std::getenv("TRAWLEX_TEST_RAISE");
  if (code == nullptr || std::atoi(code) == 0) return false;
  raise_code = std::atoi(code);
  KeyRow& key = menus[static_cast<int>(WindowId::InputMenu)][5];
  key.kind = KeyKind::Command;
  key.run = raise_test_error;
  return true;
}

// The program's table with the help keys behind the heap limit.
bool install_help_heap_hook() {
  const char* calls = std::getenv("TRAWLEX_TEST_HELP_HEAP");
  if (calls == nullptr) return false;
  help_heap_calls = std::atol(calls);
  for (int m = 0; m < kMenuCount; ++m) {
    for (int k = 0; k < kMenuKeys; ++k) {
      KeyRow& key = menus[m][k];
      if (key.kind != KeyKind::Help && m != static_cast<int>(WindowId::HelpMenu)) continue;
      help_actions[m][k] = key.run;
      key.run = help_with_heap_limit;
    }
  }
  return true;
}

void install_output_hooks() {
  if (const char* bytes = std::getenv("TRAWLEX_TEST_KILL_AFTER")) {
    const char* signal = std::getenv("TRAWLEX_TEST_KILL_SIGNAL");
    output_test_kill_after(std::atol(bytes), signal ? std::atoi(signal) : SIGKILL);
  }
  if (const char* bytes = std::getenv("TRAWLEX_TEST_FULL_AFTER")) {
    output_test_fail_after(std::atol(bytes));
  }
  if (std::getenv("TRAWLEX_TEST_NAMED_ONLY") != nullptr) output_file_test_named_only(true);
  const char* at = std::getenv("TRAWLEX_TEST_KILL_AT");
  if (at == nullptr) return;
  const struct {
    const char* name;
    OutputKillPoint point;
  } points[] = {{"before-sync", OutputKillPoint::BeforeSync},
                {"after-sync", OutputKillPoint::AfterSync},
                {"after-rename", OutputKillPoint::AfterRename}};
  for (const auto& p : points) {
    if (std::strcmp(at, p.name) == 0) output_file_test_kill_at(p.point);
  }
}

void install_free_space_hook() {
  const char* bytes = std::getenv("TRAWLEX_TEST_FREE_SPACE");
  if (bytes == nullptr) return;
  BfFaultPlan plan;
  plan.free_space = std::atoll(bytes);
  bf_set_faults(plan);
}

void install_macro_room() {
  const char* room = std::getenv("TRAWLEX_TEST_MACRO_ROOM");
  if (room != nullptr) macro_file_limit_for_test(std::atoll(room));
}

}  // namespace

int main(int argc, char** argv) {
  startup(argc, argv);
  menus = app_menu_table();
  const bool raising = install_raise_hook();
  const bool limiting = install_help_heap_hook();
  if (raising || limiting) menus_install(menus);
  install_output_hooks();
  install_free_space_hook();
  install_macro_room();
  main_loop();
}
