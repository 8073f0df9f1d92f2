// The cursor and the mouse.
//
// State kept between calls:
//  1. (pos_column, pos_row) lies inside the confinement rectangle, which
//     lies inside the screen.
//  2. hide_count <= 0; the cursor is really hidden exactly when it is < 0.
//  3. ptr_* and buttons_down are the pointer as the reports read so far
//     give it; last_* the state mouse_poll last reported (or a drain
//     settled, or a confinement took as seen). A difference is a change
//     still to be reported.
//  4. deferred holds, oldest first, the reports a key reader passed over
//     that could not go into ptr_* without hiding a button change still
//     to be reported (the release of a click whose press is unreported).

#include "screen/mouse.hpp"

#include <deque>
#include <utility>

#include "core/settings.hpp"
#include "screen/input_hooks.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "screen/term_internal.hpp"

int mouse_present = 0;

namespace {

bool mouse_decided = false;

int pos_column = 0;
int pos_row = 0;
int confine_left = 0, confine_top = 0, confine_right = kScreenColumns - 1,
    confine_bottom = kScreenRows - 1;
int hide_count = 0;

// The pointer as the reports read so far give it, and the state the last
// mouse_poll reported.
int ptr_column = -1, ptr_row = -1;
int buttons_down = 0;
int last_column = -1, last_row = -1, last_buttons = 0;
std::deque<InputToken> deferred;
// Beyond this many deferred reports the oldest is merged after all.
constexpr size_t kMaxDeferred = 64;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool dos_console() { return output_method == 2 && term_active(); }

void really_show() {
  if (dos_console()) ansi_goto(pos_column, pos_row);
}

void area_origin(int* column, int* row) {
  const InputHooks& h = input_hooks();
  int flags = h.area_flags ? h.area_flags() : 1;
  if (flags & 1) {
    *column = 8;
    *row = 2;
  } else {
    *column = 12;
    *row = 3;
  }
}

void view_first(int* x, int* y) {
  int lx = 0, ly = 0;
  *x = 0;
  *y = 0;
  if (input_hooks().area_view) input_hooks().area_view(x, y, &lx, &ly);
}

// The pointer's cell clamped into the confinement rectangle.
int ptr_clamped_column() { return clamp(ptr_column, confine_left, confine_right); }
int ptr_clamped_row() { return clamp(ptr_row, confine_top, confine_bottom); }

// True when the pointer's state differs from the one last reported.
bool pointer_changed() {
  if (ptr_column < 0) return false;
  return ptr_clamped_column() != last_column || ptr_clamped_row() != last_row ||
         buttons_down != last_buttons;
}

// The button bits after `t`.
int buttons_after(const InputToken& t) {
  int bit = t.button == 0 ? 1 : t.button == 2 ? 2 : 0;
  int buttons = buttons_down;
  if (t.press) buttons |= bit;
  // The X10 form does not say which button went up.
  if (t.release) buttons = t.button == 3 ? 0 : buttons & ~bit;
  return buttons;
}

void apply(const InputToken& t) {
  if (t.wheel) return;
  buttons_down = buttons_after(t);
  ptr_column = t.column;
  ptr_row = t.row;
}

// A turn of the wheel over the current area's view scrolls it three lines
// (button 0 up, 1 down); elsewhere (menus, help, the message line) it does
// nothing.
void wheel(const InputToken& t) {
  const InputHooks& h = input_hooks();
  if (!h.area_wheel || !h.area_view || t.button > 1) return;
  const int flags = h.area_flags ? h.area_flags() : 1;
  if ((flags & 3) == 0 || (flags & 4) != 0) return;  // no area shown, or help over it
  int x, y, first_x, first_y, last_x, last_y;
  screen_to_area(t.column, t.row, &x, &y);
  h.area_view(&first_x, &first_y, &last_x, &last_y);
  if (x < first_x || x > last_x || y < first_y || y > last_y) return;
  h.area_wheel(t.button == 0 ? -3 : 3);
}

// Merges the deferred reports until one makes a change to report.
void apply_deferred() {
  while (!deferred.empty() && !pointer_changed()) {
    apply(deferred.front());
    deferred.pop_front();
  }
}

// The pointer's state becomes the reported one, and the cursor's place.
void take_as_reported() {
  last_column = ptr_clamped_column();
  last_row = ptr_clamped_row();
  last_buttons = buttons_down;
  pos_column = last_column;
  pos_row = last_row;
  if (dos_console()) ansi_goto(pos_column, pos_row);
}

}  // namespace

void mouse_init() {
  if (!mouse_decided) {
    mouse_decided = true;
    mouse_present = !no_mouse && term_interactive() ? 1 : 0;
  }
  if (mouse_present) term_mouse(true);
  cursor_show();
  cursor_set(pos_column, pos_row);
}

int mouse_poll(int* column, int* row, int* buttons) {
  if (!mouse_present) return 0;
  input_pump();
  // One report at a time, so that a press and a release read together are
  // two changes, not none.
  apply_deferred();
  InputToken t;
  while (!pointer_changed()) {
    if (!input_take_mouse(&t)) return 0;
    if (t.wheel) wheel(t);
    apply(t);
  }
  take_as_reported();
  *column = last_column;
  *row = last_row;
  *buttons = last_buttons;
  return 1;
}

void mouse_absorb(const InputToken& t) {
  if (t.wheel) return;
  const bool hides_change = buttons_down != last_buttons && buttons_after(t) != buttons_down;
  if (!hides_change && deferred.empty()) {
    apply(t);
    return;
  }
  if (deferred.size() == kMaxDeferred) {
    apply(deferred.front());
    deferred.pop_front();
  }
  deferred.push_back(t);
}

void mouse_settle() {
  for (const InputToken& t : deferred) apply(t);
  deferred.clear();
  if (pointer_changed()) take_as_reported();
}

void cursor_set(int column, int row) {
  pos_column = clamp(column, confine_left, confine_right);
  pos_row = clamp(row, confine_top, confine_bottom);
  if (dos_console()) ansi_goto(pos_column, pos_row);
  cursor_hide();
  cursor_show();
}

void cursor_move(int delta_column, int delta_row) {
  cursor_set(pos_column + delta_column, pos_row + delta_row);
}

void cursor_get(int* column, int* row, int* buttons) {
  if (column) *column = pos_column;
  if (row) *row = pos_row;
  if (buttons) *buttons = mouse_present ? last_buttons : 0;
}

void cursor_confine(int column1, int row1, int column2, int row2) {
  if (column1 > column2) std::swap(column1, column2);
  if (row1 > row2) std::swap(row1, row2);
  // The real pointer cannot be moved into the new rectangle, so its place
  // clamped there is no change of its own; only a later report is. (Else
  // the cursor would jump to a resting pointer after every prompt.) A
  // change not yet reported stays one.
  const bool pending = pointer_changed() || !deferred.empty();
  confine_left = clamp(column1, 0, kScreenColumns - 1);
  confine_right = clamp(column2, 0, kScreenColumns - 1);
  confine_top = clamp(row1, 0, kScreenRows - 1);
  confine_bottom = clamp(row2, 0, kScreenRows - 1);
  if (!pending && ptr_column >= 0) {
    last_column = ptr_clamped_column();
    last_row = ptr_clamped_row();
  }
  cursor_set(pos_column, pos_row);
}

void cursor_hide() {
  if (--hide_count < -1000) hide_count = -1000;
}

void cursor_show() {
  if (hide_count < 0 && ++hide_count == 0) really_show();
}

bool cursor_hidden() { return hide_count < 0; }

void cursor_park() {
  cursor_hide();
  cursor_confine(0, 0, kScreenColumns - 1, kScreenRows - 1);
  cursor_set(0, kScreenRows - 1);
}

void area_to_screen(int column, int line, int* screen_column, int* screen_row) {
  int ox, oy, fx, fy;
  area_origin(&ox, &oy);
  view_first(&fx, &fy);
  *screen_column = column - fx + ox;
  *screen_row = line - fy + oy;
}

void screen_to_area(int screen_column, int screen_row, int* column, int* line) {
  int ox, oy, fx, fy;
  area_origin(&ox, &oy);
  view_first(&fx, &fy);
  *column = screen_column - ox + fx;
  *line = screen_row - oy + fy;
}

void cursor_reset_for_test() {
  mouse_decided = false;
  mouse_present = 0;
  pos_column = pos_row = 0;
  confine_left = confine_top = 0;
  confine_right = kScreenColumns - 1;
  confine_bottom = kScreenRows - 1;
  hide_count = 0;
  ptr_column = ptr_row = -1;
  last_column = last_row = -1;
  last_buttons = buttons_down = 0;
  deferred.clear();
}
