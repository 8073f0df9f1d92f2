/*
 * Turns an error code into a message, holds it on screen until a key is pressed, then leaves
 * through raise_error, so code after a report_error call does not run.
 */
#include "ui/error_report.hpp"

#include <string_view>

#include "core/error_trap.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "support/format.hpp"
#include "ui/journal.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

int error_message(int code, char* buf, int size) {
  switch (code) {
    case kErrDiskFull:
      return fmt_print(buf, size, "Disk file full");
    case kErrDiskIo:
    case kErrWorkFileIo:
      return fmt_print(buf, size, "Disk I/O error");
    case kErrMemoryFull:
      return fmt_print(buf, size, "Memory full");
    case kErrVmemFull:
      return fmt_print(buf, size, "Virtual memory full");
    default:
      return fmt_print(buf, size, "Internal vmem error!! (%i)", code);
  }
}

void report_error(int code) {
  char buf[80];
  // The text is not terminated, so n has to travel with buf to both the message line and the echo.
  const int n = error_message(code, buf, sizeof buf);
  message_show(std::string_view(buf, n));
  beep(1);
  headless_echo(buf, n);
  // The wait reads the real keyboard; an executing macro goes on afterwards.
  const MacroLink& link = macro_link();
  const int mode = macro_link_mode();
  const bool executing = (mode & kMacroExecuting) != 0 && link.set_mode != nullptr;
  if (executing) link.set_mode(0);
  wait_key();
  // The whole saved mode goes back, so other bits set beside kMacroExecuting survive the wait.
  if (executing) link.set_mode(mode);
  message_clear();
  pressed_release();
  raise_error(kErrQuiet);
}
