// The Paste Area on screen and its ruler's width command, through the real
// program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.hpp"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TrawlexResult run(const std::string& keys) {
  ScratchDir dir;
  TrawlexRun r;
  r.cwd = dir.path();
  r.keys = keys;
  return run_trawlex(r);
}

// The part of a dump row from screen column 8 on (the menus and the trail
// take columns 0-7, drawn with one cell per character).
std::string area_part(const TrawlexResult& r, int row) {
  const std::string line = r.line(row);
  // Skip eight characters of UTF-8.
  size_t i = 0;
  for (int chars = 0; chars < 8 && i < line.size(); ++chars) {
    i += (static_cast<unsigned char>(line[i]) >= 0xF0)   ? 4
         : (static_cast<unsigned char>(line[i]) >= 0xE0) ? 3
         : (static_cast<unsigned char>(line[i]) >= 0xC0) ? 2
                                                         : 1;
  }
  return line.substr(i);
}

// Pst without a Report Area pick only switches to the (empty) Paste Area.
TEST(PasteArea, EmptyGridInTheInitialView) {
  const TrawlexResult r = run("<F1>");
  const std::string column = "         │";  // 9 blanks and a separator
  EXPECT_EQ(area_part(r, 2),
            "        A    │    B    │    C    │    D    │    E    │    F    │   G");
  EXPECT_EQ(area_part(r, 3), "1   " + column + column + column + column + column + column)
      << "G is cut after 8 of its 9 positions";
  EXPECT_THAT(area_part(r, 24), StartsWith("22  "));
}

// The view scrolls when a select finds the cursor beyond a margin (the
// initial view's are positions 7 and 60, rows 5 and 16), centred on it.
TEST(PasteArea, ViewRecentresBeyondAMarginAndSnapsToTheGridsEnd) {
  // Position 61: the view starts at 61 - 33 + 1 = 29, C's separator.
  TrawlexResult r = run("<F1><Right*61><Enter>");
  const std::string from_29 = "    │    D    │    E    │";
  EXPECT_THAT(area_part(r, 2), StartsWith(from_29));
  EXPECT_THAT(r.line(0), HasSubstr("Col:G    Line:1"));
  // Back at 60 the cursor is inside the margins of the new view.
  r = run("<F1><Right*61><Enter><Left><Enter>");
  EXPECT_THAT(area_part(r, 2), StartsWith(from_29));
  // Row 17 (beyond the bottom margin): the view starts at row 17 - 10 + 1.
  r = run("<F1><Down*17><Enter>");
  EXPECT_THAT(area_part(r, 3), StartsWith("9   "));
  EXPECT_THAT(area_part(r, 24), StartsWith("30  "));
  // End of an empty grid: column ZZ, row 9998, the view snapped to the
  // grid's last position and row.
  r = run("<F1><End>");
  EXPECT_THAT(r.line(0), HasSubstr("Col:ZZ   Line:9999"));
  EXPECT_THAT(area_part(r, 2), EndsWith("│    ZZ"));
  EXPECT_THAT(area_part(r, 3), StartsWith("9978"));
  EXPECT_THAT(area_part(r, 24), StartsWith("9999"));
}

// The message line shows "[W%i] %b" for the cell under the cursor; the Rpt
// key goes back to the Report Area where its cursor was, and Pst without a
// pick comes back to the Paste Area's.
TEST(PasteArea, StatusShowsTheCursorsColumnWidthAndCell) {
  ScratchDir dir;
  dir.write("small.prn", "alpha    1.234\r\nbeta\r\ngamma    5.678");
  TrawlexRun run_keys;
  run_keys.cwd = dir.path();
  auto run_in_dir = [&](const std::string& keys) {
    run_keys.keys = "<F3><F1>small.prn<Enter><Enter><Esc><Right*9><F8><F1>" + keys;
    return run_trawlex(run_keys);
  };
  // A is 9 wide (positions 0..8, its separator 9), B 5 wide.
  EXPECT_THAT(run_in_dir("<Left><Right*9>").line(0), HasSubstr("[W9] alpha"));
  EXPECT_THAT(run_in_dir("<Right*10>").line(0), HasSubstr("[W5] 1.234"));
  EXPECT_THAT(run_in_dir("<Right*10><Down>").line(0), HasSubstr("[W5]  "));
  const TrawlexResult back = run_in_dir("<F1>");
  EXPECT_THAT(back.line(2), StartsWith("Report"));
  EXPECT_THAT(back.line(0), HasSubstr("small.prn (flat:66), Page 1"));
  EXPECT_THAT(back.line(0), HasSubstr("Col:10   Line:1"));
  // Pst without a Report Area pick (All pressed twice) goes back to where
  // the cursor was when the Paste Area was left.
  const TrawlexResult again = run_in_dir("<Right*10><Down*2><F1><F8><F8><F1>");
  EXPECT_THAT(again.line(2), StartsWith(" Paste"));
  EXPECT_THAT(again.line(0), HasSubstr("[W5] 5.678"));
  EXPECT_THAT(again.line(0), HasSubstr("Col:B    Line:3"));
}

TEST(WidthCommand, SetsWidensAndFits) {
  // Up from row 1 puts the cursor on the ruler; Enter selects it.
  TrawlexResult r = run("<F1><Up><Enter>");
  EXPECT_THAT(r.line(0), HasSubstr("[W9] Set width of column  A to (N/\u2190/\u2192):"));

  r = run("<F1><Up><Enter>20<Enter>");
  EXPECT_THAT(area_part(r, 2), StartsWith("             A          │    B    │"));
  EXPECT_THAT(r.line(0), HasSubstr("Set column width(s)")) << "width mode stays on";

  // 2 and Right widens by 2 and asks again with the new width.
  r = run("<F1><Up><Enter>2<Right>");
  EXPECT_THAT(r.line(0), HasSubstr("[W11] Set width of column  A"));
  EXPECT_THAT(area_part(r, 3), StartsWith("1              │"));

  // 0 fits the column to its cells: an empty column is 9 wide again. (A
  // select needs an event without one before it: the Right.)
  r = run("<F1><Up><Enter>30<Enter><Right><Enter>0<Enter>");
  EXPECT_THAT(area_part(r, 2), StartsWith("        A    │"));

  // 5000 stops at 2000; -3 sets 1.
  r = run("<F1><Up><Enter>5000<Enter><Right><Enter>");
  EXPECT_THAT(r.line(0), HasSubstr("[W2000] Set width of column  A"));
  r = run("<F1><Up><Enter>-3<Enter><Right><Enter>");
  EXPECT_THAT(r.line(0), HasSubstr("[W1] Set width of column  A"));

  r = run("<F1><Up><Enter>x<Enter>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't set column width(s) to x"));
}

}  // namespace
