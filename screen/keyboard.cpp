// The key reader and the input-event reader with its key translation.
//
// Input path:
//   standard input --input_pump--> KeyDecoder --> key queue   --> key_read
//                                              \-> mouse queue --> mouse_poll
// Interactive: input_pump reads what is there without waiting. Headless:
// key_read reads standard input itself, waiting, and ends the program with
// status 3 at its end. Capture (tests): bytes come only from input_inject.

#include "screen/keyboard.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>

#include "core/settings.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "screen/term_internal.hpp"
#include "support/charset.hpp"

int typed_char = 0;
int select_pending = 0;

namespace {

InputHooks hooks_storage;

KeyDecoder decoder;
// Keys and mouse reports in arrival order.
std::deque<InputToken> tokens;
bool input_ended = false;  // standard input gave end of file

constexpr int kWaitMs = 100;

// The button bits of the mouse as the events of read_event last gave them.
// A release read elsewhere (a prompt waiting for a click, a drain) still
// reaches the dispatcher as select 0: without it the next press on the
// same item would come with the same select and not count as fresh.
int event_buttons = 0;
constexpr int64_t kMacroFlushMs = 40;

constexpr int kKeyCtrlZ = 26;

void take_tokens() {
  InputToken t;
  int64_t now = monotonic_ms();
  while (decoder.next(&t, now)) {
    // Reports nobody asked for (no mouse, headless) are dropped.
    if (t.kind == InputToken::Kind::Mouse && !mouse_present) continue;
    // Ctrl+Z stops the program, as the terminal would in cooked mode; the
    // keys after it wait for the resume.
    if (t.kind == InputToken::Kind::Key && t.key == kKeyCtrlZ && term_suspend()) continue;
    tokens.push_back(t);
  }
}

// One read of standard input into the decoder. `wait`: block until bytes
// or end of file. Answers false at end of file (or a read error).
bool read_stdin(bool wait) {
  struct pollfd p {};
  p.fd = STDIN_FILENO;
  p.events = POLLIN;
  int ready = poll(&p, 1, wait ? -1 : 0);
  if (ready < 0 && errno != EINTR) return false;
  if (ready <= 0) return true;
  if (p.revents & POLLNVAL) return false;
  char buf[4096];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      decoder.feed(buf, static_cast<int>(n), monotonic_ms());
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

// The end of the input: what the decoder holds resolves, and once nothing
// is left the program ends through the exit handler with status 3 (4 after
// a macro failed, as the macro subsystem says).
[[noreturn]] void input_exhausted() {
  const InputHooks& h = input_hooks();
  std::exit(h.input_end_status != nullptr ? h.input_end_status() : 3);
}

bool macro_on() {
  const InputHooks& h = input_hooks();
  return h.macro_executing && h.macro_executing();
}

// Takes the key at the front of the queue. Mouse reports before it are
// given to the mouse state when `skip_mouse`; otherwise a report at the
// front means no key this time (it is the mouse's turn).
bool take_key(int* code, bool skip_mouse) {
  while (!tokens.empty()) {
    const InputToken& t = tokens.front();
    if (t.kind == InputToken::Kind::Key) {
      *code = t.key;
      tokens.pop_front();
      return true;
    }
    if (!skip_mouse) return false;
    mouse_absorb(t);
    tokens.pop_front();
  }
  return false;
}

// A key from the keyboard; `may_wait`: headless key_read, which waits.
int keyboard_key(int* code, bool may_wait, bool skip_mouse) {
  input_pump();
  if (take_key(code, skip_mouse)) return 1;
  if (headless() && may_wait) {
    for (;;) {
      if (input_ended) {
        decoder.finish();
        take_tokens();
        if (take_key(code, true)) return 1;
        input_exhausted();
      }
      if (!read_stdin(true)) input_ended = true;
      take_tokens();
      if (take_key(code, true)) return 1;
    }
  }
  if (tokens.empty() && input_ended && input_polled() && may_wait && !decoder.incomplete()) {
    input_exhausted();
  }
  screen_flush();
  return 0;
}

// key_read's macro part: the macro's key, the terminal flushed now and
// then (a macro always has keys waiting, so the keyboard is never idle).
int macro_key(int* code) {
  static int64_t last_flush_ms = 0;
  int64_t now = monotonic_ms();
  if (now - last_flush_ms >= kMacroFlushMs) {
    screen_flush();
    last_flush_ms = now;
  }
  return input_hooks().macro_next_key ? input_hooks().macro_next_key(code) : 0;
}

// ---- the key translation ----

int area_flags_now() {
  const InputHooks& h = input_hooks();
  return h.area_flags ? h.area_flags() : 1;
}

bool report_current() { return (area_flags_now() & 1) != 0; }
bool paste_current() { return (area_flags_now() & 2) != 0; }

void get_area_cursor(int* x, int* y) {
  *x = 0;
  *y = 0;
  if (input_hooks().area_cursor) input_hooks().area_cursor(x, y);
}

void set_area_cursor(int x, int y) {
  if (input_hooks().area_set_cursor) input_hooks().area_set_cursor(x, y);
}

void view_of_area(int* fx, int* fy, int* lx, int* ly) {
  *fx = 0;
  *fy = 0;
  *lx = 71;
  *ly = 22;
  if (input_hooks().area_view) input_hooks().area_view(fx, fy, lx, ly);
}

void limits_of_area(int* lx, int* ly) {
  *lx = 0;
  *ly = 0;
  if (input_hooks().area_limits) input_hooks().area_limits(lx, ly);
}

void target_of_area(AreaTarget which, int* x, int* y) {
  if (input_hooks().area_target) input_hooks().area_target(which, x, y);
}

// Moves the area cursor to (x, y) and the screen cursor with it.
void jump(int x, int y) {
  set_area_cursor(x, y);
  int c, r;
  move_to_area_cursor(&c, &r);
}

void call(void (*fn)()) {
  if (fn) fn();
}

// An arrow: the area cursor and the screen cursor one step. While the
// screen cursor is inside the area's view, a step past a scroll margin
// towards a part of the area out of view makes the view follow
// (area_make_visible), and the screen cursor goes to the area cursor's new
// cell; otherwise the screen cursor moves alone (onto the ruler or the menu
// at the view's edges) and read_event sets the area cursor from it.
void arrow(int dx, int dy) {
  int x, y;
  get_area_cursor(&x, &y);
  int column, row;
  cursor_get(&column, &row, nullptr);
  int ax, ay;
  screen_to_area(column, row, &ax, &ay);
  int fx, fy, lx, ly;
  view_of_area(&fx, &fy, &lx, &ly);
  const bool inside = ax >= fx && ax <= lx && ay >= fy && ay <= ly;
  if (inside && ax + dx >= 0 && ay + dy >= 0) {
    set_area_cursor(ax + dx, ay + dy);
    if (input_hooks().area_make_visible && input_hooks().area_make_visible(ax + dx, ay + dy) != 0) {
      area_to_screen(ax + dx, ay + dy, &column, &row);
      cursor_set(column, row);
      return;
    }
  } else {
    set_area_cursor(x + dx, y + dy);
  }
  cursor_move(dx, dy);
}

// The cursor-key moves of the table, shared by the plain keys, their Shift
// forms and the keypad digits. Answers false for a key that is no move.
bool cursor_move_key(int key) {
  int x, y;
  get_area_cursor(&x, &y);
  int page = report_current() ? 23 : 22;
  switch (key) {
    case kKeyUp:
      arrow(0, -1);
      return true;
    case kKeyDown:
      arrow(0, 1);
      return true;
    case kKeyLeft:
      arrow(-1, 0);
      return true;
    case kKeyRight:
      arrow(1, 0);
      return true;
    case kKeyPgUp:
      jump(x, y - page < 0 ? 0 : y - page);
      return true;
    case kKeyPgDn: {
      int lx, ly;
      limits_of_area(&lx, &ly);
      int ny = y + page > ly ? ly : y + page;
      jump(x, ny < y ? y : ny);
      return true;
    }
    case kKeyHome:
      jump(0, 0);
      if (input_hooks().home_end_done) input_hooks().home_end_done("Home");
      return true;
    case kKeyEnd:
      target_of_area(AreaTarget::End, &x, &y);
      jump(x, y);
      if (input_hooks().home_end_done) input_hooks().home_end_done("End");
      return true;
    default:
      return false;
  }
}

// The plain cursor key a Shift form or a keypad digit stands for; 0 for
// none ("5" and the keys that are no cursor key).
int unshifted(int key) {
  if (key >= kKeyShiftHome && key <= kKeyShiftPgDn) return key - kKeyShiftOffset;
  switch (key) {
    case '7':
      return kKeyHome;
    case '8':
      return kKeyUp;
    case '9':
      return kKeyPgUp;
    case '4':
      return kKeyLeft;
    case '6':
      return kKeyRight;
    case '1':
      return kKeyEnd;
    case '2':
      return kKeyDown;
    case '3':
      return kKeyPgDn;
    default:
      return 0;
  }
}

// "+": the next key or mouse change decides a move by half the view.
void half_page(int* select, int* event) {
  int key = 0;
  for (;;) {
    int c, r, b;
    if (mouse_poll(&c, &r, &b)) {  // a mouse change ends the mode
      *select = b;
      *event = 1;
      return;
    }
    if (key_read(&key)) break;
    input_wait();
  }
  int fx, fy, lx, ly;
  view_of_area(&fx, &fy, &lx, &ly);
  int half_w = (lx - fx + 1) / 2;
  int half_h = (ly - fy + 1) / 2;
  int max_x, max_y;
  limits_of_area(&max_x, &max_y);
  int x, y;
  get_area_cursor(&x, &y);
  bool selects = (key >= kKeyShiftHome && key <= kKeyShiftPgDn) || (key >= '1' && key <= '9');
  int plain = unshifted(key) ? unshifted(key) : key;
  switch (plain) {
    case kKeyLeft:
      x = x - half_w < 0 ? 0 : x - half_w;
      break;
    case kKeyRight:
      x = x + half_w > max_x ? (x > max_x ? x : max_x) : x + half_w;
      break;
    case kKeyUp:
      y = y - half_h < 0 ? 0 : y - half_h;
      break;
    case kKeyDown:
      y = y + half_h > max_y ? (y > max_y ? y : max_y) : y + half_h;
      break;
    default:
      return;  // any other key ends the mode without a move
  }
  if (selects) *select = 1;
  jump(x, y);
}

// Alt+digit as xterm sends it by default: the digit with its eighth bit
// set, which arrives as the typed character U+00B0-U+00B9. Answers F10
// (U+00B0) or F1-F9 (U+00B1-U+00B9), else the key unchanged.
int alt_digit(int key) {
  const int code = key_char(key);
  if (code < 0x80) return key;
  const char32_t ch = char_table().char_of(static_cast<uint8_t>(code));
  if (ch < 0xB0 || ch > 0xB9) return key;
  return ch == 0xB0 ? kKeyF10 : kKeyF1 + static_cast<int>(ch - 0xB1);
}

// The key translation. A key first releases a previous select (select 0,
// an event). Then, in this order:
//   Enter, Paste Area current, column line current   select 1, pending
//   text entry: Backspace, a character, Enter, Ins, Del   typed_char
//                    (8 / the key / 13 / 1 / 2)
//   Alt+digit as a character (U+00B0-U+00B9)   F10, F1-F9 (alt_digit)
//   Esc, F1-F10      pending; the item carrying the key is pressed; no event
//   Ins, Del         nothing, no event
//   Up/Down/Left/Right   area cursor and screen cursor one step; the view
//                    follows a step past a margin (arrow)
//   PgUp/PgDn        23 lines (Report Area) or 22 rows (Paste Area)
//   Home / End       (0, 0) / the End target; journal word "Home" / "End"
//   Enter            select 1, pending (the select key)
//   Ctrl+Left / Ctrl+PgUp       column 0 / line 0
//   Ctrl+Right / Ctrl+PgDn      the area's targets
//   Tab / Shift+Tab  the next / previous column start (middle line of the
//                    view while the column line is current)
//   "+"              half-page mode (half_page)
//   Ctrl+G Q R S X   goto, macro resume, record, shell, execute
//   Ctrl+W           blank screen, full repaint, redraw every window
//   Shift+cursor keys, "1"-"9"   select 1, then the plain key's move
//   anything else    the event alone
// Jumps end with move_to_area_cursor; single steps move the screen cursor,
// and read_event sets the area cursor from it afterwards.
void translate(int code, int* select, int* event) {
  const InputHooks& h = input_hooks();
  if (!*event && *select != 0) {  // a key releases a previous select
    *select = 0;
    *event = 1;
  }
  if (code == kKeyEnter && paste_current() && h.column_line_current && h.column_line_current()) {
    *select = 1;
    select_pending = 1;
    *event = 1;
    return;
  }
  if (h.text_entry && h.text_entry()) {
    if (code == kKeyBackspace || key_char(code) >= 0 || code == kKeyEnter) {
      typed_char = code;
      *event = 1;
      return;
    }
    if (code == kKeyIns || code == kKeyDel) {
      typed_char = code == kKeyIns ? 1 : 2;
      *event = 1;
      return;
    }
  }
  code = alt_digit(code);
  if (code == kKeyEsc || (code >= kKeyF1 && code <= kKeyF10)) {
    select_pending = 1;
    if (h.item_for_key) h.item_for_key(code);
    return;
  }
  if (code == kKeyIns || code == kKeyDel) return;
  *event = 1;
  if (cursor_move_key(code)) return;
  int x, y;
  switch (code) {
    case kKeyEnter:
      *select = 1;
      select_pending = 1;
      return;
    case kKeyCtrlLeft:
      get_area_cursor(&x, &y);
      jump(0, y);
      return;
    case kKeyCtrlPgUp:
      get_area_cursor(&x, &y);
      jump(x, 0);
      return;
    case kKeyCtrlRight:
    case kKeyCtrlPgDn:
      get_area_cursor(&x, &y);
      target_of_area(code == kKeyCtrlRight ? AreaTarget::CtrlRight : AreaTarget::CtrlPgDn, &x, &y);
      jump(x, y);
      return;
    case kKeyTab:
    case kKeyShiftTab: {
      get_area_cursor(&x, &y);
      target_of_area(code == kKeyTab ? AreaTarget::Tab : AreaTarget::BackTab, &x, &y);
      if (h.column_line_current && h.column_line_current()) {
        int fx, fy, lx, ly;
        view_of_area(&fx, &fy, &lx, &ly);
        y = fy + (ly - fy) / 2;
      }
      jump(x, y);
      return;
    }
    case '+':
      half_page(select, event);
      return;
    case kKeyCtrlG:
      call(h.goto_prompt);
      return;
    case kKeyCtrlQ:
      call(h.macro_resume);
      return;
    case kKeyCtrlR:
      call(h.macro_record);
      return;
    case kKeyCtrlS:
      call(h.dos_shell);
      return;
    case kKeyCtrlX:
      call(h.macro_execute);
      return;
    case kKeyCtrlW:
      screen_fill(0, 0, kScreenColumns - 1, kScreenRows - 1, ' ', 7);
      screen_invalidate();
      call(h.redraw_windows);
      return;
    default:
      break;
  }
  int plain = unshifted(code);
  if (plain) {
    *select = 1;
    cursor_move_key(plain);
  }
  // Any other key (keypad "5" among them): the event alone.
}

}  // namespace

InputHooks& input_hooks() { return hooks_storage; }

// ---- term_internal.hpp: the input side ----

void input_pump() {
  if (input_polled() && !input_ended) {
    if (!read_stdin(false)) input_ended = true;
  }
  if (input_ended) decoder.finish();
  take_tokens();
}

bool input_take_mouse(InputToken* out) {
  if (tokens.empty() || tokens.front().kind != InputToken::Kind::Mouse) return false;
  *out = tokens.front();
  tokens.pop_front();
  return true;
}

// ---- keyboard.hpp ----

void keyboard_init() {
  static bool first = true;
  KeyDecoder::Options o;
  o.timed = !headless();
  o.shift_keys = output_method != 2;
  decoder.set_options(o);
  if (first || term_capturing()) {
    decoder.reset();
    tokens.clear();
    event_buttons = 0;
  } else if (!headless() && !decoder.finished()) {
    // After a child process: keys already read stay queued; only half a
    // sequence from before it is dropped. Headless input loses nothing, so
    // a script of keys goes on after a shell.
    decoder.reset();
  }
  first = false;
  if (!headless()) term_raw(true);
}

void keyboard_restore() {
  term_mouse(false);
  term_raw(false);
}

int key_read(int* code) {
  if (macro_on()) return macro_key(code);
  return keyboard_key(code, true, true);
}

int key_typeahead(int* code) {
  if (macro_on()) return input_hooks().macro_next_key ? input_hooks().macro_next_key(code) : 0;
  if (headless()) return 0;
  return keyboard_key(code, false, true);
}

void input_drain() {
  if (headless()) return;
  input_pump();
  for (const InputToken& t : tokens) {
    if (t.kind == InputToken::Kind::Mouse) mouse_absorb(t);
  }
  tokens.clear();
  mouse_settle();
}

void input_wait() {
  if (headless()) return;
  screen_flush();
  if (!input_polled()) return;
  int64_t left = decoder.wait_ms(monotonic_ms());
  int timeout = left >= 0 && left < kWaitMs ? static_cast<int>(left) + 1 : kWaitMs;
  if (!tokens.empty() || input_ended) return;
  struct pollfd p {};
  p.fd = STDIN_FILENO;
  p.events = POLLIN;
  poll(&p, 1, timeout);
}

int read_event(int* column, int* row, int* select) {
  int event = 0;
  int held = 0;
  cursor_get(nullptr, nullptr, &held);
  if (select_pending || (event_buttons != 0 && held == 0)) {
    *select = 0;
    event = 1;
    select_pending = 0;
  }
  event_buttons = held;
  int mc, mr, mb;
  if (mouse_poll(&mc, &mr, &mb)) {
    *column = mc;
    *row = mr;
    *select = mb;
    event = 1;
    select_pending = 0;
    event_buttons = mb;
  }
  typed_char = 0;
  // The key, unless a mouse report came before it: input keeps its order.
  int code;
  if (macro_on() ? macro_key(&code) : keyboard_key(&code, true, false)) {
    translate(code, select, &event);
  }
  if (*select == 1) typed_char = 13;
  cursor_get(column, row, nullptr);
  int x, y;
  screen_to_area(*column, *row, &x, &y);
  set_area_cursor(x, y);
  if (!event && !macro_on()) input_wait();
  return event;
}

void move_to_area_cursor(int* column, int* row) {
  int x, y;
  get_area_cursor(&x, &y);
  if (input_hooks().area_make_visible) input_hooks().area_make_visible(x, y);
  area_to_screen(x, y, column, row);
  cursor_set(*column, *row);
}

void input_inject(const char* bytes, int length) {
  decoder.feed(bytes, length, monotonic_ms());
  take_tokens();
}
