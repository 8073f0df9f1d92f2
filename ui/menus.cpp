/*
 * Builds the function-key menus from an installed table, runs their keys and tracks which menu is
 * open. menus_reset turns table rows into linked window items; menu_key_handler then either makes
 * a key current or passes it to menu_key_act, which looks its row up again and acts by its kind.
 * Opening a submenu pushes it on a small stack and shifts it and the map down a row, and menu_pop
 * takes both back. Keys, stack and table pointer are shared by the whole file, so menus_install
 * has to come before menus_reset.
 */
#include "ui/menus.hpp"

#include <time.h>

#include <cassert>
#include <cstring>

#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "ui/journal.hpp"
#include "ui/message_line.hpp"
#include "ui/status_line.hpp"
#include "ui/ui_internal.hpp"

namespace {

constexpr int kKeys = kMenuKeys;

// Key rectangles (left, top, right, bottom) at the top menu level.
constexpr int16_t kKeyRects[kKeys][4] = {
    {0, 3, 3, 5},  {4, 3, 7, 5},   {0, 6, 3, 8},   {4, 6, 7, 8},   {0, 9, 3, 11},
    {4, 9, 7, 11}, {0, 12, 3, 14}, {4, 12, 7, 14}, {0, 15, 3, 17}, {4, 15, 7, 17},
};

// The installed table.
const MenuTable* table = nullptr;

// Reads the installed table on each call, so a row's action can change while the built key stays
// as it is.
const KeyRow& row_of(int menu, int key) { return (*table)[menu][key]; }

// The first index doubles as the menu's WindowId. Each menu's keys lie side by side in memory,
// which locate_item and menu_pick_key need for their pointer arithmetic; the next links follow the
// same order.
WindowItem keys[kMenuCount][kKeys];

// Labels of the Help menu's links, built by help_menu_set_key.
char help_labels[kKeys][8];

// The main menus' pseudo-items, whose help texts name the trail's first row.
WindowItem report_pseudo;
WindowItem paste_pseudo;

constexpr int kMenuStackSlots = 4;
MenuEntry stack[kMenuStackSlots];
// Entries 0 to stack_count - 1 are live. The count never drops below 1, so menu_top can index
// without a test.
int stack_count = 1;

// Finds a key's menu and index by its id. Answers false for other ids.
bool locate(ItemId id, int* menu, int* key) {
  window_list();  // the keys are built
  for (int m = 0; m < kMenuCount; ++m) {
    for (int k = 0; k < kKeys; ++k) {
      if (keys[m][k].id == static_cast<int16_t>(id)) {
        *menu = m;
        *key = k;
        return true;
      }
    }
  }
  return false;
}

// Works from the item's address instead of its id: the row whose range holds the pointer gives the
// menu, and the offset gives the key. For &keys[2][4] that is menu 2, key 4.
bool locate_item(const WindowItem* item, int* menu, int* key) {
  for (int m = 0; m < kMenuCount; ++m) {
    if (item >= &keys[m][0] && item < &keys[m][kKeys]) {
      *menu = m;
      *key = static_cast<int>(item - &keys[m][0]);
      return true;
    }
  }
  return false;
}

// Pressed, then normal: the answer of a key with nothing behind it. On a
// terminal the pressed state stays up long enough to be seen.
void flash(Window* window, WindowItem* item) {
  item_set_state(window, item, kItemPressed);
  // The flush puts the pressed look on the terminal before the 120 ms sleep. Headless runs skip
  // both and lose no time.
  if (!headless()) {
    screen_flush();
    timespec pause{0, 120 * 1000000L};
    nanosleep(&pause, nullptr);
  }
  item_set_state(window, item, kItemNormal);
}

// The leave routine of every submenu (Esc): back to the menu below.
void submenu_leave(void*) {
  // The pop comes first: it makes the parent the top menu and moves the map up, and the two draws
  // below depend on both.
  menu_pop();
  escape_remove(submenu_leave);
  menu_draw(menu_top());
  map_draw(window_get(WindowId::Map));
}

void open_submenu(Window* window, WindowItem* item, const KeyRow& row) {
  item_set_state(window, item, kItemPressed);
  journal_write(row.word);
  submenu_enter(window_get(row.submenu), item, submenu_leave);
  item_set_state(window, item, kItemNormal);
}

void menu_key_act(Window* window, WindowItem* item) {
  int menu = 0;
  int key = 0;
  const bool found = locate_item(item, &menu, &key);
  assert(found);
  (void)found;
  const KeyRow& row = row_of(menu, key);
  // Help and the directory picker both show their text in the Report Area:
  // the Input menu's help waits until the picker is undone.
  if (row.id == ItemId::InputHlp && (area_flags() & kAreaPicker) != 0) {
    message_alert("Press [Esc] to undo directory first");
    return;
  }
  // The order of these tests matters. Submenu rows may leave run null, so they are taken before
  // the null test, which would only flash them. The null test in turn guards both calls of run.
  // Raw keys skip the pressed and normal states because their action sets its own; the remaining
  // kinds are bracketed by them.
  if (row.kind == KeyKind::Submenu) {
    open_submenu(window, item, row);
  } else if (row.run == nullptr) {
    flash(window, item);
  } else if (row.kind == KeyKind::Raw) {
    row.run(window, item);
  } else {
    item_set_state(window, item, kItemPressed);
    row.run(window, item);
    item_set_state(window, item, kItemNormal);
  }
}

bool has_pick_keys(WindowId id) {
  return id == WindowId::ReportMenu || id == WindowId::PasteMenu || id == WindowId::CutMenu ||
         id == WindowId::FixMenu;
}

// Col, Row, Cel and All are F2, F4, F6 and F8 in every menu that has them.
constexpr int kPickKeys[4] = {1, 3, 5, 7};

// Copies the state fields only and draws nothing, so the caller has to draw the menu afterwards.
void copy_pick_states(WindowId from, WindowId to) {
  for (int k : kPickKeys) {
    keys[static_cast<int>(to)][k].state = keys[static_cast<int>(from)][k].state;
  }
}

// A menu's rows as at the top level (3-17).
void place_at_top_level(Window* menu) {
  // Only top and bottom are restored, since menu_push changes no columns. The list is walked in
  // step with kKeyRects, so a menu may hold at most ten items.
  menu->top = 3;
  menu->bottom = 17;
  int k = 0;
  for (WindowItem* it = menu->items; it != nullptr; it = it->next, ++k) {
    it->top = kKeyRects[k][1];
    it->bottom = kKeyRects[k][3];
  }
}

}  // namespace

// ---------------------------------------------------------------- tables

namespace ui_internal {

void menus_reset() {
  assert(table != nullptr && "menus_install first");
  for (int m = 0; m < kMenuCount; ++m) {
    for (int k = 0; k < kKeys; ++k) {
      const KeyRow& row = row_of(m, k);
      assert(row.key == kKeyF1 + k && "a menu's rows are F1 to F10 in order");
      WindowItem& it = keys[m][k];
      it = WindowItem{};
      it.id = static_cast<int16_t>(row.id);
      it.state = kItemNormal;
      it.handler = menu_key_handler;
      it.label = row.label;
      it.help = row.help;
      it.left = kKeyRects[k][0];
      it.top = kKeyRects[k][1];
      it.right = kKeyRects[k][2];
      it.bottom = kKeyRects[k][3];
      it.key = row.key;
      // Starting at 1 means a select of 1 does not count as fresh in menu_key_handler until
      // last_select has held another value.
      it.last_select = 1;
      // F10 ends the list with null, which is where the loops that draw and place a menu stop.
      it.next = k + 1 < kKeys ? &keys[m][k + 1] : nullptr;
    }
  }
  // F1 to F9 of the Help menu swap the table's label for a writable buffer, so help_menu_set_key
  // can change the text without touching the item's pointer. F10 keeps its table label. Eight
  // bytes are seven blanks and the closing zero.
  for (int k = 0; k + 1 < kKeys; ++k) {
    std::memcpy(help_labels[k], "       ", 8);
    keys[static_cast<int>(WindowId::HelpMenu)][k].label = help_labels[k];
  }
  report_pseudo = WindowItem{};
  report_pseudo.help = "Report:";
  paste_pseudo = WindowItem{};
  paste_pseudo.help = "Paste:";
}

WindowItem* menu_keys(WindowId id) {
  const int m = static_cast<int>(id);
  // Windows that are not function-key menus have ids from kMenuCount up and get null.
  return m < kMenuCount ? &keys[m][0] : nullptr;
}

void menu_stack_reset(WindowId main_menu) {
  restore_geometry();
  // Open submenus are dropped here without menu_pop, so the row shifts they got from menu_push are
  // undone for every menu at once.
  for (int m = 0; m < kMenuCount; ++m) place_at_top_level(window_get(static_cast<WindowId>(m)));
  stack[0].window = window_get(main_menu);
  stack[0].item = main_menu == WindowId::PasteMenu ? &paste_pseudo : &report_pseudo;
  stack_count = 1;
}

void menu_key_handler(int select, Window* window, WindowItem* item) {
  // A select of 1 runs the key only when the last one was not 1: with last_select 0 it acts, with
  // 1 it falls through to the second test. That test leaves a key alone when it is current
  // already.
  if (select == 1 && item->last_select != 1) {
    menu_key_act(window, item);
  } else if ((item->state & kItemCurrent) == 0) {
    item_make_current(window, item);
  }
}

}  // namespace ui_internal

WindowItem* menu_item(ItemId id) {
  int menu = 0;
  int key = 0;
  // Table keys are tried first; the switch covers the one-item windows, whose ids are in no menu.
  if (locate(id, &menu, &key)) return &keys[menu][key];
  switch (id) {
    case ItemId::TopLine:
      return window_item(WindowId::TopLine);
    case ItemId::Map:
      return window_item(WindowId::Map);
    case ItemId::EscBox:
      return window_item(WindowId::EscBox);
    case ItemId::ReportArea:
      return window_item(WindowId::ReportArea);
    case ItemId::PasteArea:
      return window_item(WindowId::PasteArea);
    default:
      return nullptr;
  }
}

Window* menu_window_of(ItemId id) {
  int menu = 0;
  int key = 0;
  // The menu's index is its WindowId, so the cast is enough to find the window.
  if (locate(id, &menu, &key)) return window_get(static_cast<WindowId>(menu));
  switch (id) {
    case ItemId::TopLine:
      return window_get(WindowId::TopLine);
    case ItemId::Map:
      return window_get(WindowId::Map);
    case ItemId::EscBox:
      return window_get(WindowId::EscBox);
    case ItemId::ReportArea:
      return window_get(WindowId::ReportArea);
    case ItemId::PasteArea:
      return window_get(WindowId::PasteArea);
    default:
      return nullptr;
  }
}

void menus_install(const MenuTable& rows) { table = &rows; }

void menu_draw(Window* window) {
  trail_draw();
  for (WindowItem* it = window->items; it != nullptr; it = it->next) item_draw(window, it);
}

// ---------------------------------------------------------------- menu stack

int menu_count() { return stack_count; }

MenuEntry menu_entry(int k) {
  assert(k >= 0 && k < stack_count);
  return stack[k];
}

Window* menu_top() {
  window_list();
  return stack[stack_count - 1].window;
}

Window* menu_push(Window* window, WindowItem* item) {
  assert(stack_count < kMenuStackSlots);
  // Done before the stack changes, while the parent is still the top menu.
  unhighlight_others(nullptr, 0, nullptr, nullptr);
  Window* top = menu_top();
  int column = 0;
  int row = 0;
  cursor_get(&column, &row, nullptr);
  // A cursor over the parent moves down along with the rows, so it stays on the key in the same
  // place. On row 3 of a top-level menu it goes to row 4, where the new F1 begins.
  if (column >= top->left && column <= top->right && row >= top->top && row <= top->bottom) {
    cursor_set(column, row + 1);
  }
  stack[stack_count++] = MenuEntry{window, item};
  top->visible = 0;
  window->visible = 1;
  window->top = static_cast<int16_t>(top->top + 1);
  window->bottom = static_cast<int16_t>(top->bottom + 1);
  // Both lists are walked in step, so each key takes its place from the parent's key with the same
  // number. Under a main menu, F1 goes from rows 3-5 to 4-6; one level deeper it lies on 5-7.
  for (WindowItem *it = window->items, *parent = top->items; it != nullptr && parent != nullptr;
       it = it->next, parent = parent->next) {
    it->top = static_cast<int16_t>(parent->top + 1);
    it->bottom = static_cast<int16_t>(parent->bottom + 1);
  }
  Window* map = window_get(WindowId::Map);
  // Only the top edge moves, so the map gets one row shorter with each level. menu_pop has to give
  // back exactly this one row.
  map->top += 1;
  map->items->top += 1;
  const WindowId id = window_id(window);
  if (id == WindowId::CutMenu || id == WindowId::FixMenu) copy_pick_states(WindowId::PasteMenu, id);
  return window;
}

Window* menu_pop() {
  if (stack_count <= 1) return nullptr;
  Window* window = stack[--stack_count].window;
  Window* top = stack[stack_count - 1].window;
  const WindowId id = window_id(window);
  // Carried back before the parent shows again, so picks changed inside Cut or Fix appear in the
  // Paste menu.
  if (id == WindowId::CutMenu || id == WindowId::FixMenu) copy_pick_states(id, WindowId::PasteMenu);
  window->visible = 0;
  place_at_top_level(window);
  Window* map = window_get(WindowId::Map);
  map->top -= 1;
  map->items->top -= 1;
  top->visible = 1;
  return top;
}

void submenu_enter(Window* menu, WindowItem* item, EscapeRoutine leave) {
  menu_push(menu, item);
  // The leave routine has to undo both pushes, the menu's and its own, as submenu_leave does.
  // Drawing waits until menu_push has set the new rows.
  escape_push(leave);
  menu_draw(menu);
  map_draw(window_get(WindowId::Map));
}

// ---------------------------------------------------------------- areas

void menus_show_area(AreaKind area) {
  window_list();
  const bool report = area == AreaKind::Report;
  screen_fill(0, 0, 79, 24, ' ', attr_table[window_get(WindowId::ReportArea)->colour]);
  for (int m = 0; m < kMenuCount; ++m) window_get(static_cast<WindowId>(m))->visible = 0;
  window_get(WindowId::ReportMenu)->visible = report ? 1 : 0;
  window_get(WindowId::PasteMenu)->visible = report ? 0 : 1;
  area_flags_set(report ? kAreaReport : kAreaPaste);
  // The main menu being left, not the one on the left side.
  const WindowId left_menu = report ? WindowId::PasteMenu : WindowId::ReportMenu;
  for (WindowItem* it = ui_internal::menu_keys(left_menu); it != nullptr; it = it->next) {
    if (it->state >= 2) {
      // The pressed key may belong to another window in the window layer's records, so it is reset
      // through pressed_window() before the plain store below.
      if (it == pressed_item()) item_set_state(pressed_window(), it, kItemNormal);
      it->state = kItemNormal;
    }
  }
  escape_clear();
  hooks_clear();
  // After the reset of the geometry: the top line's height.
  ui_internal::menu_stack_reset(report ? WindowId::ReportMenu : WindowId::PasteMenu);
  area_windows_show(area);
}

void area_windows_show(AreaKind area) {
  const bool report = area == AreaKind::Report;
  window_get(WindowId::ReportArea)->visible = report ? 1 : 0;
  window_get(WindowId::PasteArea)->visible = report ? 0 : 1;
  window_get(WindowId::TopLine)->visible = 1;
  // The top line covers the Paste Area's column ruler on row 2.
  Window* top_line = window_get(WindowId::TopLine);
  top_line->bottom = static_cast<int16_t>(report ? 1 : 2);
  // The window's single item follows its height, so both cover the same rows.
  top_line->items->bottom = top_line->bottom;
}

WindowItem* menu_pick_key(PickKind kind) {
  // Steps from the menu's first item by array offset: Cel is 2, kPickKeys[2] is 5, and that is F6.
  return &menu_pick_window()->items[0] + kPickKeys[static_cast<int>(kind)];
}

Window* menu_pick_window() {
  Window* top = menu_top();
  // With Input, Output or Help on top, the picks come from the main menu at the bottom of the
  // stack.
  return has_pick_keys(window_id(top)) ? top : stack[0].window;
}

void help_menu_set_key(int k, std::string_view tag, const char* help) {
  assert(k >= 0 && k < kKeys - 1);
  window_list();
  char* label = help_labels[k];
  std::memcpy(label, "       ", 8);
  if (!tag.empty()) {
    // Short tags are padded and long ones cut to three characters. For k = 2 and the tag "Ab" the
    // label becomes "Ab :3" and two blanks; an empty tag leaves all seven blank.
    for (size_t i = 0; i < 3; ++i) label[i] = i < tag.size() ? tag[i] : ' ';
    label[3] = ':';
    label[4] = static_cast<char>('1' + k);
  }
  keys[static_cast<int>(WindowId::HelpMenu)][k].help = help != nullptr ? help : "";
}
