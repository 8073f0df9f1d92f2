// Pst in process: what it leaves in the grid and the journal lines it
// writes (the markers in force, then the Pst line).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro/journal.hpp"
#include "paste/grid.hpp"
#include "paste/paste_commands.hpp"
#include "paste/paste_transfer.hpp"
#include "tests/report/report_fixture.hpp"

namespace {

std::vector<std::string>& journal() {
  static std::vector<std::string> lines;
  return lines;
}

class PasteJournal : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_TRUE(grid_clear_all());
    paste_install_commands();
    paste_pick = PastePick{};
    journal().clear();
    journal_set_sink([](JournalKind, std::string_view text) { journal().emplace_back(text); });
    journal_set_report_reference(0, 0);
  }
  void TearDown() override {
    journal_set_sink(nullptr);
    grid_reset_for_test();
    ReportTest::TearDown();
  }

  static std::string cell(int column, int row) {
    std::string text;
    EXPECT_EQ(run_protected([&] { text = std::string(grid_read_cell(column, row).view()); }), 0);
    return text;
  }
};

TEST_F(PasteJournal, PasteCutsAtTheMarkersAndJournalsThem) {
  // Markers at 0, 5 and 10.
  ASSERT_EQ(open_bytes("aaa  bbb  ccc\r\n  1  22\r\n"), 0);
  ASSERT_EQ(markers(), (std::vector<int>{0, 5, 10}));
  journal().clear();
  // From position 1 (inside the first column) to the end, both lines.
  report_pick = ReportPick{1, 0, 12, 1, 0};
  journal_set_report_reference(1, 0);
  int entered = 0;
  ASSERT_EQ(run_protected([&] { entered = paste_from_report(); }), 0);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(cell(0, 0), "aa") << "the first column is cut from the pick's left";
  EXPECT_EQ(cell(1, 0), "bbb");
  EXPECT_EQ(cell(0, 1), " 1") << "leading blanks stay";
  EXPECT_EQ(cell(1, 1), "22");
  EXPECT_EQ(cell(2, 1), "") << "a line shorter than the column gives no cell";
  EXPECT_EQ(grid_column(0).width, 4);
  EXPECT_EQ(grid_column(2).width, 3);
  EXPECT_EQ(paste_pick.first_column, 0);
  EXPECT_EQ(paste_pick.last_column, 2);
  EXPECT_EQ(paste_pick.last_row, 1);
  EXPECT_EQ(journal(), (std::vector<std::string>{"Cmark\t1 6 11 ", "Pst\t0 0 11 1 R"}))
      << "coordinates count from the reference point";
  EXPECT_EQ(grid_check(), nullptr);
}

TEST_F(PasteJournal, ManyMarkersGoOnCmarkaLines) {
  std::string line;
  for (int i = 0; i < 40; ++i) line += "xxxxxxx   ";
  ASSERT_EQ(open_bytes(line + "\r\n" + line + "\r\n"), 0);
  const std::vector<int> marks = markers();
  ASSERT_EQ(marks.size(), 40u);
  journal().clear();
  report_pick = ReportPick{0, 0, 9, 1, 0};
  ASSERT_EQ(run_protected([] { paste_from_report(); }), 0);
  ASSERT_GE(journal().size(), 3u);
  std::string numbers;
  for (size_t i = 0; i + 1 < journal().size(); ++i) {
    const std::string& l = journal()[i];
    const std::string head = i == 0 ? "Cmark\t" : "Cmarka\t";
    ASSERT_EQ(l.compare(0, head.size(), head), 0) << l;
    EXPECT_LT(l.size(), 73u + 6) << "a line ends once it reaches 73 characters";
    if (i + 2 < journal().size()) {
      EXPECT_GE(l.size(), 73u) << l;
    }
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
  report_pick = ReportPick{};
  ASSERT_EQ(run_protected([] { paste_from_report(); }), 0);
  EXPECT_EQ(journal(), std::vector<std::string>{"Pst"});
  EXPECT_FALSE(paste_pick.exists());
  EXPECT_EQ(area_flags & kAreaPaste, kAreaPaste);
}

}  // namespace
