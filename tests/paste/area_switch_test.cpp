// The switch back to the Report Area (Rpt) and the cancelling of the Report
// Area's pick keys, in one process with both areas installed.

#include <string>
#include <vector>

#include "area/area_cursor.hpp"
#include "area/pick.hpp"
#include "tests/paste/paste_fixture.hpp"
#include "tests/ui/scripted_macro.hpp"
#include "ui/journal.hpp"
#include "ui/menus.hpp"

namespace {

using scripted_macro::journal;
using scripted_macro::record_journal;

// Does nothing and serves only as an identity that hook_present() can look up after the switch.
int hook_c(void*, int, Window*, WindowItem*) { return 0; }
// Takes itself off the escape stack when it is called, so running it leaves no entry behind.
void escape_x(void*) { escape_remove(escape_x); }

class AreaSwitch : public PasteTest {
 protected:
  // The base fixture goes first; the journal is then emptied because it is shared between tests,
  // and the link routes new lines into it.
  void SetUp() override {
    PasteTest::SetUp();
    journal().clear();
    macro_link_install(MacroLink{.record = record_journal});
  }
  void TearDown() override {
    // An empty link detaches the recorder before the base fixture is torn down.
    macro_link_install(MacroLink{});
    PasteTest::TearDown();
  }
  // Eight bytes cover two three-letter keys, each with its one-byte border.
  static std::string left(int r) { return row(r).substr(0, 8); }
};

TEST_F(AreaSwitch, RptGoesBackToTheReportArea) {
  ASSERT_EQ(open_bytes("abc def\nghi jkl\n"), 0);
  area_set_cursor(app().areas, 3, 1);
  area_cursor_remember(app().areas, AreaKind::Report);
  app().report.pick = ReportPick{0, 0, 2, 1, 0};
  journal().clear();

  menus_show_area(AreaKind::Paste);
  EXPECT_EQ(area_flags(), kAreaPaste);
  EXPECT_EQ(window_get(WindowId::TopLine)->bottom, 2);
  EXPECT_EQ(window_get(WindowId::PasteArea)->visible, 1);
  EXPECT_EQ(window_get(WindowId::ReportArea)->visible, 0);
  // Not remembered by hand: the switch itself has to store 5,7 for the recall at the end.
  area_set_cursor(app().areas, 5, 7);
  draw_all();
  EXPECT_EQ(left(2), " Paste \xDD");
  // The literal is split because C is a hex digit: "\xB3Col" would be read as the escape \xB3C.
  EXPECT_EQ(left(3),
            "Rpt\xB3"
            "Col\xB3");
  // A pressed key, a hook and an escape handler are left pending, so the checks below show that
  // the switch clears each.
  menu_item(ItemId::PasteAll)->state = kItemPressed;
  hook_add(hook_c);
  escape_push(escape_x);

  EXPECT_EQ(item_for_key(182), 1);  // F1: Rpt
  EXPECT_EQ(area_flags(), kAreaReport);
  EXPECT_EQ(window_get(WindowId::ReportMenu)->visible, 1);
  EXPECT_EQ(window_get(WindowId::PasteMenu)->visible, 0);
  EXPECT_EQ(window_get(WindowId::PasteArea)->visible, 0);
  EXPECT_EQ(window_get(WindowId::TopLine)->bottom, 1);
  EXPECT_EQ(menu_item(ItemId::PasteAll)->state, kItemNormal);
  EXPECT_FALSE(hook_present(hook_c));
  EXPECT_EQ(escape_count(), 0);
  EXPECT_EQ(menu_count(), 1);
  // The report pick is cleared, the Report Area's cursor is back and the
  // Paste Area's is kept for the way back.
  EXPECT_FALSE(app().report.pick.exists());
  EXPECT_EQ(app().areas.cursor.x, 3);
  EXPECT_EQ(app().areas.cursor.y, 1);
  // This overwrites the current cursor, so the Report Area's position has to be checked before it.
  area_cursor_recall(app().areas, AreaKind::Paste);
  EXPECT_EQ(app().areas.cursor.x, 5);
  EXPECT_EQ(app().areas.cursor.y, 7);
  EXPECT_EQ(journal(), std::vector<std::string>{"Rpt"});
  EXPECT_EQ(left(2), "Report \xDD");
  EXPECT_EQ(left(3),
            "Pst\xB3"
            "Col\xB3");
}

TEST_F(AreaSwitch, ReportPicksCancelRunsTheFourCancelsOnlyWithAPick) {
  ASSERT_EQ(open_bytes("abc def\nghi jkl\n"), 0);
  WindowItem* row_key = menu_item(ItemId::ReportRow);
  // The pressed state is the witness: it survives the call without a pick and is reset by the one
  // with a pick.
  row_key->state = kItemPressed;
  report_picks_cancel(app().areas);
  EXPECT_EQ(row_key->state, kItemPressed) << "no pick: nothing is cancelled";
  app().report.pick = ReportPick{0, 1, 6, 1, 1};
  report_picks_cancel(app().areas);
  EXPECT_FALSE(app().report.pick.exists());
  for (ItemId id : {ItemId::ReportCol, ItemId::ReportRow, ItemId::ReportCel, ItemId::ReportAll}) {
    EXPECT_EQ(menu_item(id)->state, kItemNormal);
  }
}

}  // namespace
