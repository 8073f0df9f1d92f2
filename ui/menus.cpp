#include "ui/menus.hpp"

#include <time.h>

#include <cassert>
#include <cstring>

#include "ui/journal.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "ui/message_line.hpp"
#include "ui/shell.hpp"
#include "ui/status_line.hpp"
#include "ui/ui_internal.hpp"

namespace {

constexpr int kMenuCount = 7;  // the function-key menus, WindowId 0..6
constexpr int kKeys = 10;

// What a fresh select on a key does.
enum class Kind : uint8_t {
  Command,  // pressed while the installed action runs
  Raw,      // the installed action does everything
  Submenu,  // journal word, then the submenu one row lower
  Help,     // pressed while the installed help action runs
  Blank,    // an empty key: a flash
};

struct KeyRow {
  ItemId id;
  const char* label;
  const char* help;
  Kind kind;
};

// The keys of each menu, F1 to F10. Picks and the pending Cut/Fix commands
// are Raw: their subsystem keeps the key pressed while they are pending.
constexpr KeyRow kMenuRows[kMenuCount][kKeys] = {
    // Report Area main menu
    {{ItemId::ReportPst, "Pst:1  ", "Paste: Go to the Paste Area", Kind::Command},
     {ItemId::ReportCol, "Col:2  ", "Column: Pick a column", Kind::Raw},
     {ItemId::ReportIn, "In :3  ", "Input: Flat, WKS, DIF, CSV, SYLK, FXL, DBF", Kind::Submenu},
     {ItemId::ReportRow, "Row:4  ", "Row: Pick a row", Kind::Raw},
     {ItemId::ReportFnd, "Fnd:5  ", "Find: Search for a string in the Report File", Kind::Command},
     {ItemId::ReportCel, "Cel:6  ", "Cell: Pick a \"cell\" (a single word or number)", Kind::Raw},
     {ItemId::ReportPag, "Pag:7  ", "Page: Display another page in the Report File", Kind::Command},
     {ItemId::ReportAll, "All:8  ", "All: Pick the entire page", Kind::Raw},
     {ItemId::ReportXit, "Xit:9  ", "Exit: Exit Trawlex and return to DOS", Kind::Command},
     {ItemId::ReportHlp, "Hlp:10 ", "Help: Display Help information", Kind::Help}},
    // Input menu
    {{ItemId::InputFlt, "Flt:1  ", "Flat: Display an ASCII (Flat) format file", Kind::Command},
     {ItemId::InputFxl, "Fxl:2  ", "Fixed-length: Display a Fixed-length format file",
      Kind::Command},
     {ItemId::InputWks, "Wks:3  ", "WKS: Display a Lotus (WKS, WK1, WRK, WK1) format file",
      Kind::Command},
     {ItemId::InputDbf, "Dbf:4  ", "DBF: Display a dBASE (DBF) format file", Kind::Command},
     {ItemId::InputDif, "Dif:5  ", "DIF: Display a Data Interchange (DIF) format file",
      Kind::Command},
     {ItemId::InputBlank6, "   :6  ", "", Kind::Blank},
     {ItemId::InputCsv, "Csv:7  ", "CSV: Display a delimited (CSV) format file", Kind::Command},
     {ItemId::InputBlank8, "   :8  ", "", Kind::Blank},
     {ItemId::InputSlk, "Slk:9  ", "SYLK: Display a Microsoft SYLK format file", Kind::Command},
     {ItemId::InputHlp, "Hlp:10 ", "Help: Display Help information", Kind::Help}},
    // Paste Area main menu
    {{ItemId::PasteRpt, "Rpt:1  ", "Report: Go to the Report Area", Kind::Command},
     {ItemId::PasteCol, "Col:2  ", "Column: Pick a column", Kind::Raw},
     {ItemId::PasteOut, "Out:3  ", "Output: Flat, WKS, DIF, CSV, SYLK, FXL, DBF", Kind::Submenu},
     {ItemId::PasteRow, "Row:4  ", "Row: Pick a row", Kind::Raw},
     {ItemId::PasteFix, "Fix:5  ", "Fix: Merge, Divide, Edit, Number, Text", Kind::Submenu},
     {ItemId::PasteCel, "Cel:6  ", "Cell: Pick a cell", Kind::Raw},
     {ItemId::PasteCut, "Cut:7  ", "Cut: Move, Copy, Transpose, Insert, Delete", Kind::Submenu},
     {ItemId::PasteAll, "All:8  ", "All: Pick the entire Paste Area", Kind::Raw},
     {ItemId::PasteXit, "Xit:9  ", "Exit: Exit Trawlex and return to DOS", Kind::Command},
     {ItemId::PasteHlp, "Hlp:10 ", "Help: Display Help information", Kind::Help}},
    // Cut menu
    {{ItemId::CutMov, "Mov:1  ", "Move: Move data", Kind::Raw},
     {ItemId::CutCol, "Col:2  ", "Column: Pick a column", Kind::Raw},
     {ItemId::CutCpy, "Cpy:3  ", "Copy: Copy data", Kind::Raw},
     {ItemId::CutRow, "Row:4  ", "Row: Pick a row", Kind::Raw},
     {ItemId::CutTrn, "Trn:5  ", "Transpose: columns to rows or rows to columns", Kind::Command},
     {ItemId::CutCel, "Cel:6  ", "Cell: Pick a cell", Kind::Raw},
     {ItemId::CutIns, "Ins:7  ", "Insert: Insert empty column or row", Kind::Command},
     {ItemId::CutAll, "All:8  ", "All: Pick entire Paste Area", Kind::Raw},
     {ItemId::CutDel, "Del:9  ", "Delete: Delete data", Kind::Command},
     {ItemId::CutHlp, "Hlp:10 ", "Help: Display Help information", Kind::Help}},
    // Fix menu
    {{ItemId::FixMrg, "Mrg:1  ", "Merge: Merge columns into one column", Kind::Command},
     {ItemId::FixCol, "Col:2  ", "Column: Pick a column", Kind::Raw},
     {ItemId::FixDiv, "Div:3  ", "Divide: Divide a column into two columns", Kind::Raw},
     {ItemId::FixRow, "Row:4  ", "Row: Pick a row", Kind::Raw},
     {ItemId::FixEdt, "Edt:5  ", "Edit: Edit data", Kind::Raw},
     {ItemId::FixCel, "Cel:6  ", "Cell: Pick a cell", Kind::Raw},
     {ItemId::FixNum, "Num:7  ", "Number: Convert data to numbers", Kind::Command},
     {ItemId::FixAll, "All:8  ", "All: Pick entire Paste Area", Kind::Raw},
     {ItemId::FixTxt, "Txt:9  ", "Text: Convert data to text", Kind::Command},
     {ItemId::FixHlp, "Hlp:10 ", "Help: Display Help information", Kind::Help}},
    // Output menu
    {{ItemId::OutputFlt, "Flt:1  ", "Flat: Save data in ASCII (Flat) format", Kind::Command},
     {ItemId::OutputFxl, "Fxl:2  ", "Fixed-length: Save data in Fixed-length format",
      Kind::Command},
     {ItemId::OutputWks, "Wks:3  ", "WKS: Save data in Lotus (WKS) format", Kind::Command},
     {ItemId::OutputDbf, "Dbf:4  ", "DBF: Save data in dBASE (DBF) format", Kind::Command},
     {ItemId::OutputDif, "Dif:5  ", "DIF: Save data in Data Interchange (DIF) format",
      Kind::Command},
     {ItemId::OutputBlank6, "   :6  ", "", Kind::Blank},
     {ItemId::OutputCsv, "Csv:7  ", "CSV: Save data in delimited (CSV) format", Kind::Command},
     {ItemId::OutputBlank8, "   :8  ", "", Kind::Blank},
     {ItemId::OutputSlk, "Slk:9  ", "SYLK: Save data in Microsoft (SYLK) format", Kind::Command},
     {ItemId::OutputHlp, "Hlp:10 ", "Help: Display Help information", Kind::Help}},
    // Help menu: labels and texts come from the help page shown
    {{ItemId::Help1, "", "", Kind::Raw},
     {ItemId::Help2, "", "", Kind::Raw},
     {ItemId::Help3, "", "", Kind::Raw},
     {ItemId::Help4, "", "", Kind::Raw},
     {ItemId::Help5, "", "", Kind::Raw},
     {ItemId::Help6, "", "", Kind::Raw},
     {ItemId::Help7, "", "", Kind::Raw},
     {ItemId::Help8, "", "", Kind::Raw},
     {ItemId::Help9, "", "", Kind::Raw},
     {ItemId::HelpPrv, "Prv:10 ", "Prv: Go to previous Help Page", Kind::Raw}},
};

// Key rectangles (left, top, right, bottom) at the top menu level.
constexpr int16_t kKeyRects[kKeys][4] = {
    {0, 3, 3, 5},  {4, 3, 7, 5},   {0, 6, 3, 8},   {4, 6, 7, 8},   {0, 9, 3, 11},
    {4, 9, 7, 11}, {0, 12, 3, 14}, {4, 12, 7, 14}, {0, 15, 3, 17}, {4, 15, 7, 17},
};

// The submenus opened by the Submenu keys.
struct SubmenuRow {
  ItemId key;
  WindowId menu;
  JournalKind word;
};
constexpr SubmenuRow kSubmenus[] = {
    {ItemId::ReportIn, WindowId::InputMenu, JournalKind::In},
    {ItemId::PasteOut, WindowId::OutputMenu, JournalKind::Out},
    {ItemId::PasteFix, WindowId::FixMenu, JournalKind::Fix},
    {ItemId::PasteCut, WindowId::CutMenu, JournalKind::Cut},
};

struct KeySlot {
  Kind kind = Kind::Blank;
  MenuAction action = nullptr;
};

WindowItem keys[kMenuCount][kKeys];
KeySlot slots[kMenuCount][kKeys];

// Labels of the Help menu's links, built by help_menu_set_key.
char help_labels[kKeys][8];

// The main menus' pseudo-items, whose help texts name the trail's first row.
WindowItem report_pseudo;
WindowItem paste_pseudo;

constexpr int kMenuStackSlots = 4;
MenuEntry stack[kMenuStackSlots];
int stack_count = 1;

// Finds a key's menu and index by its id. Answers false for other ids.
bool locate(ItemId id, int* menu, int* key) {
  for (int m = 0; m < kMenuCount; ++m) {
    for (int k = 0; k < kKeys; ++k) {
      if (kMenuRows[m][k].id == id) {
        *menu = m;
        *key = k;
        return true;
      }
    }
  }
  return false;
}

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
  if (!headless()) {
    screen_flush();
    timespec pause{0, 120 * 1000000L};
    nanosleep(&pause, nullptr);
  }
  item_set_state(window, item, kItemNormal);
}

// The leave routine of every submenu (Esc): back to the menu below.
void submenu_leave() {
  menu_pop();
  escape_remove(submenu_leave);
  menu_draw(menu_top());
  map_draw(window_get(WindowId::Map));
}

void open_submenu(Window* window, WindowItem* item, int menu, int key) {
  for (const SubmenuRow& row : kSubmenus) {
    if (row.key != kMenuRows[menu][key].id) continue;
    item_set_state(window, item, kItemPressed);
    journal_write(row.word);
    submenu_enter(window_get(row.menu), item, submenu_leave);
    item_set_state(window, item, kItemNormal);
    return;
  }
  assert(false && "Submenu key without a submenu row");
}

void menu_key_act(Window* window, WindowItem* item) {
  int menu = 0;
  int key = 0;
  const bool found = locate_item(item, &menu, &key);
  assert(found);
  (void)found;
  const KeySlot& slot = slots[menu][key];
  // Help and the directory picker both show their text in the Report Area:
  // the Input menu's help waits until the picker is undone.
  if (kMenuRows[menu][key].id == ItemId::InputHlp && (area_flags & kAreaPicker) != 0) {
    message_alert("Press [Esc] to undo directory first");
    return;
  }
  if (slot.kind == Kind::Submenu) {
    open_submenu(window, item, menu, key);
  } else if (slot.action == nullptr) {
    flash(window, item);
  } else if (slot.kind == Kind::Raw) {
    slot.action(window, item);
  } else {
    item_set_state(window, item, kItemPressed);
    slot.action(window, item);
    item_set_state(window, item, kItemNormal);
  }
}

bool has_pick_keys(WindowId id) {
  return id == WindowId::ReportMenu || id == WindowId::PasteMenu || id == WindowId::CutMenu ||
         id == WindowId::FixMenu;
}

// Col, Row, Cel and All are F2, F4, F6 and F8 in every menu that has them.
constexpr int kPickKeys[4] = {1, 3, 5, 7};

void copy_pick_states(WindowId from, WindowId to) {
  for (int k : kPickKeys) {
    keys[static_cast<int>(to)][k].state = keys[static_cast<int>(from)][k].state;
  }
}

// A menu's rows as at the top level (3-17).
void place_at_top_level(Window* menu) {
  menu->top = 3;
  menu->bottom = 17;
  int k = 0;
  for (WindowItem* it = menu->items; it != nullptr; it = it->next, ++k) {
    it->top = kKeyRects[k][1];
    it->bottom = kKeyRects[k][3];
  }
}

void install(ItemId id, MenuAction action, Kind kind) {
  int menu = 0;
  int key = 0;
  const bool found = locate(id, &menu, &key);
  assert(found && "menu_install_*: not a menu key");
  if (!found) return;
  slots[menu][key].kind = kind;
  slots[menu][key].action = action;
}

}  // namespace

// ---------------------------------------------------------------- tables

namespace ui_internal {

void menus_reset() {
  for (int m = 0; m < kMenuCount; ++m) {
    for (int k = 0; k < kKeys; ++k) {
      const KeyRow& row = kMenuRows[m][k];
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
      it.key = static_cast<int16_t>(182 + k);
      it.last_select = 1;
      it.next = k + 1 < kKeys ? &keys[m][k + 1] : nullptr;
      slots[m][k] = KeySlot{row.kind, nullptr};
    }
  }
  for (int k = 0; k + 1 < kKeys; ++k) {
    std::memcpy(help_labels[k], "       ", 8);
    keys[static_cast<int>(WindowId::HelpMenu)][k].label = help_labels[k];
  }
  slots[static_cast<int>(WindowId::ReportMenu)][8].action = exit_command;
  slots[static_cast<int>(WindowId::PasteMenu)][8].action = exit_command;
  report_pseudo = WindowItem{};
  report_pseudo.help = "Report:";
  paste_pseudo = WindowItem{};
  paste_pseudo.help = "Paste:";
}

WindowItem* menu_keys(WindowId id) {
  const int m = static_cast<int>(id);
  return m < kMenuCount ? &keys[m][0] : nullptr;
}

void menu_stack_reset(WindowId main_menu) {
  restore_geometry();
  for (int m = 0; m < kMenuCount; ++m) place_at_top_level(window_get(static_cast<WindowId>(m)));
  stack[0].window = window_get(main_menu);
  stack[0].item = main_menu == WindowId::PasteMenu ? &paste_pseudo : &report_pseudo;
  stack_count = 1;
}

void menu_key_handler(int select, Window* window, WindowItem* item) {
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
  if (locate(id, &menu, &key)) {
    window_list();
    return &keys[menu][key];
  }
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

void menu_install_handler(ItemId id, MenuAction action) {
  window_list();
  install(id, action, Kind::Raw);
}

void menu_install_command(ItemId id, MenuAction action) {
  window_list();
  int menu = 0;
  int key = 0;
  const bool help = locate(id, &menu, &key) && kMenuRows[menu][key].kind == Kind::Help;
  install(id, action, help ? Kind::Help : Kind::Command);
}

bool menu_has_action(ItemId id) {
  window_list();
  int menu = 0;
  int key = 0;
  return locate(id, &menu, &key) &&
         (slots[menu][key].action != nullptr || slots[menu][key].kind == Kind::Submenu);
}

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
  unhighlight_others(0, nullptr, nullptr);
  Window* top = menu_top();
  int column = 0;
  int row = 0;
  cursor_get(&column, &row, nullptr);
  if (column >= top->left && column <= top->right && row >= top->top && row <= top->bottom) {
    cursor_set(column, row + 1);
  }
  stack[stack_count++] = MenuEntry{window, item};
  top->visible = 0;
  window->visible = 1;
  window->top = static_cast<int16_t>(top->top + 1);
  window->bottom = static_cast<int16_t>(top->bottom + 1);
  for (WindowItem *it = window->items, *parent = top->items; it != nullptr && parent != nullptr;
       it = it->next, parent = parent->next) {
    it->top = static_cast<int16_t>(parent->top + 1);
    it->bottom = static_cast<int16_t>(parent->bottom + 1);
  }
  Window* map = window_get(WindowId::Map);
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
  window_get(WindowId::ReportArea)->visible = report ? 1 : 0;
  window_get(WindowId::PasteArea)->visible = report ? 0 : 1;
  window_get(WindowId::TopLine)->visible = 1;
  area_flags = report ? kAreaReport : kAreaPaste;
  const WindowId left_menu = report ? WindowId::PasteMenu : WindowId::ReportMenu;
  for (WindowItem* it = ui_internal::menu_keys(left_menu); it != nullptr; it = it->next) {
    if (it->state >= 2) {
      if (it == pressed_item()) item_set_state(pressed_window(), it, kItemNormal);
      it->state = kItemNormal;
    }
  }
  escape_clear();
  hooks_clear();
  ui_internal::menu_stack_reset(report ? WindowId::ReportMenu : WindowId::PasteMenu);
  // The top line covers the Paste Area's column ruler on row 2.
  Window* top_line = window_get(WindowId::TopLine);
  top_line->bottom = static_cast<int16_t>(report ? 1 : 2);
  top_line->items->bottom = top_line->bottom;
}

WindowItem* menu_pick_key(int kind) {
  assert(kind >= 0 && kind < 4);
  return &menu_pick_window()->items[0] + kPickKeys[kind];
}

Window* menu_pick_window() {
  Window* top = menu_top();
  return has_pick_keys(window_id(top)) ? top : stack[0].window;
}

void help_menu_set_key(int k, std::string_view tag, const char* help) {
  assert(k >= 0 && k < kKeys - 1);
  window_list();
  char* label = help_labels[k];
  std::memcpy(label, "       ", 8);
  if (!tag.empty()) {
    for (size_t i = 0; i < 3; ++i) label[i] = i < tag.size() ? tag[i] : ' ';
    label[3] = ':';
    label[4] = static_cast<char>('1' + k);
  }
  keys[static_cast<int>(WindowId::HelpMenu)][k].help = help != nullptr ? help : "";
}
