#include "ui/message_line.hpp"

#include <algorithm>

#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "support/format.hpp"
#include "ui/journal.hpp"
#include "ui/status_line.hpp"
#include "ui/ui_internal.hpp"
#include "ui/window.hpp"

namespace {

int end_column = 9;

int line_attr() { return attr_table[13]; }

bool macro_executing() { return (macro_link_mode() & kMacroExecuting) != 0; }

// Sets a running macro's mode to 0 for the lifetime of the object, so that
// waits read the real keyboard, and gives it back afterwards.
class RealKeyboard {
 public:
  RealKeyboard() : mode_(macro_link_mode()) {
    if ((mode_ & kMacroExecuting) == 0) mode_ = 0;
    if (mode_ != 0 && macro_link().set_mode != nullptr) macro_link().set_mode(0);
  }
  ~RealKeyboard() {
    if (mode_ != 0 && macro_link().set_mode != nullptr) macro_link().set_mode(mode_);
  }
  RealKeyboard(const RealKeyboard&) = delete;
  RealKeyboard& operator=(const RealKeyboard&) = delete;

 private:
  int mode_;
};

// Keeps the cursor in one cell while a prompt waits; gives it the whole
// screen back and puts it where it was afterwards.
class CursorCell {
 public:
  CursorCell() { cursor_get(&column_, &row_, nullptr); }
  ~CursorCell() {
    cursor_confine(0, 0, 79, 24);
    cursor_set(column_, row_);
  }
  void confine(int column, int row) { cursor_confine(column, row, column, row); }
  CursorCell(const CursorCell&) = delete;
  CursorCell& operator=(const CursorCell&) = delete;

 private:
  int column_ = 0;
  int row_ = 0;
};

struct Input {
  int key = 0;      // the key code, or 0 for a mouse button
  int buttons = 0;  // button bits of a mouse change with a button down
};

// A mouse change with a button down, taken as the answer to a wait.
bool take_click(int* buttons) {
  int column = 0;
  int row = 0;
  return mouse_poll(&column, &row, buttons) != 0 && *buttons != 0;
}

// Polls until a key arrives or a mouse poll reports a change with a button
// down. The mouse goes first, as in read_event, so that a click in front of
// a key answers first; an executing macro's keys go first (it always has
// one), so that the mouse does not answer for it.
Input wait_input() {
  for (;;) {
    Input in;
    if (!macro_executing() && take_click(&in.buttons)) return in;
    if (key_read(&in.key) != 0) return in;
    if (take_click(&in.buttons)) return in;
    input_wait();
  }
}

void blank(int column, int count, int row, int attr) {
  if (count > 0) screen_fill(column, row, column + count - 1, row, ' ', attr);
}

}  // namespace

namespace ui_internal {
void message_reset() { end_column = 9; }
}  // namespace ui_internal

int message_end() { return end_column; }

int message_show(std::string_view text) {
  const int n = std::min<int>(static_cast<int>(text.size()), kMessageWidth);
  // A tab in a prompt text ("\tGoto position ...") is a blank on the line,
  // not the glyph of its code.
  char shown[kMessageWidth];
  std::replace_copy(text.begin(), text.begin() + n, shown, '\t', ' ');
  screen_write(std::string_view(shown, static_cast<size_t>(n)), kMessageLeft, kMessageRow,
               line_attr());
  blank(kMessageLeft + n, kMessageRight - kMessageLeft - n + 1, kMessageRow, line_attr());
  end_column = kMessageLeft + n;
  return n;
}

int message_append(std::string_view text) {
  const int room = kMessageRight - end_column;
  const int n = std::clamp<int>(static_cast<int>(text.size()), 0, std::max(room, 0));
  screen_write(text.substr(0, n), end_column, kMessageRow, line_attr());
  blank(end_column + n, kMessageRight - end_column - n + 1, kMessageRow, line_attr());
  // Appends are progress figures of long operations, which poll no input,
  // and the terminal is otherwise brought up to date only when input is
  // polled.
  screen_flush();
  return n;
}

void message_clear() {
  blank(kMessageLeft, kMessageRight - kMessageLeft + 1, kMessageRow, line_attr());
  end_column = 9;
  status_update();
  // The next event over an area shows the status text again.
  const WindowId area =
      (area_flags() & kAreaReport) != 0 ? WindowId::ReportArea : WindowId::PasteArea;
  window_item(area)->state &= ~kItemCurrent;
  window_item(WindowId::TopLine)->state &= ~kItemCurrent;
}

int wait_key() {
  CursorCell cursor;
  cursor.confine(end_column, kMessageRow);
  {
    RealKeyboard real;
    input_drain();
  }
  const Input in = wait_input();
  if (in.buttons == 0) return in.key;
  return in.buttons == 2 ? 'y' : 'n';
}

int message_alert(std::string_view text) {
  message_show(text);
  beep(1);
  headless_echo(text.data(), static_cast<int>(text.size()));
  int key = 0;
  {
    RealKeyboard real;
    key = wait_key();
  }
  if (macro_executing()) {
    const MacroLink& link = macro_link();
    const std::string name(link.name != nullptr ? link.name() : std::string_view());
    const int line = link.line_number != nullptr ? link.line_number() : 0;
    char buf[96];
    const int n = fmt_print(buf, sizeof buf, "%p %i: macro execution cancelled", name, line);
    message_show(std::string_view(buf, n));
    beep(1);
    headless_echo(buf, n);
    if (link.set_mode != nullptr) link.set_mode(0);
    wait_key();
    if (link.cancel_all != nullptr) link.cancel_all();
  }
  message_clear();
  return key;
}

int read_line(char* buffer, int size, int width, int column, int row, int attr) {
  size = std::max(size, 0);
  width = std::max(width, 0);
  if (size < 1) return 0;  // not even room for the carriage return
  CursorCell cursor;
  int n = 0;  // characters in the buffer; at most size - 1
  // The field shows the text, or its last `width` characters when it is
  // longer; the editing position follows the last one shown.
  auto redraw_tail = [&] {
    screen_write(std::string_view(buffer + n - width, width), column, row, attr);
  };
  auto position = [&] { return column + std::min(n, width); };
  bool accepted = true;
  for (;;) {
    cursor.confine(position(), row);
    const Input in = wait_input();
    if (in.buttons != 0) break;
    const int code = in.key;
    if (code >= 182 && code <= 191) break;  // F1..F10 accept like Enter
    if (code == 27) {
      accepted = false;
      break;
    }
    if (code == 13) break;
    if (code == 8) {
      if (n == 0) continue;
      --n;
      if (n >= width) {
        redraw_tail();
      } else {
        blank(column + n, 1, row, attr);
      }
      continue;
    }
    if (code == 21) {
      blank(column, position() - column, row, attr);
      n = 0;
      continue;
    }
    // A full buffer: the new character takes the last one's place.
    if (n == size - 1) {
      if (n == 0) {
        if (code > 126) break;
        continue;
      }
      --n;
    }
    buffer[n++] = static_cast<char>(code & 0xFF);
    // Codes above 126 are keys without a character (arrows and the like):
    // they end the line and stay in it as its last character.
    if (code > 126) break;
    if (n > width) {
      redraw_tail();
    } else {
      const char c = static_cast<char>(code);
      screen_write(std::string_view(&c, 1), column + n - 1, row, attr);
    }
  }
  if (!accepted) {
    buffer[0] = 13;
    return 0;
  }
  buffer[n] = 13;
  return n + 1;
}

int prompt_line(char* buffer, int size) {
  return read_line(buffer, size, kMessageRight - end_column, end_column, kMessageRow, line_attr());
}

int ask_yes_no(int column, int row) {
  CursorCell cursor;
  cursor.confine(column, row);
  const Input in = wait_input();
  bool yes = false;
  if (in.buttons != 0) {
    yes = in.buttons == 2;
  } else {
    int c = in.key & 0x7F;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    yes = c == 'y';
  }
  if (!macro_executing()) input_drain();
  return yes ? 1 : 0;
}

int prompt_yes_no() { return ask_yes_no(end_column, kMessageRow); }

Progress progress_start(const char* format, int64_t total) {
  Progress p;
  p.format = format;
  p.total = total;
  p.shown = -1;
  return p;
}

void progress_update(Progress& progress, int64_t done) {
  int percent = 100;
  if (progress.total > 0) {
    percent = static_cast<int>(std::clamp<int64_t>(done * 100 / progress.total, 0, 100));
  }
  if (percent == progress.shown) return;
  progress.shown = percent;
  char buf[40];
  const int n = fmt_print(buf, sizeof buf, progress.format, percent);
  message_append(std::string_view(buf, n));
}
