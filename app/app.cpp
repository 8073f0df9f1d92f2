/*
 * Builds the single App and takes it down, and connects the lower layers to it. app_init works
 * upwards from the file layer through the store and the screen to the registrations; app_reset
 * closes the Report File and the grid while the store is still there, then releases the files. The
 * registered handlers look the state up through app() each time they run, so app_init must have
 * got past building the App before one is called. app_release_files needs no App.
 */
#include "app/app.hpp"

#include <cassert>
#include <cerrno>
#include <optional>

#include "app/menu_table.hpp"
#include "area/area_commands.hpp"
#include "area/ruler.hpp"
#include "core/error_trap.hpp"
#include "core/settings.hpp"
#include "formats/format_table.hpp"
#include "formats/sylk_index.hpp"
#include "macro/macro_install.hpp"
#include "ops/paste_ops.hpp"
#include "screen/input_hooks.hpp"
#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/screen.hpp"
#include "storage/buffered_file.hpp"
#include "storage/vmem.hpp"
#include "ui/area_link.hpp"
#include "ui/journal.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/ui_install.hpp"
#include "ui/window.hpp"

namespace {

std::optional<App> the_app;

// ---- the registrations: how the lower layers reach the program ----

// The key translation of the screen layer moves the area cursor.
void install_key_translation() {
  ui_install();
  InputHooks& hooks = input_hooks();
  // The hooks capture nothing: each call asks app() again, so no hook keeps a pointer to an App
  // that app_reset has since destroyed.
  hooks.area_cursor = [](int* x, int* y) { area_cursor_get(app().areas, x, y); };
  hooks.area_set_cursor = [](int x, int y) { area_set_cursor(app().areas, x, y); };
  hooks.area_make_visible = [](int x, int y) { return area_make_visible(app().areas, x, y); };
  hooks.area_view = [](int* first_x, int* first_y, int* last_x, int* last_y) {
    area_view_first_last(app().areas, first_x, first_y, last_x, last_y);
  };
  hooks.area_wheel = [](int lines) { area_wheel(app().areas, lines); };
  hooks.area_limits = [](int* last_x, int* last_y) { area_limits(app().areas, last_x, last_y); };
  hooks.area_target = [](AreaTarget which, int* x, int* y) {
    area_target(app().areas, which, x, y);
  };
  hooks.goto_prompt = [] { goto_command(app().areas); };
}

// The area windows' draw routines and item handlers.
void install_windows() {
  window_install(
      WindowId::ReportArea, [](Window*) { report_window_draw(app().report); },
      [](int select, Window* window, WindowItem* item) {
        report_item_handler(app().report, select, window, item);
      });
  window_install(
      WindowId::PasteArea, [](Window*) { paste_window_draw(app().paste); },
      [](int select, Window* window, WindowItem* item) {
        paste_item_handler(app().paste, select, window, item);
      });
  window_install(
      WindowId::TopLine, [](Window* window) { ruler_window_draw(app().areas, window); },
      [](int select, Window* window, WindowItem* item) {
        ruler_window_select(app().areas, select, window, item);
      });
}

}  // namespace

App& app() {
  // The check is there just in builds with assertions on; the caller has to keep the order.
  assert(the_app.has_value() && "app_init first");
  return *the_app;
}

AppStart app_init(const AppConfig& config) {
  // Cleared before the first step that can fail, so a failed start leaves no hooks or macro link
  // of an earlier App in place.
  input_hooks() = InputHooks{};
  macro_link_install(MacroLink{});

  if (bf_init() == 0) return AppStart::NoBuffers;
  sylk_index_setup(config.sylk_index_path);
  if (!config.scratch_path.empty()) {
    scratch_handle = bf_create(config.scratch_path.c_str());
    // The handle stays negative here, so app_release_files will not try to delete the file.
    if (scratch_handle < 0) return AppStart::NoScratch;
  }

  App& a = the_app.emplace();
  int store_file_error = 0;
  const int rc = run_protected([&] {
    if (!vm_open(kVmFrames, config.vmem_path.c_str(), config.store_pages)) {
      // Kept at once, since later calls may change errno. EIO stands in for an errno of 0, so that
      // a non-zero value always marks this failure.
      store_file_error = errno ? errno : EIO;
      return -1;
    }
    report_store_init(a.report_file);
    return grid_clear_all(a.grid) ? 0 : -1;
  });
  // Tested before rc: this failure also returns -1 and would otherwise be reported as NoStore.
  // errno is put back for the caller's message.
  if (store_file_error != 0) {
    errno = store_file_error;
    return AppStart::NoStoreFile;
  }
  if (rc != 0) return AppStart::NoStore;

  // No failure return follows this point, so a start that fails has not touched the screen, mouse
  // or keyboard.
  screen_init();
  if (config.mouse) mouse_init();
  if (config.keyboard) keyboard_init();

  menus_install(app_menu_table());
  windows_reset();
  install_key_translation();
  install_windows();
  for (const FormatRow& row : kFormatTable)
    report_install_reader(a.report_file, row.code, row.reader);
  area_install(a.areas, AreaKind::Report, a.report);
  area_install(a.areas, AreaKind::Paste, a.paste);
  paste_ops_install(a.ops, a.areas);
  macro_install(MacroWorld{&a.report, &a.paste});

  report_view_reset(a.report);
  return AppStart::Ok;
}

void app_tell_notices() {
  report_tell_binary(app().report_file);
  report_tell_not_utf8(app().report_file);
  message_char_notices();
}

void app_release_files() {
  sylk_index_remove();
  if (scratch_handle >= 0) bf_delete(scratch_handle);
  // With the handle at -1, a second call skips bf_delete.
  scratch_handle = -1;
  vm_exit();
  bf_release();
}

void app_reset() {
  macro_reset();
  if (the_app) {
    // The page store and the grid are closed first, because app_release_files ends the store under
    // them.
    report_store_close(the_app->report_file);
    grid_close(the_app->grid);
  }
  app_release_files();
  input_hooks() = InputHooks{};
  macro_link_install(MacroLink{});
  area_link_install(AreaKind::Report, nullptr);
  area_link_install(AreaKind::Paste, nullptr);
  the_app.reset();
}
