/*
 * Runs the program's event loop: dispatch picks the window item, its handler runs, then waiting
 * notices are told.
 */
#include "app/main_loop.hpp"

#include "app/app.hpp"
#include "core/error_trap.hpp"
#include "ui/error_report.hpp"
#include "ui/window.hpp"

int main_loop_body() {
  int select = 0;
  Window* window = window_list();
  WindowItem* item = window->items;
  for (;;) {
    dispatch(&select, &window, &item);
    item->handler(select, window, item);
    app_tell_notices();
  }
}

void main_loop() {
  for (;;) {
    int rc = run_protected(main_loop_body);
    // Reporting runs under a trap of its own, so a failure raised while reporting returns here and
    // the loop still restarts.
    if (rc < 0) run_protected([rc] { report_error(rc); });
  }
}
