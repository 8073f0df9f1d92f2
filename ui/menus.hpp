#pragma once
// The seven function-key menus, the menu stack and the area switch.
//
// Every key of every menu is one row of the menu table (KeyRow): id, label,
// help text, key code, kind and the handler that runs it. The program's
// table lives above every command (app/menu_table.cpp) and is installed at
// start-up (menus_install); the window layer builds the keys from it and
// calls a row's handler on a fresh select, as its kind says. Any other
// event makes the key current (bright, help text).
//
// MenuStack: 1 to 4 entries (window, item); entry 0 is the current area's
// main menu with its pseudo-item ("Report:" or "Paste:"). Each nested menu,
// and the map's top row, lies one row lower than its parent.

#include <array>
#include <string_view>

#include "screen/keyboard.hpp"
#include "ui/journal.hpp"
#include "ui/window.hpp"

// Item ids. The Help menu's keys are numbered 200, 205 .. 245 (the help
// viewer reads them); the other numbers are only names.
enum class ItemId : int16_t {
  // Report Area main menu
  ReportPst = 100,
  ReportCol,
  ReportIn,
  ReportRow,
  ReportFnd,
  ReportCel,
  ReportPag,
  ReportAll,
  ReportXit,
  ReportHlp,
  // Input menu
  InputFlt = 110,
  InputFxl,
  InputWks,
  InputDbf,
  InputDif,
  InputBlank6,
  InputCsv,
  InputBlank8,
  InputSlk,
  InputHlp,
  // Paste Area main menu
  PasteRpt = 120,
  PasteCol,
  PasteOut,
  PasteRow,
  PasteFix,
  PasteCel,
  PasteCut,
  PasteAll,
  PasteXit,
  PasteHlp,
  // Cut menu
  CutMov = 130,
  CutCol,
  CutCpy,
  CutRow,
  CutTrn,
  CutCel,
  CutIns,
  CutAll,
  CutDel,
  CutHlp,
  // Fix menu
  FixMrg = 140,
  FixCol,
  FixDiv,
  FixRow,
  FixEdt,
  FixCel,
  FixNum,
  FixAll,
  FixTxt,
  FixHlp,
  // Output menu
  OutputFlt = 150,
  OutputFxl,
  OutputWks,
  OutputDbf,
  OutputDif,
  OutputBlank6,
  OutputCsv,
  OutputBlank8,
  OutputSlk,
  OutputHlp,
  // Help menu: F1..F9 the links of the page, F10 Prv
  Help1 = 200,
  Help2 = 205,
  Help3 = 210,
  Help4 = 215,
  Help5 = 220,
  Help6 = 225,
  Help7 = 230,
  Help8 = 235,
  Help9 = 240,
  HelpPrv = 245,
  // one-item windows
  TopLine = 300,
  Map,
  EscBox,
  ReportArea,
  PasteArea,
};

// The item with that id and the window that holds it.
WindowItem* menu_item(ItemId id);
Window* menu_window_of(ItemId id);

// ---- the menu table ----

// The action of a menu key, called on a fresh select.
using MenuAction = void (*)(Window* window, WindowItem* item);

// What a fresh select on a key does.
enum class KeyKind : uint8_t {
  Command,  // the key shows pressed while `run` runs, normal afterwards
  Raw,      // `run` does everything itself (picks, the pending Cut and Fix
            // commands, the input dialog, the Help menu's keys)
  Submenu,  // the journal word, then `submenu` opens one row lower
  Help,     // the key shows pressed while `run` (help) runs
  Blank,    // an empty "   :6" key: a flash
};

// One key. A key without `run` (a command not built yet, a format without a
// writer) only flashes: pressed, then normal.
struct KeyRow {
  ItemId id;
  const char* label;  // "Mov:1  ": name, ':', key number in 3
  const char* help;   // shown while the key is current
  int16_t key;        // kKeyF1 .. kKeyF10: a menu's rows are F1 to F10 in order
  KeyKind kind;
  MenuAction run = nullptr;
  WindowId submenu = WindowId::ReportMenu;  // Submenu keys: the menu opened
  JournalKind word = JournalKind::In;       // Submenu keys: the journal word
};

inline constexpr int kMenuCount = 7;  // the function-key menus, WindowId 0..6
inline constexpr int kMenuKeys = 10;
using MenuKeys = std::array<KeyRow, kMenuKeys>;
// The rows of the seven menus, in WindowId order.
using MenuTable = std::array<MenuKeys, kMenuCount>;

// Installs the table the menus are built from and run by. The table must
// outlive its use; installing another one takes effect at once for the
// handlers and at the next windows_reset for labels and help texts.
void menus_install(const MenuTable& table);

// The draw routine of every function-key menu: the trail, then every key.
void menu_draw(Window* window);

// ---- menu stack ----
struct MenuEntry {
  Window* window;
  WindowItem* item;  // the key that opened it, or the main menu's pseudo-item
};
int menu_count();
MenuEntry menu_entry(int k);  // Requires: 0 <= k < menu_count()
Window* menu_top();

// Pushes a menu one row below the one on top (see the header comment);
// entering the Cut or Fix menu carries the pick keys' states into it.
// Answers the new top window.
Window* menu_push(Window* window, WindowItem* item);
// Undoes menu_push (pick states are carried back out of Cut and Fix).
// With one entry left does nothing and answers null.
Window* menu_pop();

// menu_push, escape_push of `leave`, draw the new menu, redraw the map.
void submenu_enter(Window* menu, WindowItem* item, EscapeRoutine leave);

// Makes `area` current with its main menu:
// blanks the screen in the Report Area's attribute, shows the area's
// window and main menu and hides the other pair, sets the top line's height
// (rows 0-1 in the Report Area, 0-2 in the Paste Area), sets the area flags,
// puts the other main menu's current or pressed keys back to 1, empties the
// escape stack and the hooks and resets the menu stack to the main menu with
// its pseudo-item. Draws nothing: the caller places its cursors and calls
// draw_all.
void menus_show_area(AreaKind area);

// Shows the window of `area` and hides the other area's, with the top line
// at that area's height. Changes nothing else: help entered from the Paste
// Area lends the Report Area's window its place while its page is shown.
void area_windows_show(AreaKind area);

// The pick keys, in menu order: Col, Row, Cel and All are F2, F4, F6 and F8
// of the two main menus, Cut and Fix.
enum class PickKind : int { Col = 0, Row = 1, Cel = 2, All = 3 };

// The pick key of `kind` in the menu on top when it carries pick keys, else
// in the current area's main menu.
WindowItem* menu_pick_key(PickKind kind);
// The window holding menu_pick_key's keys.
Window* menu_pick_window();

// The Help menu's key k (0..8 for F1..F9): tag is the 3-character label
// ("" for no link: blanks), help the text shown while the key is current.
// F10 is always "Prv". The texts must outlive their use.
void help_menu_set_key(int k, std::string_view tag, const char* help);
