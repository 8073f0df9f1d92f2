/*
 * Holds the windows, their items, the hooks and the escape stack in fixed arrays, and finds which
 * item an input event is for. The arrays are built by the first call that goes through ensure and
 * can be rebuilt by windows_reset. dispatch reads events until one falls on an item, running the
 * hooks on the way, then hands the item back and leaves its handler to the caller; item_for_key
 * calls the handler itself and runs no hooks. Making an item current adds a hook that takes the
 * highlight off at a later event elsewhere.
 */
#include "ui/window.hpp"

#include <cassert>

#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/screen.hpp"
#include "ui/journal.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/status_line.hpp"
#include "ui/ui_internal.hpp"

namespace {

uint16_t flags = kAreaReport;

// The window list as it starts. Rectangles are corners included.
struct WindowRow {
  int16_t left, top, right, bottom;
  int16_t colour;
  int16_t visible;
};
// The row order must match WindowId, which indexes this table and the windows array. It is also
// the order of the list as built, so it decides which window is drawn and hit first.
constexpr WindowRow kWindowRows[kWindowCount] = {
    // the seven function-key menus, all in the same place
    {0, 3, 7, 17, 7, 1},   // Report Area main menu
    {0, 3, 7, 17, 11, 0},  // Input menu
    {0, 3, 7, 17, 8, 0},   // Paste Area main menu
    {0, 3, 7, 17, 10, 0},  // Cut menu
    {0, 3, 7, 17, 9, 0},   // Fix menu
    {0, 3, 7, 17, 11, 0},  // Output menu
    {0, 3, 7, 17, 6, 0},   // Help menu
    // one-item windows
    {8, 0, 79, 1, 13, 1},   // top line
    {0, 18, 7, 24, 14, 1},  // map
    {0, 0, 7, 1, 13, 1},    // Esc box
    {8, 2, 79, 24, 1, 1},   // Report Area
    {12, 3, 79, 24, 3, 0},  // Paste Area
};

// The windows from TopLine on have one item each, kept in single_items at the window's index less
// this.
constexpr int kFirstSingle = static_cast<int>(WindowId::TopLine);
constexpr int kSingleCount = kWindowCount - kFirstSingle;

Window windows[kWindowCount];
WindowItem single_items[kSingleCount];

bool built = false;

using Hook = HookEntry;
constexpr int kHookSlots = 10;
// A HookSet must have room for a full table, since hooks_set_aside may move every hook into it.
static_assert(kHookSlots == sizeof(HookSet::hooks) / sizeof(HookEntry));
Hook hooks[kHookSlots];
int hook_count = 0;

struct Escape {
  EscapeRoutine routine = nullptr;
  void* context = nullptr;
};
constexpr int kEscapeSlots = 10;
Escape escapes[kEscapeSlots];
int escape_top = -1;

Window* pressed_win = nullptr;
WindowItem* pressed_it = nullptr;
WindowItem* last_dispatched = nullptr;

bool is_area_window(WindowId id) {
  return id == WindowId::ReportArea || id == WindowId::PasteArea || id == WindowId::TopLine;
}

// An area window before start-up installs its draw routine: blanks.
void draw_blank(Window* w) {
  screen_fill(w->left, w->top, w->right, w->bottom, ' ', attr_table[w->colour]);
}

// The default handler of an area item: show the status text when the
// cursor arrives.
void area_default_handler(int /*select*/, Window* window, WindowItem* item) {
  if ((item->state & kItemCurrent) == 0) item_make_current(window, item);
}

// The Esc box: Esc (or a click on the box) undoes the latest activity.
void esc_box_handler(int select, Window* window, WindowItem* item) {
  // A fresh press runs the escape; a button still held from the last event does not run it again.
  if (select == 1 && item->last_select != 1) {
    escape_run();
  } else if ((item->state & kItemCurrent) == 0) {
    item_make_current(window, item);
  }
}

void build() {
  // Set first, so that a window function called from the steps below does not start building
  // again.
  built = true;
  for (int i = 0; i < kWindowCount; ++i) {
    const WindowRow& r = kWindowRows[i];
    Window& w = windows[i];
    w.visible = r.visible;
    w.left = r.left;
    w.top = r.top;
    w.right = r.right;
    w.bottom = r.bottom;
    w.colour = r.colour;
    w.next = i + 1 < kWindowCount ? &windows[i + 1] : nullptr;
    w.draw = menu_draw;
    w.items = nullptr;
  }
  // The keys are rebuilt before the menu windows link to them.
  ui_internal::menus_reset();
  for (int i = 0; i < kFirstSingle; ++i) {
    windows[i].items = ui_internal::menu_keys(static_cast<WindowId>(i));
  }
  static const char* const kSingleHelp[kSingleCount] = {"Set column(s)", "Map: Scroll text window",
                                                        "Escape: \"Undo\" your current activity",
                                                        nullptr, nullptr};
  static const ItemId kSingleId[kSingleCount] = {ItemId::TopLine, ItemId::Map, ItemId::EscBox,
                                                 ItemId::ReportArea, ItemId::PasteArea};
  for (int k = 0; k < kSingleCount; ++k) {
    Window& w = windows[kFirstSingle + k];
    WindowItem& it = single_items[k];
    it = WindowItem{};
    it.id = static_cast<int16_t>(kSingleId[k]);
    it.state = kItemNormal;
    it.label = "";
    // A null entry stands for the shared status buffer, so these items show the latest status text
    // without being updated themselves.
    it.help = kSingleHelp[k] != nullptr ? kSingleHelp[k] : ui_internal::status_buffer();
    it.left = w.left;
    it.top = w.top;
    it.right = w.right;
    it.bottom = w.bottom;
    // 1 means the button counts as already down: an item entered with the button held sees no
    // fresh press until an event without it has come.
    it.last_select = 1;
    it.next = nullptr;
    w.items = &it;
  }
  windows[static_cast<int>(WindowId::EscBox)].items->key = 27;
  windows[static_cast<int>(WindowId::EscBox)].items->handler = esc_box_handler;
  windows[static_cast<int>(WindowId::EscBox)].draw = [](Window* w) { item_draw(w, w->items); };
  windows[static_cast<int>(WindowId::Map)].items->handler = map_handler;
  windows[static_cast<int>(WindowId::Map)].draw = map_draw;
  for (WindowId id : {WindowId::TopLine, WindowId::ReportArea, WindowId::PasteArea}) {
    const int i = static_cast<int>(id);
    windows[i].draw = draw_blank;
    windows[i].items->handler = area_default_handler;
  }
  area_flags_set(kAreaReport);
  hook_count = 0;
  escape_top = -1;
  pressed_win = nullptr;
  pressed_it = nullptr;
  last_dispatched = nullptr;
  ui_internal::menu_stack_reset(WindowId::ReportMenu);
  ui_internal::message_reset();
  ui_internal::status_reset();
}

void ensure() {
  if (!built) build();
}

bool contains(int left, int top, int right, int bottom, int column, int row) {
  return column >= left && column <= right && row >= top && row <= bottom;
}

// First visible window under the cell, then its first targetable item.
Window* window_at(int column, int row) {
  // The first match wins. In the list as built the Report Area precedes the overlapping Paste
  // Area, so cell (20, 10) goes to the Report Area whenever both are visible.
  for (Window* w = &windows[0]; w != nullptr; w = w->next) {
    if (w->visible >= 1 && contains(w->left, w->top, w->right, w->bottom, column, row)) return w;
  }
  return nullptr;
}

WindowItem* item_at(Window* w, int column, int row) {
  for (WindowItem* it = w->items; it != nullptr; it = it->next) {
    if (it->state >= 1 && contains(it->left, it->top, it->right, it->bottom, column, row)) {
      return it;
    }
  }
  return nullptr;
}

void put_char(int ch, int column, int row, int attr) {
  const char c = static_cast<char>(ch);
  screen_write(std::string_view(&c, 1), column, row, attr);
}

}  // namespace

// ---------------------------------------------------------------- windows

uint16_t area_flags() { return flags; }

void area_flags_set(uint16_t value) { flags = value; }

AreaKind area_current_kind() {
  return (area_flags() & kAreaReport) != 0 ? AreaKind::Report : AreaKind::Paste;
}

Window* window_list() {
  ensure();
  return &windows[0];
}

Window* window_get(WindowId id) {
  ensure();
  return &windows[static_cast<int>(id)];
}

// The id is the window's position in the array, so the pointer must point into it and not to a
// copy.
WindowId window_id(const Window* window) {
  ensure();
  assert(window >= &windows[0] && window < &windows[kWindowCount]);
  return static_cast<WindowId>(window - &windows[0]);
}

bool window_is_menu(const Window* window) {
  return window != nullptr && window_id(window) < WindowId::TopLine;
}

WindowItem* window_item(WindowId id) {
  ensure();
  assert(id >= WindowId::TopLine);
  return &single_items[static_cast<int>(id) - kFirstSingle];
}

void window_install(WindowId id, WindowDraw draw, ItemHandler handler) {
  ensure();
  assert(is_area_window(id));
  const int i = static_cast<int>(id);
  if (draw != nullptr) windows[i].draw = draw;
  if (handler != nullptr) windows[i].items->handler = handler;
}

void windows_reset() { build(); }

namespace ui_internal {
void restore_geometry() {
  ensure();
  for (int i = 0; i < kWindowCount; ++i) {
    Window& w = windows[i];
    w.top = kWindowRows[i].top;
    w.bottom = kWindowRows[i].bottom;
    // Single items follow their window, so that hit testing still finds them. Columns are left as
    // they are.
    if (i >= kFirstSingle) {
      w.items->top = w.top;
      w.items->bottom = w.bottom;
    }
  }
}
}  // namespace ui_internal

// ---------------------------------------------------------------- items

void item_set_state(Window* window, WindowItem* item, int request) {
  // kItemCurrent is added to the state; any other request replaces it whole, so a current item
  // given kItemNormal loses its highlight.
  if (request == kItemCurrent) {
    item->state |= kItemCurrent;
  } else {
    item->state = static_cast<uint16_t>(request);
  }
  // Remembers the item pressed last. It is forgotten when its own pressed bit goes: making it
  // current keeps the bit, and an unpressed request for another item leaves the record alone.
  if ((request & kItemPressed) != 0) {
    pressed_win = window;
    pressed_it = item;
  } else if (item == pressed_it && (item->state & kItemPressed) == 0) {
    pressed_win = nullptr;
    pressed_it = nullptr;
  }
  item_draw(window, item);
}

void item_make_current(Window* window, WindowItem* item) {
  // item_draw shows nothing for area items, so setting the bit is enough. The hook takes it off
  // again when an event goes elsewhere.
  if (is_area_window(window_id(window))) {
    item->state |= kItemCurrent;
    hook_add(unhighlight_areas);
  } else {
    item_set_state(window, item, kItemCurrent);
    hook_add(unhighlight_others);
  }
  message_show(item->help != nullptr ? std::string_view(item->help) : std::string_view());
}

void item_draw(Window* window, WindowItem* item) {
  if (window->visible == 0 || item->state == 0) return;
  const WindowId id = window_id(window);
  if (id != WindowId::EscBox && !window_is_menu(window)) return;
  const uint8_t a = attr_table[window->colour];
  const bool current = (item->state & kItemCurrent) != 0;
  const int text_attr = (item->state & kItemPressed) != 0 ? attr_reverse(a)
                        : current                         ? attr_bright(a)
                                                          : a;
  const int frame_attr = current ? attr_bright(a) : a;
  cursor_hide();
  if (id == WindowId::EscBox) {
    screen_write("  Esc  ", item->left, item->top, text_attr);
    put_char(0xB3, item->right, item->top, frame_attr);
    screen_write("\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9", item->left, item->bottom, frame_attr);
  } else {
    const char* label = item->label;
    char blank[8] = "       ";
    // A label must have at least 7 characters: "Xit:9  " is drawn as "Xit" over "9  ", and the
    // character at index 3 is skipped. A null or empty label is replaced by blanks to keep that
    // rule.
    if (label == nullptr || label[0] == '\0') label = blank;
    screen_write(std::string_view(label, 3), item->left, item->top, text_attr);
    screen_write(std::string_view(label + 4, 3), item->left, item->top + 1, text_attr);
    put_char(0xB3, item->right, item->top, frame_attr);
    put_char(0xB3, item->right, item->top + 1, frame_attr);
    screen_write("\xC4\xC4\xC4\xD9", item->left, item->bottom, frame_attr);
  }
  cursor_show();
}

WindowItem* pressed_item() { return pressed_it; }
Window* pressed_window() { return pressed_win; }

void pressed_release() {
  if (pressed_it != nullptr) item_set_state(pressed_win, pressed_it, kItemNormal);
}

// ---------------------------------------------------------------- hooks

void hook_add(HookRoutine routine, void* context) {
  // A routine counts once: adding it again keeps the first context. A full table ignores the
  // addition.
  if (hook_present(routine) || hook_count == kHookSlots) return;
  hooks[hook_count++] = Hook{routine, context};
}

void hook_remove(HookRoutine routine) {
  for (int i = 0; i < hook_count; ++i) {
    if (hooks[i].routine == routine) {
      for (int j = i + 1; j < hook_count; ++j) hooks[j - 1] = hooks[j];
      hooks[--hook_count] = Hook{};
      return;
    }
  }
}

void hooks_clear() {
  for (int i = 0; i < hook_count; ++i) hooks[i] = Hook{};
  hook_count = 0;
}

bool hook_present(HookRoutine routine) {
  for (int i = 0; i < hook_count; ++i) {
    if (hooks[i].routine == routine) return true;
  }
  return false;
}

// A hook that answers non-zero does not keep the others from running; the result just tells that
// at least one did. Hooks added during the pass wait for the next event.
int hooks_call(int select, Window* window, WindowItem* item) {
  // Hooks add and remove hooks while they run: walk a copy, skipping the
  // ones removed meanwhile, so each hook present at the start runs once.
  Hook pass[kHookSlots];
  const int n = hook_count;
  for (int i = 0; i < n; ++i) pass[i] = hooks[i];
  int answered = 0;
  for (int i = 0; i < n; ++i) {
    if (hook_present(pass[i].routine) &&
        pass[i].routine(pass[i].context, select, window, item) != 0) {
      answered = 1;
    }
  }
  return answered;
}

HookSet hooks_set_aside() {
  HookSet set;
  int kept = 0;
  for (int i = 0; i < hook_count; ++i) {
    const Hook h = hooks[i];
    // The two highlight hooks stay active, since current items still rely on them. They close up
    // at the front in their old order while the rest go into the set.
    if (h.routine == unhighlight_others || h.routine == unhighlight_areas) {
      hooks[kept++] = h;
    } else {
      set.hooks[set.count++] = h;
    }
  }
  for (int i = kept; i < hook_count; ++i) hooks[i] = Hook{};
  hook_count = kept;
  return set;
}

void hooks_put_back(const HookSet& set) {
  // They go behind the hooks now present, and one added again meanwhile keeps its newer context.
  for (int i = 0; i < set.count; ++i) hook_add(set.hooks[i].routine, set.hooks[i].context);
}

// Takes the highlight off menu, map and Esc box items other than the target; a null target spares
// none. While nothing is cleared the hook stays, so an event on the sole current item keeps its
// highlight, hook and message.
int unhighlight_others(void* /*context*/, int /*select*/, Window* /*window*/, WindowItem* target) {
  ensure();
  bool cleared = false;
  for (Window* w = &windows[0]; w != nullptr; w = w->next) {
    if (is_area_window(window_id(w))) continue;
    for (WindowItem* it = w->items; it != nullptr; it = it->next) {
      if (it != target && (it->state & kItemCurrent) != 0) {
        it->state &= ~kItemCurrent;
        item_draw(w, it);
        cleared = true;
      }
    }
  }
  if (cleared) {
    hook_remove(unhighlight_others);
    message_clear();
  }
  return 0;
}

// Does the same for the three area items, without drawing, as item_draw shows nothing for them.
int unhighlight_areas(void* /*context*/, int /*select*/, Window* /*window*/, WindowItem* target) {
  ensure();
  bool cleared = false;
  for (WindowId id : {WindowId::TopLine, WindowId::ReportArea, WindowId::PasteArea}) {
    WindowItem* it = window_item(id);
    if (it != target && (it->state & kItemCurrent) != 0) {
      it->state &= ~kItemCurrent;
      cleared = true;
    }
  }
  if (cleared) {
    hook_remove(unhighlight_areas);
    message_clear();
  }
  return 0;
}

// ---------------------------------------------------------------- escape stack

void escape_push(EscapeRoutine routine, void* context) {
  assert(escape_top + 1 < kEscapeSlots);
  escapes[++escape_top] = Escape{routine, context};
}

void escape_remove(EscapeRoutine routine) {
  // Searched from the top, so of equal routines the latest goes. It may lie under others, which
  // then move down.
  for (int i = escape_top; i >= 0; --i) {
    if (escapes[i].routine == routine) {
      for (int j = i + 1; j <= escape_top; ++j) escapes[j - 1] = escapes[j];
      escapes[escape_top--] = Escape{};
      return;
    }
  }
}

void escape_run() {
  if (escape_top < 0) return;
  if ((area_flags() & kAreaHelp) == 0) journal_write(JournalKind::Esc);
  // Copied, because the routine may change the stack while it runs. The entry is not popped here:
  // it stays until escape_remove or escape_clear takes it off.
  const Escape top = escapes[escape_top];
  top.routine(top.context);
}

int escape_count() { return escape_top + 1; }

void escape_clear() {
  while (escape_top >= 0) escapes[escape_top--] = Escape{};
}

// ---------------------------------------------------------------- dispatch

void dispatch(int* select, Window** window, WindowItem** item) {
  ensure();
  // The caller passes back its previous item. Its select is recorded now, after the handler could
  // compare it with the one before, so a 1 after a 0 is seen as a fresh press.
  if (*item != nullptr) (*item)->last_select = static_cast<int16_t>(*select);
  int sel = *select;
  for (;;) {
    position_show(false);
    int column = 0;
    int row = 0;
    if (read_event(&column, &row, &sel) == 0) continue;
    Window* w = window_at(column, row);
    WindowItem* it = w != nullptr ? item_at(w, column, row) : nullptr;
    if (it == nullptr) {
      // An event on no item still reaches the hooks, so highlights go out.
      hooks_call(sel, w, nullptr);
      continue;
    }
    if (it != last_dispatched) {
      // The item left behind is set back to 1, so coming back with the button down is no fresh
      // press.
      if (last_dispatched != nullptr) last_dispatched->last_select = 1;
      last_dispatched = it;
    }
    // Run before the caller gets the item, so that the old highlight and message are gone when its
    // handler shows new ones.
    hooks_call(sel, w, it);
    *select = sel;
    *window = w;
    *item = it;
    return;
  }
}

int item_for_key(int code) {
  ensure();
  for (Window* w = &windows[0]; w != nullptr; w = w->next) {
    // Hidden windows are passed over, so of the seven menus in the same place the shown one
    // answers F1-F10.
    if (w->visible < 1) continue;
    for (WindowItem* it = w->items; it != nullptr; it = it->next) {
      if (it->state >= 1 && it->key == code) {
        // The handler sees a fresh select; whatever it does (an error
        // included), the item's next event is not one.
        struct Restore {
          WindowItem* item;
          ~Restore() { item->last_select = 1; }
        } restore{it};
        it->last_select = 0;
        it->handler(1, w, it);
        return 1;
      }
    }
  }
  return 0;
}

void draw_all() {
  ensure();
  cursor_hide();
  for (Window* w = &windows[0]; w != nullptr; w = w->next) {
    if (w->visible >= 1) w->draw(w);
  }
  // Done after the windows, since the top line window covers row 0. The position display is forced
  // because its numbers may be unchanged while the screen cells are not.
  message_clear();
  position_show(true);
  cursor_show();
}

void redraw_marked() {
  ensure();
  for (Window* w = &windows[0]; w != nullptr; w = w->next) {
    for (WindowItem* it = w->items; it != nullptr; it = it->next) {
      // item_draw itself skips hidden windows, so no test is made here.
      if ((it->state & kItemPressed) != 0) item_draw(w, it);
    }
  }
}
