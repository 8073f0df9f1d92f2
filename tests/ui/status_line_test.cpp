// The status text, the position display, the trail and the map.

#include "ui/status_line.hpp"

#include <string>

#include "tests/ui/ui_fixture.hpp"
#include "ui/area_link.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"

namespace {

// One fake area: what the providers answer.
struct Fake {
  // Static members give both fake areas one shared state that a test can change between calls.
  static std::string report_text;
  static std::string paste_text;
  static int x, y, column;
  static int width, height;
  static AreaView view;
  // SetUp puts -1 here, a value no expected jump produces, so a scroll that never happened cannot
  // pass for a jump to 0.
  static int scrolled_x, scrolled_y;
};
std::string Fake::report_text;
std::string Fake::paste_text;
int Fake::x, Fake::y, Fake::column;
int Fake::width, Fake::height;
AreaView Fake::view;
int Fake::scrolled_x, Fake::scrolled_y;

// Copies at most size characters without a terminator and answers the count copied, as
// AreaLink::status_text requires.
int put(const std::string& text, char* buf, int size) {
  const int n = std::min<int>(size, static_cast<int>(text.size()));
  text.copy(buf, n);
  return n;
}

// An area that answers from Fake.
class FakeArea final : public AreaLink {
 public:
  explicit FakeArea(bool paste) : paste_(paste) {}
  void cursor(int* x, int* y) const override {
    *x = Fake::x;
    *y = Fake::y;
  }
  // The Report Area answers a 1-based position, so x = 4 gives 5, while the Paste Area answers its
  // 0-based grid column unchanged.
  int position_column() const override { return paste_ ? Fake::column : Fake::x + 1; }
  void size(int* w, int* h) const override {
    *w = Fake::width;
    *h = Fake::height;
  }
  AreaView visible_part() const override { return Fake::view; }
  void scroll_to(int x, int y) override {
    Fake::scrolled_x = x;
    Fake::scrolled_y = y;
  }
  int status_text(char* buf, int size) const override {
    return put(paste_ ? Fake::paste_text : Fake::report_text, buf, size);
  }

 private:
  bool paste_;
};
// area_link_install keeps the bare pointer, so the fakes have static storage and outlive each test
// that installs them.
FakeArea fake_report(false);
FakeArea fake_paste(true);

class Status : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Fake::report_text.clear();
    Fake::paste_text.clear();
    Fake::x = Fake::y = Fake::column = 0;
    Fake::width = Fake::height = 0;
    // Both ends are inclusive: 0 to 71 is 72 positions and 0 to 22 is 23 lines.
    Fake::view = AreaView{0, 0, 71, 22};
    Fake::scrolled_x = Fake::scrolled_y = -1;
    // Installed after the base set-up has run app_init, so these links replace whatever stood in
    // the two slots.
    area_link_install(AreaKind::Report, &fake_report);
    area_link_install(AreaKind::Paste, &fake_paste);
  }
};

TEST_F(Status, TextByTheFirstRuleThatApplies) {
  struct Case {
    const char* label;
    uint16_t flags;
    const char* report;  // the Report Area's own status text ("" without a file)
    const char* text;
  };
  // The rows overlap on purpose: help and the picker must win even when the Report File has a text
  // of its own, and the Paste Area must show its cell text rather than the file's.
  const Case cases[] = {
      {"no Report File", kAreaReport, "", "Press the Hlp-F10 key for Help"},
      {"a Report File", kAreaReport, "a.txt (flat:66), Page 9999", "a.txt (flat:66), Page 9999"},
      {"help over a file", kAreaReport | kAreaHelp, "a.txt (flat:66), Page 1",
       "To exit from Help, press Esc"},
      {"help from the Paste Area", 5, "", "To exit from Help, press Esc"},
      {"directory picker", kAreaReport | kAreaPicker, "a.txt (flat:66), Page 1",
       "To select a file, move the cursor and press Enter"},
      {"Paste Area", kAreaPaste, "a.txt (flat:66), Page 1", "[W9] total"},
  };
  Fake::paste_text = "[W9] total";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    area_flags_set(c.flags);
    Fake::report_text = c.report;
    status_update();
    EXPECT_EQ(status_text(), c.text);
  }
}

TEST_F(Status, AreaItemShowsTheStatusTextWhenItBecomesCurrent) {
  Fake::report_text = "DATA.CSV (csv:66:;), Page 3";
  draw_all();
  Window* area = window_get(WindowId::ReportArea);
  item_make_current(area, area->items);
  // The text is 27 characters long, so the 28th cell checks that a blank follows it.
  EXPECT_EQ(cells(0, 8, 28), "DATA.CSV (csv:66:;), Page 3 ");
  EXPECT_TRUE(area->items->state & kItemCurrent);
  message_clear();  // recomputes and marks the item not current
  EXPECT_FALSE(area->items->state & kItemCurrent);
}

TEST_F(Status, PositionShowsTheAreaCursorOnlyWhileAnAreaItemIsCurrent) {
  Window* area = window_get(WindowId::ReportArea);
  // The fake cursor counts from 0 and the display from 1, so (4, 9) must appear as 5 in column 64
  // and 10 in column 74.
  Fake::x = 4;
  Fake::y = 9;
  position_show(true);
  EXPECT_EQ(cells(0, 64, 16), "5         10    ");
  // A menu item current: the numbers are blanked once.
  area->items->state = kItemNormal;
  position_show(false);
  EXPECT_EQ(cells(0, 64, 16), std::string(16, ' '));
  // Back on the area: shown again even though they did not change.
  area->items->state |= kItemCurrent;
  // Neither x nor y has changed since the first display, so a comparison of the numbers alone
  // would leave the field blank here.
  position_show(false);
  EXPECT_EQ(cells(0, 64, 16), "5         10    ");
  Fake::y = 9998;
  position_show(false);
  EXPECT_EQ(cells(0, 74, 6), "9999  ");
}

TEST_F(Status, PasteAreaColumnsByName) {
  area_flags_set(kAreaPaste);
  window_item(WindowId::PasteArea)->state = kItemNormal | kItemCurrent;
  struct Case {
    int column;
    const char* field;
  };
  // Names run like spreadsheet columns: 26 of one letter (0 to 25), then 26 * 26 = 676 of two.
  // Index 26 is therefore AA, and 26 + 676 - 1 = 701 is ZZ, the last two-letter name.
  for (const Case c : {Case{0, "A    "}, Case{25, "Z    "}, Case{26, "AA   "}, Case{27, "AB   "},
                       Case{701, "ZZ   "}}) {
    Fake::column = c.column;
    position_show(true);
    EXPECT_EQ(cells(0, 64, 5), c.field);
  }
}

TEST_F(Status, TrailNamesEveryOpenMenu) {
  menus_show_area(AreaKind::Paste);
  // Each push adds a row to the trail under the area's own name, so Paste, Cut and Help end up on
  // rows 2, 3 and 4.
  menu_push(window_get(WindowId::CutMenu), menu_item(ItemId::PasteCut));
  menu_push(window_get(WindowId::HelpMenu), menu_item(ItemId::CutHlp));
  trail_draw();
  EXPECT_EQ(cells(2, 0, 8), " Paste \xDD");
  EXPECT_EQ(cells(3, 0, 8), "  Cut  \xDD");
  EXPECT_EQ(cells(4, 0, 8), " Help  \xDD");
  // attr_at takes the column first, unlike cells, so both checks look at row 3, the Cut entry: its
  // first cell is reversed and its edge in column 7 is not.
  EXPECT_EQ(attr_at(0, 3), attr_reverse(attr_table[10]));
  EXPECT_EQ(attr_at(7, 3), attr_table[10]);
}

TEST_F(Status, MapShowsTheViewOfALongPageAndJumps) {
  Fake::width = 72;
  Fake::height = 300;
  Fake::view = AreaView{0, 0, 71, 22};
  Window* map = window_get(WindowId::Map);
  map_draw(map);
  EXPECT_EQ(cells(18, 0, 8), "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\x1E");
  for (int r = 19; r <= 22; ++r) EXPECT_EQ(cells(r, 0, 8), "       \xB3");
  EXPECT_EQ(cells(23, 0, 8), "       \x1F");
  EXPECT_EQ(cells(24, 0, 8), "\x11-map-\x10 ");
  // A click on the bottom-left cell scrolls to about line 250.
  cursor_set(0, 23);
  WindowItem* item = map->items;
  item->last_select = 0;
  map_handler(1, map, item);
  EXPECT_EQ(Fake::scrolled_x, 0);
  // Row 23 is the sixth map row, index 5, and 5 * 50 = 250 is its first line.
  EXPECT_EQ(Fake::scrolled_y, 250);
  // The right column (the arrows) and the bottom row are the area's far edges.
  cursor_set(7, 24);
  map_handler(1, map, item);
  EXPECT_EQ(Fake::scrolled_x, 72);
  EXPECT_EQ(Fake::scrolled_y, 300);
}

TEST_F(Status, MapDarkensUnderTheMouseAndLightensWhenItLeaves) {
  Fake::width = 72;
  // A page of 23 lines is wholly inside the view 0 to 22, so the middle rows are shaded too and
  // row 20 can show the change of shade.
  Fake::height = 23;
  Window* map = window_get(WindowId::Map);
  map_draw(map);
  EXPECT_EQ(cells(20, 0, 7), std::string(7, '\xB1'));
  map_handler(0, map, map->items);
  EXPECT_EQ(cells(20, 0, 7), std::string(7, '\xB2'));
  EXPECT_EQ(cells(0, 8, 23), "Map: Scroll text window");
  // A view change keeps the dark shade while the mouse is there.
  map_update();
  EXPECT_EQ(cells(18, 0, 1), "\xB2");
  // Passing another window's item stands for the mouse moving off the map. That must both restore
  // the light shade and clear the map's hint from the message line.
  hooks_call(0, window_get(WindowId::ReportArea), window_item(WindowId::ReportArea));
  EXPECT_EQ(cells(20, 0, 7), std::string(7, '\xB1'));
  EXPECT_EQ(cells(0, 8, 23), std::string(23, ' '));
}

TEST_F(Status, NestedMapHasOneRowFewer) {
  Fake::width = 72;
  Fake::height = 60;
  Fake::view = AreaView{0, 50, 71, 59};
  // The pushed menu takes a row from the map, whose top moves from 18 to 19.
  menu_push(window_get(WindowId::InputMenu), menu_item(ItemId::ReportIn));
  Window* map = window_get(WindowId::Map);
  map_draw(map);
  // The difference of 5 spans six screen rows, 19 to 24: five of map and the label row below them.
  EXPECT_EQ(map->bottom - map->top, 5);
  // lines 50..59 of 60 fall in the last of five rows (rows 19..23)
  EXPECT_EQ(cells(22, 0, 7), std::string(7, ' '));
  // Each of the five rows stands for 60 / 5 = 12 lines. Row 23 covers 48 to 59, which holds the
  // whole view, while row 22 covers 36 to 47 and stays blank.
  EXPECT_EQ(cells(23, 0, 8), "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\x1F");
  EXPECT_EQ(cells(19, 0, 8), "       \x1E");
}

}  // namespace
