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

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/main_loop.hpp"
#include "app/menu_table.hpp"
#include "app/startup.hpp"
#include "core/error_trap.hpp"
#include "formats/output_writer.hpp"
#include "storage/output_file.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  startup(argc, argv);
  install_raise_hook();
  install_output_hooks();
  main_loop();
}
