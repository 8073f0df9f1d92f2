// Windows, function-key menus, hooks, the escape stack and dispatch.

#include "ui/menus.hpp"

#include <string>
#include <vector>

#include "core/error_trap.hpp"
#include "tests/ui/ui_fixture.hpp"
#include "ui/error_report.hpp"
#include "ui/journal.hpp"
#include "ui/message_line.hpp"
#include "ui/status_line.hpp"

namespace {

// Words the menus send to the macro recorder. It is a global because the recorder is installed as
// a plain function that has no object to write to; SetUp empties it, since it outlives each test.
std::vector<std::string> journal;
void record_journal(JournalKind, std::string_view text) { journal.emplace_back(text); }

// Fixture that drives the menus on the test screen, with input queued by the tests, and captures
// the journal. Tests either call step() for a full turn through dispatch or item_for_key() to
// press a key directly.
class Menus : public UiTest {
 protected:
  void SetUp() override {
    // The base fixture goes first here and last in TearDown, so the recorder is installed only
    // while the base set-up is in place.
    UiTest::SetUp();
    journal.clear();
    macro_link_install(MacroLink{.record = record_journal});
  }
  void TearDown() override {
    macro_link_install(MacroLink{});
    UiTest::TearDown();
  }

  // One turn of the main loop.
  void step() {
    // dispatch fills in the selection, window and item, and the item's own handler then acts on
    // them. The three members keep their values between steps. item_ is used without a null check,
    // so a test queues its input before calling step().
    dispatch(&select_, &window_, &item_);
    item_->handler(select_, window_, item_);
  }
  static std::string labels(WindowId id) {
    std::string s;
    // Follows the next links, so the strings compared below also fix the order of the items.
    for (WindowItem* it = window_get(id)->items; it != nullptr; it = it->next) s += it->label;
    return s;
  }
  // Columns 0-7 of a row.
  static std::string left(int r) { return cells(r, 0, 8); }

  int select_ = 0;
  Window* window_ = nullptr;
  WindowItem* item_ = nullptr;
};

TEST_F(Menus, TablesHoldEveryKey) {
  EXPECT_EQ(labels(WindowId::ReportMenu),
            "Pst:1  Col:2  In :3  Row:4  Fnd:5  Cel:6  Pag:7  All:8  Xit:9  Hlp:10 ");
  EXPECT_EQ(labels(WindowId::InputMenu),
            "Flt:1  Fxl:2  Wks:3  Dbf:4  Dif:5     :6  Csv:7     :8  Slk:9  Hlp:10 ");
  EXPECT_EQ(labels(WindowId::PasteMenu),
            "Rpt:1  Col:2  Out:3  Row:4  Fix:5  Cel:6  Cut:7  All:8  Xit:9  Hlp:10 ");
  EXPECT_EQ(labels(WindowId::CutMenu),
            "Mov:1  Col:2  Cpy:3  Row:4  Trn:5  Cel:6  Ins:7  All:8  Del:9  Hlp:10 ");
  EXPECT_EQ(labels(WindowId::FixMenu),
            "Mrg:1  Col:2  Div:3  Row:4  Edt:5  Cel:6  Num:7  All:8  Txt:9  Hlp:10 ");
  EXPECT_EQ(labels(WindowId::OutputMenu),
            "Flt:1  Fxl:2  Wks:3  Dbf:4  Dif:5     :6  Csv:7     :8  Slk:9  Hlp:10 ");
  struct Help {
    ItemId id;
    const char* text;
  };
  const Help helps[] = {
      {ItemId::ReportCel, "Cell: Pick a \"cell\" (a single word or number)"},
      {ItemId::ReportPag, "Page: Display another page in the Report File"},
      {ItemId::PasteAll, "All: Pick the entire Paste Area"},
      {ItemId::CutAll, "All: Pick entire Paste Area"},
      {ItemId::CutTrn, "Transpose: columns to rows or rows to columns"},
      {ItemId::FixDiv, "Divide: Divide a column into two columns"},
      {ItemId::InputWks, "WKS: Display a Lotus (WKS, WK1, WRK, WK1) format file"},
      {ItemId::InputBlank6, ""},
      {ItemId::OutputSlk, "SYLK: Save data in Microsoft (SYLK) format"},
      {ItemId::HelpPrv, "Prv: Go to previous Help Page"},
      {ItemId::EscBox, "Escape: \"Undo\" your current activity"},
      {ItemId::Map, "Map: Scroll text window"},
      {ItemId::TopLine, "Set column(s)"},
  };
  for (const Help& h : helps) EXPECT_STREQ(menu_item(h.id)->help, h.text) << h.text;
  // Keys F1..F10, ids, rectangles and links in every menu.
  const int rects[10][4] = {{0, 3, 3, 5},   {4, 3, 7, 5},  {0, 6, 3, 8},   {4, 6, 7, 8},
                            {0, 9, 3, 11},  {4, 9, 7, 11}, {0, 12, 3, 14}, {4, 12, 7, 14},
                            {0, 15, 3, 17}, {4, 15, 7, 17}};
  // Casting 0 to 6 relies on the seven function-key menus being the first values of WindowId. The
  // expected rectangles form two columns of five keys, each 4 cells wide and 3 rows high: key 6
  // (F7) has top 3 + 3 * 3 = 12.
  for (int m = 0; m < 7; ++m) {
    int k = 0;
    for (WindowItem* it = window_get(static_cast<WindowId>(m))->items; it != nullptr;
         it = it->next, ++k) {
      SCOPED_TRACE(std::to_string(m) + "/" + std::to_string(k));
      // F1 has code 182, so F3 is 184, F7 is 188 and F10 is 191; the tests below press keys by
      // these codes.
      EXPECT_EQ(it->key, 182 + k);
      EXPECT_EQ(it->left, rects[k][0]);
      EXPECT_EQ(it->top, rects[k][1]);
      EXPECT_EQ(it->right, rects[k][2]);
      EXPECT_EQ(it->bottom, rects[k][3]);
      EXPECT_EQ(it->state, kItemNormal);
      EXPECT_EQ(it->last_select, 1);
    }
    // Without this check a menu with an empty list would pass, as the loop would compare nothing.
    EXPECT_EQ(k, 10);
  }
  EXPECT_EQ(menu_item(ItemId::Help1)->id, 200);
  EXPECT_EQ(menu_item(ItemId::HelpPrv)->id, 245);
  EXPECT_EQ(menu_item(ItemId::EscBox)->key, 27);
}

TEST_F(Menus, WindowListInOrderWithStartVisibility) {
  struct Row {
    WindowId id;
    // The bounds are inclusive: a menu from row 3 to 17 covers 15 rows, five keys of three rows,
    // and the map starts right below at row 18.
    int left, top, right, bottom, colour, visible;
  };
  const Row rows[] = {
      {WindowId::ReportMenu, 0, 3, 7, 17, 7, 1},  {WindowId::InputMenu, 0, 3, 7, 17, 11, 0},
      {WindowId::PasteMenu, 0, 3, 7, 17, 8, 0},   {WindowId::CutMenu, 0, 3, 7, 17, 10, 0},
      {WindowId::FixMenu, 0, 3, 7, 17, 9, 0},     {WindowId::OutputMenu, 0, 3, 7, 17, 11, 0},
      {WindowId::HelpMenu, 0, 3, 7, 17, 6, 0},    {WindowId::TopLine, 8, 0, 79, 1, 13, 1},
      {WindowId::Map, 0, 18, 7, 24, 14, 1},       {WindowId::EscBox, 0, 0, 7, 1, 13, 1},
      {WindowId::ReportArea, 8, 2, 79, 24, 1, 1}, {WindowId::PasteArea, 12, 3, 79, 24, 3, 0},
  };
  Window* w = window_list();
  for (const Row& r : rows) {
    // ASSERT stops the test here, because the lines below dereference w and a list that is too
    // short would make it null.
    ASSERT_EQ(w, window_get(r.id));
    EXPECT_EQ(w->left, r.left);
    EXPECT_EQ(w->top, r.top);
    EXPECT_EQ(w->right, r.right);
    EXPECT_EQ(w->bottom, r.bottom);
    EXPECT_EQ(w->colour, r.colour);
    EXPECT_EQ(w->visible, r.visible);
    w = w->next;
  }
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(area_flags(), kAreaReport);
  // The main menu counts too, so 1 means that no other menu is open.
  EXPECT_EQ(menu_count(), 1);
  EXPECT_EQ(escape_count(), 0);
}

TEST_F(Menus, KeysDrawLabelsFrameAndStates) {
  draw_all();
  EXPECT_EQ(left(0), "  Esc  \xB3");
  EXPECT_EQ(left(1), "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(left(2), "Report \xDD");
  // The literal is split because C is a hexadecimal digit: written in one piece, the escape would
  // swallow it. "Xit\xB3Hlp\xB3" needs no split, since H cannot extend an escape.
  EXPECT_EQ(left(3),
            "Pst\xB3"
            "Col\xB3");
  EXPECT_EQ(left(4),
            "1  \xB3"
            "2  \xB3");
  EXPECT_EQ(left(5), "\xC4\xC4\xC4\xD9\xC4\xC4\xC4\xD9");
  EXPECT_EQ(left(15), "Xit\xB3Hlp\xB3");
  EXPECT_EQ(left(16),
            "9  \xB3"
            "10 \xB3");
  const uint8_t a = attr_table[7];
  Window* menu = window_get(WindowId::ReportMenu);
  WindowItem* pag = menu_item(ItemId::ReportPag);
  item_set_state(menu, pag, kItemPressed);
  // attr_at takes the column first and then the row, while cells takes the row first; this is
  // column 0 of row 12, the top left cell of F7.
  EXPECT_EQ(attr_at(0, 12), attr_reverse(a));
  EXPECT_EQ(attr_at(3, 12), a);  // the frame is never reversed
  EXPECT_EQ(pressed_item(), pag);
  item_set_state(menu, pag, kItemNormal);
  EXPECT_EQ(pressed_item(), nullptr);
  // Making an item current brightens its key and also puts its help text on the top line, from
  // column 8.
  item_make_current(menu, pag);
  EXPECT_EQ(attr_at(0, 12), attr_bright(a));
  EXPECT_EQ(attr_at(0, 14), attr_bright(a));
  EXPECT_EQ(cells(0, 8, 45), "Page: Display another page in the Report File");
  EXPECT_EQ(attr_at(2, 2), attr_reverse(a));  // the trail
}

TEST_F(Menus, FirstScreenColours) {
  draw_all();
  struct Cell {
    const char* what;
    int column, row;
    int attr;
  };
  const Cell want[] = {
      {"Esc box label", 2, 0, attr_table[13]}, {"Esc box frame", 7, 1, attr_table[13]},
      {"message line", 20, 0, attr_table[13]}, {"trail name", 0, 2, attr_reverse(attr_table[7])},
      {"trail edge", 7, 2, attr_table[7]},     {"key label", 0, 3, attr_table[7]},
      {"key number", 4, 16, attr_table[7]},    {"key frame", 3, 17, attr_table[7]},
      {"map arrow", 7, 18, attr_table[14]},    {"map label", 2, 24, attr_table[14]},
  };
  // An edge cell can differ from its label: on row 2 the name is reversed, but column 7 keeps the
  // plain attribute.
  for (const Cell& c : want) EXPECT_EQ(attr_at(c.column, c.row), c.attr) << c.what;
}

TEST_F(Menus, HoverBrightensAndMovingOnDimsIt) {
  draw_all();
  // Column 1, row 13 lies inside F7, which covers columns 0-3 and rows 12-14. Code 35 is movement
  // with no button, 32 movement with the button held, and 0 a press or, with true, a release.
  mouse(1, 13, 35);  // over F7
  step();
  EXPECT_EQ(item_, menu_item(ItemId::ReportPag));
  EXPECT_TRUE(menu_item(ItemId::ReportPag)->state & kItemCurrent);
  EXPECT_EQ(cells(0, 8, 45), "Page: Display another page in the Report File");
  mouse(5, 13, 35);  // over F8
  step();
  EXPECT_FALSE(menu_item(ItemId::ReportPag)->state & kItemCurrent);
  EXPECT_TRUE(menu_item(ItemId::ReportAll)->state & kItemCurrent);
  EXPECT_EQ(attr_at(0, 12), attr_table[7]);
  // The blank after "page" matters: the longer help text of F7 had an "e" in that cell, so this
  // shows that the old text was erased.
  EXPECT_EQ(cells(0, 8, 26), "All: Pick the entire page ");
}

// Globals, because the command is a lambda without captures. They outlive a test, so the counter
// is reset before use.
int pag_runs = 0;
int pag_state_seen = 0;

TEST_F(Menus, CommandsRunOnlyOnAFreshSelect) {
  pag_runs = 0;
  set_command(ItemId::ReportPag, [](Window*, WindowItem* item) {
    ++pag_runs;
    // Saved during the run because the key is released afterwards; the test then checks that the
    // pressed bit was set while the command ran and is gone once it has returned.
    pag_state_seen = item->state;
  });
  draw_all();
  mouse(30, 10, 0);  // press in the Report Area
  step();
  mouse(1, 13, 32);  // drag onto F7 with the button held
  step();
  mouse(2, 13, 32);
  step();
  // The button went down outside the menu, so neither the drag onto F7 nor the movement within it
  // counts as a fresh select.
  EXPECT_EQ(pag_runs, 0);
  mouse(2, 13, 0, true);  // release, then click
  step();
  mouse(2, 13, 0);
  step();
  EXPECT_EQ(pag_runs, 1);
  EXPECT_EQ(pag_state_seen & kItemPressed, kItemPressed);
  EXPECT_EQ(menu_item(ItemId::ReportPag)->state & kItemPressed, 0);
  // The function key works from anywhere.
  type("\x1b[18~");  // F7
  mouse(2, 13, 0, true);
  step();
  EXPECT_EQ(pag_runs, 2);
}

TEST_F(Menus, AKeyWithoutItsCommandOnlyFlashes) {
  draw_all();
  // A marker text: if the key press wrote to the message line, the check further down would no
  // longer find it.
  message_show("before");
  screen_flush();
  // Throws away what has been sent so far, so the next take holds just the output caused by the
  // key.
  term_take_output();
  // 186 is 182 + 4, F5, the Fnd key. The result 1 says that an item was found for the key, even
  // though no command ran.
  EXPECT_EQ(item_for_key(186), 1);
  // The pressed label reached the terminal before it went back to normal.
  const std::string pressed = term_take_output();
  EXPECT_NE(pressed.find("Fnd"), std::string::npos);
  // The redraw in the normal state is still waiting on the screen side; this flush sends it, so
  // the label shows up in the output a second time.
  screen_flush();
  EXPECT_NE(term_take_output().find("Fnd"), std::string::npos);
  EXPECT_EQ(menu_item(ItemId::ReportFnd)->state, kItemNormal);
  EXPECT_EQ(attr_at(0, 9), attr_table[7]);
  // Nothing else happened.
  EXPECT_EQ(pressed_item(), nullptr);
  EXPECT_EQ(cells(0, 8, 7), "before ");
  EXPECT_EQ(menu_count(), 1);
  EXPECT_EQ(escape_count(), 0);
  EXPECT_FALSE(hook_present(unhighlight_others));
  EXPECT_TRUE(journal.empty());
  // 200 is the id of the first help item, but ids and key codes are separate numbers and the
  // lookup goes by key code.
  EXPECT_EQ(item_for_key(200), 0);  // no item carries that code
}

int help_runs = 0;

TEST_F(Menus, InputHelpWaitsForTheDirectoryPicker) {
  help_runs = 0;
  set_command(ItemId::InputHlp, [](Window*, WindowItem*) { ++help_runs; });
  draw_all();
  item_for_key(184);  // In
  area_flags_set(kAreaReport | kAreaPicker);
  type_later("k");
  // The key still counts as handled and returns 1 while the picker flag is set, but its command
  // does not run. With the flag cleared, the same key runs it.
  EXPECT_EQ(item_for_key(191), 1);  // Hlp
  EXPECT_EQ(help_runs, 0);
  area_flags_set(kAreaReport);
  EXPECT_EQ(item_for_key(191), 1);
  EXPECT_EQ(help_runs, 1);
}

TEST_F(Menus, InputMenuOpensOneRowLowerAndEscClosesIt) {
  draw_all();
  EXPECT_EQ(item_for_key(184), 1);  // F3: In
  EXPECT_EQ(journal, std::vector<std::string>{"In"});
  EXPECT_EQ(menu_count(), 2);
  EXPECT_EQ(menu_top(), window_get(WindowId::InputMenu));
  EXPECT_EQ(window_get(WindowId::ReportMenu)->visible, 0);
  EXPECT_EQ(left(2), "Report \xDD");
  // The open menu adds its name as a second trail row, which pushes the keys and the map down by
  // one: the map goes from row 18 to 19.
  EXPECT_EQ(left(3), " Input \xDD");
  EXPECT_EQ(left(4),
            "Flt\xB3"
            "Fxl\xB3");
  EXPECT_EQ(left(16), "Slk\xB3Hlp\xB3");
  EXPECT_EQ(left(17),
            "9  \xB3"
            "10 \xB3");
  EXPECT_EQ(left(18), "\xC4\xC4\xC4\xD9\xC4\xC4\xC4\xD9");
  EXPECT_EQ(left(19), "       \x1E");
  EXPECT_EQ(left(23), "       \x1F");
  EXPECT_EQ(left(24), "\x11-map-\x10 ");
  EXPECT_EQ(window_get(WindowId::Map)->top, 19);
  EXPECT_EQ(menu_item(ItemId::InputSlk)->top, 15 + 1);
  EXPECT_EQ(menu_item(ItemId::ReportIn)->state, kItemNormal);
  // F3 now goes to the Input menu's Wks key, not to In again.
  EXPECT_EQ(item_for_key(184), 1);
  EXPECT_EQ(menu_count(), 2);

  EXPECT_EQ(item_for_key(27), 1);  // Esc
  EXPECT_EQ(journal, (std::vector<std::string>{"In", "Esc"}));
  EXPECT_EQ(menu_count(), 1);
  EXPECT_EQ(escape_count(), 0);
  EXPECT_EQ(left(3),
            "Pst\xB3"
            "Col\xB3");
  EXPECT_EQ(left(18), "       \x1E");
  EXPECT_EQ(window_get(WindowId::Map)->top, 18);
  // Opening the menu changed the stored rectangles of its items, so closing has to put them back;
  // otherwise each opening would start one row lower.
  EXPECT_EQ(menu_item(ItemId::InputSlk)->top, 15);
  // Esc with nothing to undo does nothing and journals nothing.
  EXPECT_EQ(item_for_key(27), 1);
  // Still the two words "In" and "Esc" from before: the second Esc found an empty escape stack and
  // recorded nothing.
  EXPECT_EQ(journal.size(), 2u);
  EXPECT_EQ(menu_count(), 1);
}

TEST_F(Menus, PickKeysCarryIntoAndOutOfCutAndFix) {
  menus_show_area(AreaKind::Paste);
  draw_all();
  Window* paste = window_get(WindowId::PasteMenu);
  // Sets the state directly, so the pick exists without the Row command being run.
  menu_item(ItemId::PasteRow)->state = kItemPressed;
  // Finds the item for a kind of pick in the menu on top, which is why the same call returns the
  // Cut menu's key once Cut is open.
  EXPECT_EQ(menu_pick_key(PickKind::Row), menu_item(ItemId::PasteRow));
  EXPECT_EQ(item_for_key(188), 1);  // F7: Cut
  EXPECT_EQ(menu_top(), window_get(WindowId::CutMenu));
  EXPECT_EQ(menu_item(ItemId::CutRow)->state, kItemPressed);
  EXPECT_EQ(menu_item(ItemId::CutCol)->state, kItemNormal);
  EXPECT_EQ(menu_pick_key(PickKind::Row), menu_item(ItemId::CutRow));
  EXPECT_EQ(left(2), " Paste \xDD");
  EXPECT_EQ(left(3), "  Cut  \xDD");
  EXPECT_EQ(left(4),
            "Mov\xB3"
            "Col\xB3");
  // The pick changes while Cut is open; leaving carries it back.
  menu_item(ItemId::CutRow)->state = kItemNormal;
  menu_item(ItemId::CutCel)->state = kItemPressed;
  EXPECT_EQ(item_for_key(27), 1);
  EXPECT_EQ(menu_top(), paste);
  // The way back has to clear as well as set: Row was pressed when Cut opened, and leaving it
  // pressed beside Cel would show two picks.
  EXPECT_EQ(menu_item(ItemId::PasteRow)->state, kItemNormal);
  EXPECT_EQ(menu_item(ItemId::PasteCel)->state, kItemPressed);
  EXPECT_EQ(journal, (std::vector<std::string>{"Cut", "Esc"}));
}

TEST_F(Menus, NestedMenusStepDownOneRowEach) {
  menus_show_area(AreaKind::Paste);
  Window* fix = window_get(WindowId::FixMenu);
  Window* help = window_get(WindowId::HelpMenu);
  // The second argument is the item of the current menu from which the new one is opened.
  menu_push(fix, menu_item(ItemId::PasteFix));
  menu_push(help, menu_item(ItemId::FixHlp));
  EXPECT_EQ(menu_count(), 3);
  // Two menus lie below Help, so everything moves by two: top 3 + 2 = 5, last key 15 + 2 = 17, map
  // 18 + 2 = 20.
  EXPECT_EQ(help->top, 5);
  EXPECT_EQ(help->bottom, 19);
  EXPECT_EQ(menu_item(ItemId::HelpPrv)->top, 17);
  EXPECT_EQ(window_get(WindowId::Map)->top, 20);
  // The map's item has its own rectangle, which must move with the window.
  EXPECT_EQ(window_item(WindowId::Map)->top, 20);
  EXPECT_EQ(fix->visible, 0);
  // Returns the menu that is on top after the pop, made visible again, and null when only the main
  // menu is left, which is never popped.
  EXPECT_EQ(menu_pop(), fix);
  EXPECT_EQ(fix->visible, 1);
  EXPECT_EQ(menu_pop(), window_get(WindowId::PasteMenu));
  EXPECT_EQ(menu_pop(), nullptr);
  EXPECT_EQ(window_get(WindowId::Map)->top, 18);
}

TEST_F(Menus, PushMovesACursorOnTheMenuOntoTheSameKeyBelow) {
  cursor_set(2, 9);  // on F5 of the Report Area main menu
  menu_push(window_get(WindowId::InputMenu), menu_item(ItemId::ReportIn));
  int column = 0;
  int r = 0;
  cursor_get(&column, &r, nullptr);
  // F5 started at row 9 and the Input menu lies one row lower, so the cursor moves to 10 and stays
  // on F5.
  EXPECT_EQ(r, 10);
}

// ---- hooks and the escape stack ----

std::string hook_trace;
// Removes itself while hooks_call is still going through the hooks. The test expects b and c to
// run regardless, so a removal during the walk must not shift or skip the others.
int hook_a(void*, int, Window*, WindowItem*) {
  hook_trace += "a";
  hook_remove(hook_a);
  return 0;
}
int hook_b(void*, int, Window*, WindowItem*) {
  hook_trace += "b";
  return 1;
}
int hook_c(void*, int, Window*, WindowItem*) {
  hook_trace += "c";
  return 0;
}

TEST_F(Menus, HooksRunOnceEachInSlotOrder) {
  hook_trace.clear();
  hook_add(hook_a);
  hook_add(hook_b);
  hook_add(hook_a);  // already present
  hook_add(hook_c);
  // The 1 from hook_b survives the later 0 from hook_c and does not stop the walk. The second
  // hook_add of hook_a had no effect, or the trace would hold another "a".
  EXPECT_EQ(hooks_call(0, nullptr, nullptr), 1);
  EXPECT_EQ(hook_trace, "abc");
  EXPECT_FALSE(hook_present(hook_a));
  hook_trace.clear();
  hook_remove(hook_b);
  EXPECT_EQ(hooks_call(0, nullptr, nullptr), 0);
  EXPECT_EQ(hook_trace, "c");
  hooks_clear();
  EXPECT_FALSE(hook_present(hook_c));
}

std::string escape_trace;
// An escape action takes itself off the stack; escape_y does the same, so each escape_run finds
// the next older activity.
void escape_x(void*) {
  escape_trace += "x";
  escape_remove(escape_x);
}
void escape_y(void*) {
  escape_trace += "y";
  escape_remove(escape_y);
}

TEST_F(Menus, EscapeRunsTheLatestActivity) {
  escape_trace.clear();
  escape_push(escape_x);
  escape_push(escape_y);
  // Removing x and pushing it again makes it the latest: the order y, x runs as x first, then y.
  escape_remove(escape_x);
  escape_push(escape_x);
  escape_run();
  escape_run();
  // The stack is empty by now, so this call adds neither a trace letter nor a journal word.
  escape_run();
  EXPECT_EQ(escape_trace, "xy");
  EXPECT_EQ(journal, (std::vector<std::string>{"Esc", "Esc"}));
  area_flags_set(kAreaReport | kAreaHelp);  // help shown: no journal word
  escape_push(escape_x);
  escape_run();
  EXPECT_EQ(journal.size(), 2u);
}

// ---- errors inside handlers ----

TEST_F(Menus, AnErrorInACommandIsShownAndReleasesTheKey) {
  set_command(ItemId::ReportFnd, [](Window*, WindowItem*) { raise_error(-124); });
  draw_all();
  // The error leaves item_for_key before the key is released, so run_protected returns -124 and
  // the item is still pressed. Releasing it is left to report_error below.
  int rc = run_protected([] { item_for_key(186); });
  EXPECT_EQ(rc, -124);
  EXPECT_EQ(menu_item(ItemId::ReportFnd)->state, kItemPressed);
  type_later("k");
  // report_error does not return normally either: it raises kErrQuiet once the message has been
  // dealt with, so it needs a protected call of its own.
  EXPECT_EQ(run_protected([rc] { report_error(rc); }), kErrQuiet);
  EXPECT_EQ(menu_item(ItemId::ReportFnd)->state, kItemNormal);
  EXPECT_EQ(pressed_item(), nullptr);
  EXPECT_EQ(cells(0, 8, 52), std::string(52, ' '));
}

TEST_F(Menus, ErrorMessagesByCode) {
  struct Case {
    int code;
    const char* text;
  };
  // -3 and -10 share one text, and the codes shown with a number in brackets carry their own
  // value, so those two rows differ in the code alone.
  const Case cases[] = {
      {-2, "Disk file full"},
      {-3, "Disk I/O error"},
      {-10, "Disk I/O error"},
      {-4, "Memory full"},
      {-108, "Virtual memory full"},
      {-124, "Internal vmem error!! (-124)"},
      {-101, "Internal vmem error!! (-101)"},
  };
  for (const Case& c : cases) {
    char buf[80];
    const int n = error_message(c.code, buf, sizeof buf);
    // The string is built from the returned length, so this checks that length along with the
    // text.
    EXPECT_EQ(std::string(buf, n), c.text);
  }
}

}  // namespace
