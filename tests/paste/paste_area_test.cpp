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
