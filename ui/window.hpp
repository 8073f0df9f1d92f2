#pragma once
// Windows, window items, the hook table, the escape stack and the dispatcher.
//
// The screen is a fixed list of twelve windows (WindowId gives them in list
// order; earlier windows lie on top). Each window holds a list of items, each
// item a rectangle with a handler. The dispatcher reads the next input event,
// finds the first visible window under the cursor and in it the first item
// with a state of 1 or more under the cursor, lets every registered hook see
// the event, and hands the target back to the main loop, which calls the
// item's handler with (select value, window, item).
//
// Invariants between calls:
//  1. At most one item is recorded as the pressed item (the last one set to a
//     state with bit 2); report_error releases it.
//  2. The hook table holds at most 10 routines, packed at the front, each once.
//  3. The escape stack holds at most 10 routines; each removes itself when run.
//
// The records live in ui/window.cpp; other subsystems reach them through
// window_get / menu_item (ui/menus.hpp) and plug in the draw routines and
// handlers of the area windows with window_install.

#include <cstdint>

struct Window;
struct WindowItem;

// An item's handler: called by the main loop with the select value of the
// event (0 move or plain key, 1 select, 2 right button, 3 both).
using ItemHandler = void (*)(int select, Window* window, WindowItem* item);
// A window's draw routine: draws the whole window.
using WindowDraw = void (*)(Window* window);
// An event hook: sees every event; answers non-zero when it handled it.
// `context` is what was registered with it (the object it works on).
using HookRoutine = int (*)(void* context, int select, Window* window, WindowItem* item);
// An escape routine: undoes the most recent activity and removes itself.
using EscapeRoutine = void (*)(void* context);

// Item state bits. 0 = not drawn and not targetable.
enum : uint16_t {
  kItemNormal = 1,
  kItemCurrent = 2,  // drawn bright; its help text is on the message line
  kItemPressed = 4,  // drawn reversed; a pick key: the pick is pending
};

struct WindowItem {
  int16_t id;
  uint16_t state;
  ItemHandler handler;
  const char* label;  // "Mov:1  ": name, ':', key number in 3, or ""
  const char* help;   // shown while the item is current
  int16_t left, top, right, bottom;
  int16_t key;          // 182..191 for F1..F10, 27 for Esc, 0 for none
  int16_t last_select;  // select value of the previous event it got (1 at start)
  WindowItem* next;
};

struct Window {
  int16_t visible;  // 1 shown and targetable, 0 not
  WindowDraw draw;
  int16_t left, top, right, bottom;  // corners included
  WindowItem* items;
  int16_t colour;  // index into attr_table
  Window* next;
};

// The windows in list order.
enum class WindowId : int {
  ReportMenu,  // Report Area main menu
  InputMenu,
  PasteMenu,  // Paste Area main menu
  CutMenu,
  FixMenu,
  OutputMenu,
  HelpMenu,
  TopLine,  // the column-marker ruler and the row above it
  Map,
  EscBox,
  ReportArea,
  PasteArea,
};
inline constexpr int kWindowCount = 12;

// Global area flags.
enum : uint16_t {
  kAreaReport = 1,  // the Report Area is current
  kAreaPaste = 2,   // the Paste Area is current
  kAreaHelp = 4,    // help is shown in the Report Area
  kAreaPicker = 8,  // the directory picker is shown
};
uint16_t area_flags();
// Sets the flags (the area switch, help and the directory picker).
void area_flags_set(uint16_t flags);

// The two areas.
enum class AreaKind : uint8_t { Report = 0, Paste = 1 };
// The area that is current: the Report Area while bit 0 of the flags is set
// (also while help or the directory picker is shown over it), else the Paste
// Area.
AreaKind area_current_kind();

// Head of the window list.
Window* window_list();
Window* window_get(WindowId id);
WindowId window_id(const Window* window);
// True for the seven function-key menus.
bool window_is_menu(const Window* window);

// Installs the draw routine and the single item's handler of an area window
// (ReportArea, PasteArea, TopLine). A null argument keeps what is there.
// Until a draw routine is installed the window draws as blanks in its
// colour; until a handler is installed its item does nothing.
void window_install(WindowId id, WindowDraw draw, ItemHandler handler);

// The single item of a one-item window (TopLine, Map, EscBox, ReportArea,
// PasteArea).
WindowItem* window_item(WindowId id);

// ---- item state and drawing ----

// Request 2 adds the current bit; any other request replaces the state.
// A request with bit 2 also records the pressed item. Redraws the item.
void item_set_state(Window* window, WindowItem* item, int request);

// Makes the item current: brightens it, registers unhighlight_others and
// shows its help text. For the Report Area, Paste Area and top-line items it
// sets the current bit without drawing and registers unhighlight_areas.
void item_make_current(Window* window, WindowItem* item);

// Draws one item (key labels and their frame, the Esc box, the Help menu).
// Nothing when the window is invisible or the item's state is 0.
void item_draw(Window* window, WindowItem* item);

// The pressed item and its window, or null.
WindowItem* pressed_item();
Window* pressed_window();
// Draws the pressed item in its normal state and forgets it.
void pressed_release();

// ---- hook table ----
// Adds `routine`, called with `context`; ignored when present or when full.
void hook_add(HookRoutine routine, void* context = nullptr);
void hook_remove(HookRoutine routine);  // closes the gap
void hooks_clear();
bool hook_present(HookRoutine routine);
// Calls every hook once, in slot order; 1 if any answered non-zero.
int hooks_call(int select, Window* window, WindowItem* item);

// The hooks taken out while help shows its page in the Report Area, so
// that a pending pick, move or edit does not act on the help page.
struct HookEntry {
  HookRoutine routine = nullptr;
  void* context = nullptr;
};
struct HookSet {
  HookEntry hooks[10];
  int count = 0;
};
// Removes every hook but unhighlight_others and unhighlight_areas and
// answers them in slot order.
HookSet hooks_set_aside();
// Adds the hooks of `set` back (hook_add, so one present already stays
// once).
void hooks_put_back(const HookSet& set);

// Clears the current bit of every menu, map and Esc-box item other than
// `target` (redrawing it); if anything was cleared, removes itself and clears
// the message line. Answers 0.
int unhighlight_others(void* context, int select, Window* window, WindowItem* target);
// The same for the Report Area, Paste Area and top-line items (state back to
// 1, no redraw).
int unhighlight_areas(void* context, int select, Window* window, WindowItem* target);

// ---- escape stack ----
// Pushes `routine`, to be called with `context`.
void escape_push(EscapeRoutine routine, void* context = nullptr);
void escape_remove(EscapeRoutine routine);  // wherever it is
// The Esc box's command: with a non-empty stack writes the journal word
// "Esc" (not while help is shown) and calls the top routine.
void escape_run();
int escape_count();
void escape_clear();

// ---- dispatch and drawing ----

// The main loop's call: stores *select into the previous target's
// last_select, polls until an event is aimed at an item, lets the hooks see
// it and returns the target in *window and *item with the event's select
// value in *select. On the first call *item may be null.
void dispatch(int* select, Window** window, WindowItem** item);

// The key translation's call for Esc and F1-F10: the first visible window
// with a targetable item carrying `code` gets a fresh select (last_select 0,
// handler with select 1, last_select 1). Answers 1 when an item carried it.
int item_for_key(int code);

// Hides the cursor, draws every visible window in list order, clears the
// message line, refreshes the position display (forced), shows the cursor.
void draw_all();

// Redraws every item whose state has the pressed bit.
void redraw_marked();

// Builds windows and items (the menus' keys from the installed menu table)
// and puts hooks, escape stack, menu stack, message line, status and area
// flags to their start-up values, forgetting every installed draw routine
// and handler. app_init calls it. Requires: menus_install.
void windows_reset();
