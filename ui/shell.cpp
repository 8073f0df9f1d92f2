/*
 * Hands the terminal to a child process, or ends the program, on request. A child runs between
 * leave_screen and return_to_screen, and its result is looked at only after the return, because
 * alerts need the full screen back. The cursor position crosses that gap in two file-level
 * variables, so one leave_screen must be matched by one return_to_screen before the next.
 */
#include "ui/shell.hpp"

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/version.hpp"
#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "storage/buffered_file.hpp"
#include "support/format.hpp"
#include "ui/journal.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

namespace {

int saved_column = 0;
int saved_row = 0;

// nanosleep writes the time still to go back into ts, so a sleep cut short by a signal goes on
// with the remainder. 1500 ms become 1 s and 500000000 ns.
void sleep_ms(int64_t ms) {
  if (ms <= 0) return;
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace

void exit_command(Window* window, WindowItem* item) {
  message_show("Exit Trawlex (did you save your data?) (Y/N) ");
  const int yes = prompt_yes_no();
  message_clear();
  // Released before the answer is tested, so that a no leaves the item in its normal state.
  item_set_state(window, item, kItemNormal);
  if (yes == 0) return;
  journal_write(JournalKind::Xit);
  std::exit(0);
}

void leave_screen() {
  // Read before cursor_park moves the cursor.
  cursor_get(&saved_column, &saved_row, nullptr);
  bf_suspend();
  cursor_park();
  keyboard_restore();
  screen_restore();
}

void return_to_screen(bool mouse_first) {
  screen_init();
  if (mouse_first) {
    mouse_init();
    keyboard_init();
  } else {
    keyboard_init();
    mouse_init();
  }
  bf_resume();
  draw_all();
  cursor_set(saved_column, saved_row);
}

void dos_shell() {
  message_show("Starting new system...");
  leave_screen();
  fmt_print_stderr("%p %p.  Starting a shell...\n To return to %p, type \"exit\".\n", kProgramName,
                   kVersionText, kProgramName);
  const ChildResult result = run_child(nullptr);
  return_to_screen(true);
  switch (result.start) {
    case ChildStart::Ran:
      if ((macro_link_mode() & (kMacroExecuting | kMacroRecording)) != 0) {
        journal_write(JournalKind::System);
      }
      break;
    case ChildStart::NotFound:
      message_alert("System file not found");
      break;
    case ChildStart::NoMemory:
      message_alert("Not enough memory for new System");
      break;
    case ChildStart::Failed:
      message_alert("Can't start new System");
      break;
  }
}

void run_command(std::string_view command, int pause_seconds) {
  const std::string shown(command.substr(0, 64));
  char buf[80];
  int n = fmt_print(buf, sizeof buf, "Run: %b", command);
  message_show(std::string_view(buf, n));
  leave_screen();
  // A string_view need not end in a NUL, and run_child takes a C string.
  const std::string line(command);
  const ChildResult result = run_child(line.c_str());
  // The pause is spent before the screen is taken back, so the child's output stays readable. A
  // pause of 2 sets the deadline 2000 ms after the child ended; zero or less skips the loop.
  const int64_t ended = monotonic_ms();
  const int64_t until = ended + static_cast<int64_t>(pause_seconds) * 1000;
  for (int64_t now = ended; now < until; now = monotonic_ms()) sleep_ms(until - now);
  return_to_screen(false);
  switch (result.start) {
    case ChildStart::Ran:
      if (result.status > 0) {
        n = fmt_print(buf, sizeof buf, "Command %p returned error status %i", shown, result.status);
        message_alert(std::string_view(buf, n));
      }
      break;
    case ChildStart::NotFound:
      message_alert("System file not found");
      break;
    case ChildStart::NoMemory:
      n = fmt_print(buf, sizeof buf, "Not enough memory to run command %p", shown);
      message_alert(std::string_view(buf, n));
      break;
    case ChildStart::Failed:
      n = fmt_print(buf, sizeof buf, "Can't run command %p", shown);
      message_alert(std::string_view(buf, n));
      break;
  }
}
