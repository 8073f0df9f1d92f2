// Pst in process: what it leaves in the grid and the journal lines it
// writes (the markers in force, then the Pst line).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "paste/paste_transfer.hpp"
#include "tests/paste/paste_fixture.hpp"
#include "tests/ui/scripted_macro.hpp"
#include "ui/journal.hpp"

namespace {

using scripted_macro::journal;
using scripted_macro::record_journal;

// Drives a paste in process and checks both results: the cells, widths and pick left in the grid,
// and the lines sent to the journal. The fixture hooks a recorder into the macro link, so whatever
// is journaled lands in a shared list. A test opens report bytes, sets the pick by hand, then
// calls the paste inside run_protected. Tests that compare journal lines clear the list after
// opening, so that only the paste's own lines are left to compare.
class PasteJournal : public PasteTest {
 protected:
  void SetUp() override {
    PasteTest::SetUp();
    journal().clear();
    macro_link_install(MacroLink{.record = record_journal});
    app().journal.set_report(0, 0);
  }
  void TearDown() override {
    // The empty link goes in before the base teardown, so nothing done there reaches the recorder.
    macro_link_install(MacroLink{});
    PasteTest::TearDown();
  }
};

TEST_F(PasteJournal, PasteCutsAtTheMarkersAndJournalsThem) {
  // Markers at 0, 5 and 10.
  ASSERT_EQ(open_bytes("aaa  bbb  ccc\r\n  1  22\r\n"), 0);
  ASSERT_EQ(markers(), (std::vector<int>{0, 5, 10}));
  journal().clear();
  // From position 1 (inside the first column) to the end, both lines.
  app().report.pick = ReportPick{1, 0, 12, 1, 0};
  app().journal.set_report(1, 0);
  int entered = 0;
  ASSERT_EQ(run_protected([&] { entered = paste_from_report(app().paste); }), 0);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(cell(0, 0), "aa") << "the first column is cut from the pick's left";
  EXPECT_EQ(cell(1, 0), "bbb");
  EXPECT_EQ(cell(0, 1), " 1") << "leading blanks stay";
  EXPECT_EQ(cell(1, 1), "22");
  EXPECT_EQ(cell(2, 1), "") << "a line shorter than the column gives no cell";
  // The pick starts at 1 and the next marker is 5, so 4 positions remain; the last column runs
  // from 10 to the pick's right at 12, inclusive, giving 3.
  EXPECT_EQ(grid_column(app().grid, 0).width, 4);
  EXPECT_EQ(grid_column(app().grid, 2).width, 3);
  EXPECT_EQ(app().paste.pick.first_column, 0);
  EXPECT_EQ(app().paste.pick.last_column, 2);
  EXPECT_EQ(app().paste.pick.last_row, 1);
  // The pick's 1..12 less the reference column 1 gives 0..11, while the markers 0, 5, 10 are not
  // shifted but written one-based.
  EXPECT_EQ(journal(), (std::vector<std::string>{"Cmark\t1 6 11 ", "Pst\t0 0 11 1 R"}))
      << "coordinates count from the reference point";
  EXPECT_EQ(grid_check(app().grid), nullptr);
}

TEST_F(PasteJournal, LongPicksArePastedInBatchesInOrder) {
  // One page (page length 0) of 150 lines of 910 characters: more than one
  // batch of line copies.
  std::string text;
  char line[16];
  for (int i = 0; i < 150; ++i) {
    std::snprintf(line, sizeof line, "L%04d", i);
    text += line + std::string(900, ' ');
    std::snprintf(line, sizeof line, "R%04d", i);
    text += std::string(line) + "\r\n";
  }
  ASSERT_EQ(open_bytes(text, ReportFormat::Flat, 0), 0);
  ASSERT_EQ(markers(), (std::vector<int>{0, 905}));
  app().report.pick = ReportPick{0, 0, 909, 149, 0};
  ASSERT_EQ(run_protected([] { paste_from_report(app().paste); }), 0);
  for (int r = 0; r < 150; ++r) {
    std::snprintf(line, sizeof line, "L%04d", r);
    ASSERT_EQ(cell(0, r), line) << "row " << r;
    std::snprintf(line, sizeof line, "R%04d", r);
    ASSERT_EQ(cell(1, r), line) << "row " << r;
  }
  EXPECT_EQ(grid_extent(app().grid).rows, 150);
  // The width is the distance between the markers, 905 - 0, although the stored text is only 5
  // characters.
  EXPECT_EQ(grid_column(app().grid, 0).width, 905);
  EXPECT_EQ(grid_check(app().grid), nullptr);
}

TEST_F(PasteJournal, ManyMarkersGoOnCmarkaLines) {
  std::string line;
  for (int i = 0; i < 40; ++i) line += "xxxxxxx   ";
  ASSERT_EQ(open_bytes(line + "\r\n" + line + "\r\n"), 0);
  const std::vector<int> marks = markers();
  ASSERT_EQ(marks.size(), 40u);
  journal().clear();
  // The pick covers just the first of the 40 columns, yet all 40 markers are expected in the
  // journal.
  app().report.pick = ReportPick{0, 0, 9, 1, 0};
  ASSERT_EQ(run_protected([] { paste_from_report(app().paste); }), 0);
  ASSERT_GE(journal().size(), 3u);
  std::string numbers;
  for (size_t i = 0; i + 1 < journal().size(); ++i) {
    const std::string& l = journal()[i];
    const std::string head = i == 0 ? "Cmark\t" : "Cmarka\t";
    ASSERT_EQ(l.compare(0, head.size(), head), 0) << l;
    // The size includes the head. A line still at 72 takes one more number of at most 4 characters
    // ("391 "), so it ends at 76 or less.
    EXPECT_LT(l.size(), 73u + 6) << "a line ends once it reaches 73 characters";
    // The last marker line is exempt, since the numbers may run out before it is full.
    if (i + 2 < journal().size()) {
      EXPECT_GE(l.size(), 73u) << l;
    }
    // Joining the numbers without their heads checks order and completeness wherever the lines
    // were split.
    numbers += l.substr(head.size());
  }
  std::string expected;
  for (int m : marks) expected += std::to_string(m + 1) + " ";
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(journal().back(), "Pst\t0 0 9 1 R");
}

TEST_F(PasteJournal, PasteWithoutAPickOnlySwitches) {
  ASSERT_EQ(open_bytes("abc\r\n"), 0);
  journal().clear();
  app().report.pick = ReportPick{};
  ASSERT_EQ(run_protected([] { paste_from_report(app().paste); }), 0);
  // With no pick the line carries neither coordinates nor a preceding Cmark line.
  EXPECT_EQ(journal(), std::vector<std::string>{"Pst"});
  EXPECT_FALSE(app().paste.pick.exists());
  EXPECT_EQ(area_flags() & kAreaPaste, kAreaPaste);
}

}  // namespace
