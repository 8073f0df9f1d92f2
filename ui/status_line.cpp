/*
 * Keeps the text and numbers behind the small displays and draws them. status_update picks the
 * status text by the state of the areas and rewrites one static buffer in place; position_show and
 * the map ask the current area link for its cursor, size and visible part. The map works in two
 * steps: the shades in cells are set first, then draw_cells copies them to the screen. The
 * position display remembers what it last drew, to skip needless writes.
 */
#include "ui/status_line.hpp"

#include <algorithm>
#include <string>

#include "screen/mouse.hpp"
#include "screen/screen.hpp"
#include "support/format.hpp"
#include "ui/area_link.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/ui_internal.hpp"
#include "ui/window.hpp"

namespace {

// ---- status text ----
constexpr int kStatusSize = 73;
// Area items hold this address as their help text (window.cpp), so a change here is what they show
// next. They read it as a C string and need the closing NUL.
char status[kStatusSize] = "Press the Hlp-F10 key for Help";
int status_length = 30;

void set_status(std::string_view text) {
  status_length = static_cast<int>(std::min<size_t>(text.size(), kStatusSize - 1));
  std::copy_n(text.data(), status_length, status);
  status[status_length] = '\0';
}

// ---- position display ----
int shown_column = -1;
int shown_line = -1;
// True while both number fields are blank, so that blanking is done once and the next drawing is
// not skipped as unchanged.
bool numbers_blank = false;

constexpr int kColumnField = 64;
constexpr int kLineField = 74;

// ---- map ----
constexpr int kMapRows = 6;
constexpr int kMapColumns = 7;
// Shade of each map cell: 0 outside the view, 1 light, 2 dark while the map is pointed at.
int16_t cells[kMapRows][kMapColumns];
struct MapCell {
  int x = 0;
  int y = 0;
  bool exists = false;
};
MapCell corner_top_left;
MapCell corner_bottom_right;

Window* map_window() { return window_get(WindowId::Map); }
// The window's last column and last row hold the frame and the label, not cells: columns 0-7 give
// a width of 7, rows 18-24 a height of 6.
int map_width() { return map_window()->right - map_window()->left; }
int map_height() { return map_window()->bottom - map_window()->top; }

void area_size(int* width, int* height) {
  *width = 0;
  *height = 0;
  if (const AreaLink* link = area_current_link()) link->size(width, height);
}

// Scales an area position to a map cell. With 7 map columns and an area 200 wide, x = 150 gives 7
// * 150 / 200 = 5, and x = 200 counts as 199 and gives 6. An empty area gives a cell with exists
// false.
MapCell map_cell_of(int x, int y, int width, int height) {
  MapCell c;
  if (width <= 0 || height <= 0) return c;
  const int mw = map_width();
  const int mh = map_height();
  c.x = std::clamp(mw * std::min(x, width - 1) / width, 0, mw - 1);
  c.y = std::clamp(std::min(y, height - 1) * mh / height, 0, mh - 1);
  c.exists = mw > 0 && mh > 0;
  return c;
}

void draw_cells() {
  Window* w = map_window();
  const uint8_t a = attr_table[w->colour];
  const int mw = map_width();
  const int mh = std::min(map_height(), kMapRows);
  cursor_hide();
  for (int y = 0; y < mh; ++y) {
    for (int x = 0; x < mw && x < kMapColumns; ++x) {
      const int v = cells[y][x];
      const char ch = v == 0 ? ' ' : v == 1 ? '\xB1' : '\xB2';
      screen_write(std::string_view(&ch, 1), w->left + x, w->top + y, v == 2 ? attr_bright(a) : a);
    }
  }
  cursor_show();
}

// Sets every cell of the view from one value to another.
bool recolour_view(int from, int to) {
  bool changed = false;
  for (auto& row : cells) {
    for (int16_t& v : row) {
      if (v == from) {
        v = static_cast<int16_t>(to);
        changed = true;
      }
    }
  }
  return changed;
}

// The map's hover hook: the first event aimed at another item puts the
// view's cells back to the light shade.
int map_leave_hook(void* /*context*/, int /*select*/, Window* /*window*/, WindowItem* item) {
  // A null item, from an event on no item, also counts as leaving. The hook can remove itself
  // below because hooks_call walks a copy.
  if (item == window_item(WindowId::Map)) return 0;
  recolour_view(2, 1);
  draw_cells();
  message_clear();
  hook_remove(map_leave_hook);
  return 0;
}

}  // namespace

namespace ui_internal {
const char* status_buffer() { return status; }
void status_reset() {
  set_status("Press the Hlp-F10 key for Help");
  shown_column = -1;
  shown_line = -1;
  numbers_blank = false;
  for (auto& row : cells) std::fill(std::begin(row), std::end(row), int16_t{0});
  corner_top_left = MapCell{};
  corner_bottom_right = MapCell{};
}
}  // namespace ui_internal

std::string_view status_text() { return std::string_view(status, status_length); }

void status_update() {
  char buf[kStatusSize];
  if ((area_flags() & kAreaHelp) != 0) {
    set_status("To exit from Help, press Esc");
    return;
  }
  if ((area_flags() & kAreaPicker) != 0) {
    set_status("To select a file, move the cursor and press Enter");
    return;
  }
  if ((area_flags() & kAreaPaste) != 0) {
    // With the current bit dropped, the item's next event counts as an arrival again and the
    // default area handler shows the new text.
    window_item(WindowId::PasteArea)->state &= ~kItemCurrent;
    const AreaLink* paste = area_link(AreaKind::Paste);
    const int n = paste != nullptr ? paste->status_text(buf, kStatusSize - 1) : 0;
    set_status(std::string_view(buf, std::max(n, 0)));
    return;
  }
  const AreaLink* report = area_link(AreaKind::Report);
  const int n = report != nullptr ? report->status_text(buf, kStatusSize - 1) : 0;
  if ((area_flags() & kAreaReport) != 0 && n > 0) {
    window_item(WindowId::ReportArea)->state &= ~kItemCurrent;
    set_status(std::string_view(buf, n));
    return;
  }
  set_status("Press the Hlp-F10 key for Help");
}

// Counts without a zero digit: 0 gives "A", 25 "Z", 26 "AA" (26 / 26 - 1 = 0, 26 % 26 = 0) and 701
// "ZZ". Writes no NUL; the answer is the length.
int column_name(int index, char out[2]) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  index = std::clamp(index, 0, 701);
  if (index / 26 != 0) {
    out[0] = kLetters[index / 26 - 1];
    out[1] = kLetters[index % 26];
    return 2;
  }
  out[0] = kLetters[index % 26];
  return 1;
}

void position_show(bool force) {
  const bool report = (area_flags() & kAreaReport) != 0;
  const AreaLink* link = area_current_link();
  int x = 0;
  int y = 0;
  if (link != nullptr) link->cursor(&x, &y);
  const int column_value = link != nullptr ? link->position_column() : report ? x + 1 : x;
  const int line_value = y + 1;
  bool unchanged = column_value == shown_column && line_value == shown_line;
  shown_column = column_value;
  shown_line = line_value;
  const bool current = report ? (window_item(WindowId::ReportArea)->state & kItemCurrent) != 0 ||
                                    (window_item(WindowId::TopLine)->state & kItemCurrent) != 0
                              : (window_item(WindowId::PasteArea)->state & kItemCurrent) != 0;
  const uint8_t attr = attr_table[13];
  if (current) {
    if (numbers_blank) unchanged = false;
  } else {
    // Without a current item an unforced call draws no numbers and blanks the fields at most once;
    // a forced one still draws them.
    unchanged = true;
    if (!numbers_blank && !force) {
      screen_fill(kColumnField, 0, kColumnField + 4, 0, ' ', attr);
      screen_fill(kLineField, 0, kLineField + 5, 0, ' ', attr);
      numbers_blank = true;
    }
  }
  if (unchanged && !force) return;
  char buf[8];
  int n = 0;
  if (report) {
    n = fmt_print(buf, 5, "%- ni", 5, column_value);
  } else {
    n = column_name(column_value, buf);
    // Padding to 5 cells wipes what a longer name left behind, as when "AA" becomes "Z".
    std::fill(buf + n, buf + 5, ' ');
    n = 5;
  }
  screen_write(std::string_view(buf, n), kColumnField, 0, attr);
  n = fmt_print(buf, 6, "%- ni", 6, line_value);
  screen_write(std::string_view(buf, n), kLineField, 0, attr);
  numbers_blank = false;
}

void trail_draw() {
  cursor_hide();
  for (int k = 0; k < menu_count(); ++k) {
    const MenuEntry e = menu_entry(k);
    const std::string_view help = e.item->help != nullptr ? e.item->help : "";
    // The name is the help text up to its colon; without a colon the limit of 7 cuts it to the
    // cell. A name of 4 letters gets a left margin of 1 and two blanks on the right.
    const std::string_view name = help.substr(0, std::min<size_t>(help.find(':'), 7));
    char cell[7] = {' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const size_t margin = (7 - name.size()) / 2;
    std::copy(name.begin(), name.end(), cell + margin);
    const uint8_t a = attr_table[e.window->colour];
    screen_write(std::string_view(cell, 7), 0, 2 + k, attr_reverse(a));
    screen_write("\xDD", 7, 2 + k, a);
  }
  cursor_show();
}

void map_draw(Window* window) {
  const uint8_t a = attr_table[window->colour];
  cursor_hide();
  screen_write("       \x1E", window->left, window->top, a);
  for (int row = window->top + 1; row <= window->bottom - 2; ++row) {
    screen_write("       \xB3", window->left, row, a);
  }
  screen_write("       \x1F", window->left, window->bottom - 1, a);
  screen_write("\x11-map-\x10 ", window->left, window->bottom, a);
  map_update();
  cursor_show();
}

void map_update() {
  int width = 0;
  int height = 0;
  area_size(&width, &height);
  // The new view takes over the shade of the old one, so a view darkened by the pointer stays dark
  // when it moves. The first view is light.
  const int16_t fill = corner_top_left.exists ? cells[corner_top_left.y][corner_top_left.x] : 1;
  AreaView view{0, 0, 0, 0};
  if (const AreaLink* link = area_current_link()) view = link->visible_part();
  const MapCell tl = map_cell_of(view.left, view.top, width, height);
  const MapCell br = map_cell_of(view.right, view.bottom, width, height);
  if (tl.exists && br.exists) {
    for (auto& row : cells) std::fill(std::begin(row), std::end(row), int16_t{0});
    for (int y = tl.y; y <= br.y; ++y) {
      for (int x = tl.x; x <= br.x; ++x) cells[y][x] = fill == 0 ? 1 : fill;
    }
    corner_top_left = tl;
    corner_bottom_right = br;
  }
  draw_cells();
}

void map_handler(int select, Window* window, WindowItem* item) {
  // A fresh press jumps; holding the button does not jump again. With column 3 and an area 200
  // wide, x = 3 * 200 / 7 = 85.
  if (select == 1 && item->last_select != 1) {
    int column = 0;
    int row = 0;
    cursor_get(&column, &row, nullptr);
    int width = 0;
    int height = 0;
    area_size(&width, &height);
    const int mw = std::max(map_width(), 1);
    const int mh = std::max(map_height(), 1);
    const int cx = std::clamp(column - window->left, 0, mw - 1);
    const int cy = std::clamp(row - window->top, 0, mh - 1);
    int x = cx * width / mw;
    int y = cy * height / mh;
    if (column == window->left) x = 0;
    // The frame column and the label row stand for the very end of the area. The last cell column
    // alone would reach 6 * 200 / 7 = 171 of 200.
    if (column == window->right) x = width;
    if (row == window->top) y = 0;
    if (row == window->bottom) y = height;
    if (AreaLink* link = area_current_link()) link->scroll_to(x, y);
    cursor_set(column, row);
    return;
  }
  // True while the cells are still light, so the hook and the message are set once per visit to
  // the map.
  if (recolour_view(1, 2)) {
    draw_cells();
    hook_add(map_leave_hook);
    message_show(item->help);
  }
}
