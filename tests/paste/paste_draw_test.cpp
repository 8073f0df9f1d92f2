// What paste_draw puts into video memory: texts cut and padded to their
// columns, the pick highlighted, separators never, a MOVE/COPY target as an
// outline that wins over the pick.

#include <gtest/gtest.h>

#include <string>

#include "paste/paste_area.hpp"
#include "tests/report/report_fixture.hpp"

namespace {

class PasteDraw : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_EQ(run_protected([] {
                grid_write_cell(app().grid, 0, 0, "abcdefghijkl");
                grid_write_cell(app().grid, 1, 0, "xy");
                grid_write_cell(app().grid, 1, 1, "pq");
                grid_set_column(app().grid, 0, 0, 9, 1);
                grid_set_column(app().grid, 1, 0, 9, 2);
                grid_recount(app().grid, 0, 1, false);
              }),
              0);
    paste_set_view(app().paste, 0, 0, 67, 21);
    normal_ = attr_table[3];
  }

  // Attributes of positions x1..x2 on grid row y: 'N' normal, 'H' highlight.
  static std::string attrs(int x1, int x2, int y, uint8_t normal) {
    std::string out;
    for (int x = x1; x <= x2; ++x) {
      out += attr_at(kPasteScreenLeft + x, kPasteScreenTop + y) == normal ? 'N' : 'H';
    }
    return out;
  }
  static int attr_at(int column, int r) { return video_cell(column, r).attr; }
  static std::string text(int x1, int count, int y) {
    return row(kPasteScreenTop + y).substr(kPasteScreenLeft + x1, count);
  }

  uint8_t normal_ = 0;
};

TEST_F(PasteDraw, TextsAreCutAndPaddedToTheirColumns) {
  paste_draw_view(app().paste);
  EXPECT_EQ(text(0, 20, 0), "abcdefghi\xb3xy       \xb3");
}

TEST_F(PasteDraw, PickIsHighlightedButNotItsSeparator) {
  app().paste.pick = PastePick{0, 0, 1, 1, 0};
  paste_draw_view(app().paste);
  EXPECT_EQ(attrs(0, 20, 0, normal_), "HHHHHHHHHNHHHHHHHHHNN");
  EXPECT_EQ(attrs(0, 20, 2, normal_), std::string(21, 'N'));
}

TEST_F(PasteDraw, TargetOutlineWinsOverThePick) {
  app().paste.pick = PastePick{0, 0, 1, 1, 0};
  app().paste.outline = PasteOutline{1, 0, 2, 2};  // B1:C3
  paste_draw_view(app().paste);
  // First and last rows of the target: whole segments; between them only
  // the target's left edge (B's start) and right edge (C's end).
  // B is 10..18, C 20..28, their separators 19 and 29.
  EXPECT_EQ(attrs(10, 29, 0, normal_), "HHHHHHHHHNHHHHHHHHHN");
  EXPECT_EQ(attrs(10, 29, 1, normal_), "HNNNNNNNNNNNNNNNNNHN") << "B2 is not drawn as picked";
  EXPECT_EQ(attrs(10, 29, 2, normal_), "HHHHHHHHHNHHHHHHHHHN");
  EXPECT_EQ(attrs(0, 8, 1, normal_), "HHHHHHHHH") << "A2 keeps the pick highlight";
}

TEST_F(PasteDraw, RulerNamesAreCentredAndAOneWideTwoLetterColumnHasNone) {
  // A .. AA one position wide (starts 0, 2, .. 52), AB nine wide from 54.
  for (int k = 0; k <= 26; ++k)
    grid_set_column(app().grid, k, 0, 1, grid_column(app().grid, k).rows);
  grid_layout(app().grid);
  paste_draw_view(app().paste);
  std::string one_wide;
  for (char c = 'A'; c <= 'Z'; ++c) one_wide += std::string(1, c) + "\xb3";
  EXPECT_EQ(row(2).substr(kPasteScreenLeft), one_wide + " \xb3    AB   \xb3 AC ");
}

}  // namespace
