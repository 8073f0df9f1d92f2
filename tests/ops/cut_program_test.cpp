// The Cut and Fix commands through the real program: a small report is
// pasted, the keys of a case run, and the whole Paste Area is written to a
// CSV file, which is read back with the tests' own reader; the screen dump
// and the alerts echoed on standard error are checked too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/harness.hpp"
#include "tests/paste/csv_text.hpp"

namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using Rows = std::vector<std::vector<std::string>>;

// Three columns at 0, 9 and 18: A and B 9 wide, C 2 wide.
constexpr char kSmall[] =
    "a1       b1       c1\r\na2       b2       c2\r\na3       b3       c3\r\n";
// Opens the report, picks the whole page and pastes it: A1:C3, the Col key
// pressed, the Paste Area's main menu shown.
constexpr char kPaste[] = "<F3><F1>report.prn<Enter><Enter><Esc><F8><F1>";
// From the Paste Area's main menu: All, then the CSV file.
constexpr char kWrite[] = "<F8><F3><F7>out.csv<Enter><Enter>";

struct Case {
  const char* label;
  const char* keys;  // ending in the Paste Area's main menu
  Rows cells;
};

class CutProgram : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("report.prn", kSmall); }

  // Runs the program on the report; out.csv goes first.
  TrawlexResult run(const std::string& keys, const std::string& report_keys = kPaste) {
    std::filesystem::remove(dir_.file("out.csv"));
    TrawlexRun r;
    r.cwd = dir_.path();
    r.keys = report_keys + keys;
    return run_trawlex(r);
  }

  // The cells of out.csv (a final 0x1A, if any, ends the data).
  Rows written() const {
    std::string bytes = dir_.read("out.csv");
    if (!bytes.empty() && bytes.back() == '\x1a') bytes.pop_back();
    CsvRows rows;
    std::string error;
    EXPECT_TRUE(csv_parse_rows(bytes, "\r\n", rows, error)) << error;
    Rows texts;
    for (const auto& row : rows) {
      texts.emplace_back();
      for (const CsvCell& c : row) texts.back().push_back(c.text);
    }
    return texts;
  }

  // Runs `keys` after the paste, writes the Paste Area and compares.
  void expect_cells(const std::string& keys, const Rows& want) {
    const TrawlexResult r = run(keys + kWrite);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(written(), want) << keys << "\n" << r.screen_text() << r.stderr_text;
  }

  // Each case's keys after the paste, and the Paste Area written.
  template <size_t N>
  void expect_cases(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      expect_cells(c.keys, c.cells);
    }
  }

  ScratchDir dir_;
};

// Col picks A (F2 twice: the first releases the pasted block's Col key);
// S-Right*10 stretches it over B.
TEST_F(CutProgram, MoveCopyAndTranspose) {
  const Case cases[] = {
      {"move column A to D2",
       "<F7><F2><F2><Enter><F1><Right*25><Down><Enter><F1><Esc>",
       {{"", "b1", "c1", ""}, {"", "b2", "c2", "a1"}, {"", "b3", "c3", "a2"}, {"", "", "", "a3"}}},
      {"copy column A one row down onto itself",
       "<F7><F2><F2><Enter><F3><Down><Enter><F3><Esc>",
       {{"a1", "b1", "c1"}, {"a1", "b2", "c2"}, {"a2", "b3", "c3"}, {"a3", "", ""}}},
      {"copy column A transposed into row 1 from D",
       "<F7><F2><F2><Enter><F3><F5><Right*25><Enter><F3><Esc>",
       {{"a1", "b1", "c1", "a1", "a2", "a3"},
        {"a2", "b2", "c2", "", "", ""},
        {"a3", "b3", "c3", "", "", ""}}},
      {"Trn pressed twice copies as it stands",
       "<F7><F2><F2><Enter><F3><F5><F5><Right*25><Enter><F3><Esc>",
       {{"a1", "b1", "c1", "a1"}, {"a2", "b2", "c2", "a2"}, {"a3", "b3", "c3", "a3"}}},
      {"move A:B one column right over itself",
       "<F7><F2><F2><Enter><S-Right*10><F1><Enter><F1><Esc>",
       {{"", "a1", "b1"}, {"", "a2", "b2"}, {"", "a3", "b3"}}},
      {"move of the target onto the source itself changes nothing",
       "<F7><F2><F2><Enter><F1><Enter><F1><Esc>",
       {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}}},
  };
  expect_cases(cases);
}

TEST_F(CutProgram, AMoveShowsTheMovedBlockAndItsStatus) {
  const TrawlexResult r = run("<F7><F2><F2><Enter><F1><Right*25><Down><Enter><F1>");
  EXPECT_THAT(r.line(0), HasSubstr("[W9] a1"));
  EXPECT_THAT(r.line(3), HasSubstr("1            │b1       │c1│         │"));
  EXPECT_THAT(r.line(5), HasSubstr("3            │b3       │c3│a2       │"));
  EXPECT_THAT(r.line(6), HasSubstr("4            │         │  │a3       │"));
}

TEST_F(CutProgram, TargetsBeyondTheGridAreRefusedUntilMovedBack) {
  // A:B with its target at ZZ would reach column 702; at ZY it fits.
  TrawlexResult r =
      run("<F7><F2><F2><Enter><S-Right*10><F1><End><End><C-PgUp><Enter><F1><Enter>"
          "<S-Tab><S-Tab><Enter><F1><Esc>" +
          std::string(kWrite));
  EXPECT_THAT(r.stderr_text,
              HasSubstr("trawlex: MOVE \"to\" region is beyond Paste Area boundary"));
  Rows cells = written();
  ASSERT_EQ(cells.size(), 3u);
  ASSERT_EQ(cells[0].size(), 702u);
  EXPECT_EQ(cells[0][0] + cells[0][1] + cells[0][2], "c1");
  EXPECT_EQ(cells[0][700] + "," + cells[0][701], "a1,b1");
  EXPECT_EQ(cells[2][700] + "," + cells[2][701], "a3,b3");

  // Column A at ZZ, row 9999: its rows would pass 9999; two rows up it fits,
  // the grid's last column and row.
  r = run("<F7><F2><F2><Enter><F1><End><End><Enter><F1><Enter><Up*2><Enter><F1><Esc>");
  EXPECT_THAT(r.stderr_text, HasSubstr("MOVE \"to\" region is beyond Paste Area boundary"));
  EXPECT_THAT(r.line(0), HasSubstr("[W9] a1"));
  EXPECT_THAT(r.line(22), AllOf(HasSubstr("│9997 "), EndsWith("│a1")));
  EXPECT_THAT(r.line(24), AllOf(HasSubstr(" 9999 "), EndsWith("│a3")));
}

TEST_F(CutProgram, ATransposeThatDoesNotFitIsRefusedAndTrnOffFits) {
  // Column A transposed is three columns wide: from ZY it does not fit.
  const TrawlexResult r =
      run("<F7><F2><F2><Enter><F3><F5><End><End><C-PgUp><S-Tab><S-Tab><Enter><F3><Enter>"
          "<F5><F3><Esc>" +
          std::string(kWrite));
  EXPECT_THAT(r.stderr_text,
              HasSubstr("trawlex: COPY \"to\" region is beyond Paste Area boundary"));
  const Rows cells = written();
  ASSERT_EQ(cells.size(), 3u);
  ASSERT_EQ(cells[0].size(), 701u);
  EXPECT_EQ(cells[0][700] + cells[1][700] + cells[2][700], "a1a2a3");
  EXPECT_EQ(cells[0][0], "a1");
}

TEST_F(CutProgram, MoveCopyAndTransposeSayWhatTheyNeed) {
  const TrawlexResult r = run("<F7><F2><F1><Enter><F3><Enter><F5><Enter>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: MOVE needs a picked region"));
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: COPY needs a picked region"));
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: TRANSPOSE needs a MOVE or COPY first"));
}

TEST_F(CutProgram, InsertOpensColumnsOrRows) {
  const Case cases[] = {
      {"a Col pick on B inserts a column",
       "<F7><F2><F2><Right*10><Enter><F7><Esc>",
       {{"a1", "", "b1", "c1"}, {"a2", "", "b2", "c2"}, {"a3", "", "b3", "c3"}}},
      {"a Cel pick inserts a whole column",
       "<F7><F6><Right*10><Down><Enter><F7><Esc>",
       {{"a1", "", "b1", "c1"}, {"a2", "", "b2", "c2"}, {"a3", "", "b3", "c3"}}},
      {"a Row pick on row 2 inserts a row",
       "<F7><F4><Down><Enter><F7><Esc>",
       {{"a1", "b1", "c1"}, {"", "", ""}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}}},
      {"inserting beyond the last column moves nothing",
       "<F7><F2><F2><Right*30><Enter><F7><Esc>",
       {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}}},
  };
  expect_cases(cases);
  const TrawlexResult r = run("<F7><F2><F7><Enter>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: INSERT needs a picked region"));
}

TEST_F(CutProgram, DeleteClosesWholeColumnsAndRowsAndEmptiesBlocks) {
  const Case cases[] = {
      {"a Col pick over every row closes the gap",
       "<F7><F2><F2><Right*10><Enter><F9>y<Esc>",
       {{"a1", "c1"}, {"a2", "c2"}, {"a3", "c3"}}},
      {"a Row pick over every column closes the gap",
       "<F7><F4><Down><Enter><F9>y<Esc>",
       {{"a1", "b1", "c1"}, {"a3", "b3", "c3"}}},
      {"a Row pick on the last used row only empties it",
       "<F7><F4><Down*2><Enter><F9>y<Esc>",
       {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}}},
      {"a Cel pick empties its cell",
       "<F7><F6><Right*10><Down><Enter><F9>y<Esc>",
       {{"a1", "b1", "c1"}, {"a2", "", "c2"}, {"a3", "b3", "c3"}}},
      {"a Col pick moved down from row 1 empties the block",
       "<F7><F2><F2><Right*10><Enter><S-Down><F9>y<Esc>",
       {{"a1", "b1", "c1"}, {"a2", "", "c2"}, {"a3", "", "c3"}}},
      {"answered no, nothing changes",
       "<F7><F2><F2><Right*10><Enter><F9>n<Esc>",
       {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}}},
  };
  expect_cases(cases);
}

TEST_F(CutProgram, DeleteAsksAboutWhatIsPicked) {
  struct Question {
    const char* keys;
    const char* asked;
  } const questions[] = {
      {"<F7><F2><F2><Right*10><Enter><F9>", "DELETE the picked column(s)? (Y/N)"},
      {"<F7><F4><Down><Enter><F9>", "DELETE the picked row(s)? (Y/N)"},
      {"<F7><F2><F2><Right*10><Enter><S-Down><F9>", "DELETE the picked cell(s)? (Y/N)"},
      {"<F7><F8><F9>", "DELETE the entire Paste Area? (Y/N)"},
  };
  for (const Question& q : questions)
    EXPECT_THAT(run(q.keys).line(0), HasSubstr(q.asked)) << q.keys;
  // The whole Paste Area emptied: the cursor at A1, no pick key pressed.
  const TrawlexResult r = run("<F7><Right*12><Down*2><F8><F9>y");
  EXPECT_THAT(r.line(3), HasSubstr("1            │         │         │"));
  EXPECT_THAT(r.line(0), HasSubstr("Col:A    Line:1"));
  EXPECT_THAT(run("<F7><F2><F9><Enter>").stderr_text,
              HasSubstr("trawlex: DELETE needs a picked region"));
}

TEST_F(CutProgram, MergeAndDivide) {
  const Case cases[] = {
      {"merging A and B",
       "<F5><F2><F2><Enter><S-Right*10><F1>y<Esc>",
       {{"a1b1", "c1"}, {"a2b2", "c2"}, {"a3b3", "c3"}}},
      {"merging answered no",
       "<F5><F2><F2><Enter><S-Right*10><F1>n<Esc>",
       {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}}},
      {"dividing A after its first character",
       "<F5><F2><F2><Enter><F3><Right><Enter><Esc>",
       {{"a", "1", "b1", "c1"}, {"a", "2", "b2", "c2"}, {"a", "3", "b3", "c3"}}},
      {"dividing A at its first character moves every cell whole",
       "<F5><F2><F2><Enter><F3><Enter><Esc>",
       {{"", "a1", "b1", "c1"}, {"", "a2", "b2", "c2"}, {"", "a3", "b3", "c3"}}},
      {"a select outside the pick does not divide; Esc ends DIVIDE",
       "<F5><F2><F2><Enter><F3><Right*12><Enter><Esc><Left*12><Enter><Esc>",
       {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}}},
  };
  expect_cases(cases);
  // A merged column is as wide as its slots; a divided 9-wide column at 4
  // gives 4 and 5.
  EXPECT_THAT(run("<F5><F2><F2><Enter><S-Right*10><F1>y").line(0), HasSubstr("[W4] a1b1"));
  const TrawlexResult r = run("<F5><F2><F2><Enter><F3><Right*4><Enter><Left*4>");
  EXPECT_THAT(r.line(0), HasSubstr("[W4] a1"));
  EXPECT_THAT(r.line(2), HasSubstr("A  │    B    │    C    │D │"))
      << "the new column, left empty, has width 9";
  const TrawlexResult refused = run("<F5><F2><F2><Enter><F1><Enter><F2><F3><Enter>");
  EXPECT_THAT(refused.stderr_text,
              HasSubstr("trawlex: Picked region to MERGE must be two or more columns"));
  EXPECT_THAT(refused.stderr_text, HasSubstr("trawlex: DIVIDE needs a picked column"));
}

TEST_F(CutProgram, EditTypesOverAndEscPutsBackEveryByte) {
  const Case cases[] = {
      {"typing over, Enter to the next cell, Edt again keeps it",
       "<F5><F2><F2><Enter><F5>XY<Enter>Z<F5><Esc>",
       {{"XY", "b1", "c1"}, {"Z2", "b2", "c2"}, {"a3", "b3", "c3"}}},
      {"a typed accented character is one cell character, written as UTF-8",
       "<F5><F2><F2><Enter><F5>\xc3\xa9<F5><Esc>",
       {{"\xc3\xa9"
         "1",
         "b1", "c1"},
        {"a2", "b2", "c2"},
        {"a3", "b3", "c3"}}},
      {"Ins and Del inside a cell",
       "<F5><F2><F2><Enter><F5><Ins>q<Enter><Right><Del><F5><Esc>",
       {{"qa1", "b1", "c1"}, {"a", "b2", "c2"}, {"a3", "b3", "c3"}}},
      {"Esc answered yes restores the cells, one emptied, one filled",
       "<F5><F2><F2><Down*3><Enter><S-Right*10><F5>new<C-PgUp><C-Left><Del><Del><Esc>y<Esc>",
       {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}}},
  };
  expect_cases(cases);
}

TEST_F(CutProgram, EditIsConfinedToThePickAndBlocksTheOtherFixKeys) {
  const TrawlexResult r = run("<F5><F2><F2><Enter><F5><Right*10>zz<F1><Enter><F4><Enter><F5><Esc>" +
                              std::string(kWrite));
  EXPECT_THAT(r.stderr_text,
              HasSubstr("trawlex: Press Edt-F5 to exit or [Esc] to undo EDIT first"));
  EXPECT_EQ(written(), (Rows{{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}}));
  EXPECT_THAT(run("<F5><F2><F5><Enter>").stderr_text,
              HasSubstr("trawlex: EDIT needs a picked region"));
}

// 701 columns pasted from a wide report: one more fits, two do not; then a
// column cannot be divided.
TEST_F(CutProgram, TheGridLimitsRefuseInsertAndDivide) {
  std::string wide;
  for (const char c : {'x', 'y'}) {
    for (int i = 0; i < 701; ++i) wide += std::string(1, c) + (i < 700 ? " " : "\r\n");
  }
  dir_.write("wide.prn", wide);
  const std::string paste_wide = "<F3><F1>wide.prn<Enter><Enter><Esc><F8><F1>";
  TrawlexResult r =
      run("<F7><F2><F2><Enter><S-Right*3><F7><Enter><Esc>" + std::string(kWrite), paste_wide);
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't INSERT -- too many columns"));
  EXPECT_EQ(written()[0].size(), 701u) << "nothing changed";
  r = run("<F7><F2><F2><Enter><F7><Esc><F5><F3><Enter><Enter><Esc>" + std::string(kWrite),
          paste_wide);
  EXPECT_THAT(r.stderr_text,
              HasSubstr("trawlex: Can't DIVIDE the picked column -- Paste Area full"));
  const Rows cells = written();
  ASSERT_EQ(cells[0].size(), 702u);
  EXPECT_EQ(cells[0][0] + cells[0][1] + cells[0][701], "xx") << "A opened, ZZ holds the last x";

  // 9999 rows pasted from one long page: no row more.
  std::string lines;
  for (int i = 0; i < 9999; ++i) lines += "r" + std::to_string(i) + "\r\n";
  dir_.write("long.prn", lines);
  r = run("<F7><F4><Enter><F7><Enter>", "<F3><F1>long.prn<Enter>0<Enter><Esc><F8><F1>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't INSERT -- too many rows"));
}

}  // namespace
