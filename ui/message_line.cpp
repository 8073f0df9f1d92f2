#include "ui/message_line.hpp"

#include <algorithm>

#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "support/charset.hpp"
#include "support/format.hpp"
#include "ui/journal.hpp"
#include "ui/status_line.hpp"
#include "ui/ui_internal.hpp"
#include "ui/window.hpp"

namespace {

int end_column = 9;
int batch_depth = 0;  // ProgressBatch objects open
// Counts the writes of the line (message_show, message_append,
// message_clear): a figure that was the last of them may change only its
// digits.
int line_writes = 0;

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
// Test hook: where message_alert records its texts instead of waiting.
std::vector<std::string>* recorded_alerts = nullptr;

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

void message_test_record_alerts(std::vector<std::string>* alerts) { recorded_alerts = alerts; }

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
  ++line_writes;
  return n;
}

int message_append(std::string_view text) {
  const int room = kMessageRight - end_column;
  const int n = std::clamp<int>(static_cast<int>(text.size()), 0, std::max(room, 0));
  screen_write(text.substr(0, n), end_column, kMessageRow, line_attr());
  blank(end_column + n, kMessageRight - end_column - n + 1, kMessageRow, line_attr());
  // Appends are progress figures of long operations, which poll no input,
  // and the terminal is otherwise brought up to date only when input is
  // polled. A figure may change a thousand times a second; the terminal
  // gets one picture every few hundredths.
  screen_flush_throttled();
  ++line_writes;
  return n;
}

void message_clear() {
  blank(kMessageLeft, kMessageRight - kMessageLeft + 1, kMessageRow, line_attr());
  end_column = 9;
  ++line_writes;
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
  if (recorded_alerts != nullptr) {
    recorded_alerts->emplace_back(text);
    message_clear();
    return 0;
  }
  // An executing macro is cancelled after the alert. A batch log gets both
  // texts before the first wait, which may be the end of the input.
  const bool cancels = macro_executing();
  char cancelled[96];
  int cancelled_length = 0;
  if (cancels) {
    const MacroLink& link = macro_link();
    const std::string name(link.name != nullptr ? link.name() : std::string_view());
    const int line = link.line_number != nullptr ? link.line_number() : 0;
    cancelled_length =
        fmt_print(cancelled, sizeof cancelled, "%p %i: macro execution cancelled", name, line);
    headless_echo(cancelled, cancelled_length);
  }
  int key = 0;
  {
    RealKeyboard real;
    key = wait_key();
  }
  if (cancels) {
    const MacroLink& link = macro_link();
    message_show(std::string_view(cancelled, cancelled_length));
    beep(1);
    if (link.set_mode != nullptr) link.set_mode(0);
    wait_key();
    if (link.cancel_all != nullptr) link.cancel_all();
  }
  message_clear();
  return key;
}

void message_char_notices() {
  CharTable& table = char_table();
  for (CharNotice notice = table.take_notice(); notice != CharNotice::None;
       notice = table.take_notice()) {
    const char* format = notice == CharNotice::TableFull
                             ? "Too many different characters: the rest show as %ac"
                             : "Characters wider or narrower than a cell show as %ac";
    char text[80];
    message_alert(std::string_view(
        text, fmt_print(text, sizeof text, format, static_cast<int>(table.mark()))));
  }
}

int read_line(char* buffer, int size, int width, int column, int row, int attr, int* end_key) {
  size = std::max(size, 0);
  width = std::max(width, 0);
  if (end_key != nullptr) *end_key = 0;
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
    const int key = in.key;
    if (key >= kKeyF1 && key <= kKeyF10) break;  // accept like Enter
    if (key == kKeyEsc) {
      accepted = false;
      break;
    }
    if (key == kKeyEnter) break;
    if (key == kKeyBackspace) {
      if (n == 0) continue;
      --n;
      if (n >= width) {
        redraw_tail();
      } else {
        blank(column + n, 1, row, attr);
      }
      continue;
    }
    if (key == kKeyCtrlU) {
      blank(column, position() - column, row, attr);
      n = 0;
      continue;
    }
    // The code of what the key types: a character, or an ASCII control
    // code, which is kept as typed. A key that types nothing (an arrow, Home
    // ...) ends the line and goes to the caller, never into the text.
    const int code = key_char(key) >= 0 ? key_char(key) : key < 32 ? key : -1;
    if (code < 0) {
      if (end_key != nullptr) *end_key = key;
      break;
    }
    // A full buffer takes nothing more: what is typed is what is kept.
    if (n == size - 1) {
      beep(1);
      continue;
    }
    buffer[n++] = static_cast<char>(code);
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

int prompt_line(char* buffer, int size, int* end_key) {
  return read_line(buffer, size, kMessageRight - end_column, end_column, kMessageRow, line_attr(),
                   end_key);
}

int ask_yes_no(int column, int row) {
  CursorCell cursor;
  cursor.confine(column, row);
  const Input in = wait_input();
  bool yes = false;
  if (in.buttons != 0) {
    yes = in.buttons == 2;
  } else {
    yes = in.key == 'y' || in.key == 'Y';
  }
  if (!macro_executing()) input_drain();
  return yes ? 1 : 0;
}

int prompt_yes_no() { return ask_yes_no(end_column, kMessageRow); }

Progress progress_start(const char* format, int64_t total) {
  Progress p;
  p.total = total;
  const std::string_view text(format);
  const size_t at = std::min(text.find("%i"), text.size());
  const std::string_view after = at < text.size() ? text.substr(at + 2) : std::string_view();
  p.before_length = static_cast<int8_t>(fmt_print(p.before, sizeof p.before, text.substr(0, at)));
  p.after_length = static_cast<int8_t>(fmt_print(p.after, sizeof p.after, after));
  return p;
}

namespace {

int digits(int percent) { return percent >= 100 ? 3 : percent >= 10 ? 2 : 1; }

// The figure's text for `percent`; answers its length.
int figure_text(const Progress& p, int percent, char* out) {
  char* end = std::copy_n(p.before, p.before_length, out) + digits(percent);
  for (char* d = end; d-- > out + p.before_length; percent /= 10) {
    *d = static_cast<char>('0' + percent % 10);
  }
  end = std::copy_n(p.after, p.after_length, end);
  return static_cast<int>(end - out);
}

}  // namespace

void progress_update(Progress& progress, int64_t done) {
  int percent = 100;
  if (progress.total > 0) {
    percent = static_cast<int>(std::clamp<int64_t>(done * 100 / progress.total, 0, 100));
  }
  if (percent == progress.shown) return;
  const int before_shown = progress.shown;
  progress.shown = percent;
  char text[sizeof progress.before + 3 + sizeof progress.after];
  const int length = figure_text(progress, percent, text);
  if (progress.line_writes == line_writes && progress.column == end_column &&
      digits(percent) == digits(before_shown) && end_column + length <= kMessageRight) {
    // The line still shows this figure, as wide: only its number changes.
    screen_write(std::string_view(text + progress.before_length, digits(percent)),
                 end_column + progress.before_length, kMessageRow, line_attr());
    screen_flush_throttled();
  } else {
    message_append(std::string_view(text, static_cast<size_t>(length)));
    progress.line_writes = line_writes;
    progress.column = end_column;
  }
  if (percent == 100 && batch_depth == 0) screen_flush();
}

ProgressBatch::ProgressBatch() { ++batch_depth; }

ProgressBatch::~ProgressBatch() {
  if (--batch_depth == 0) screen_flush();
}
