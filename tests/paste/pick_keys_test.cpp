// The pick keys and stretching in the Paste Area, through the real program.
// The Out Csv prompt "Save %ac%ac%i:%ac%ac%i to ..." shows the pick.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.hpp"
#include "tests/paste/sample_report_fixture.hpp"

namespace {

using ::testing::HasSubstr;

class PasteAreaKeys : public SampleReportTest {
 protected:
  // The sample's QTY and UNIT PRICE columns pasted (65 rows, A and B) and
  // converted; the Paste Area's Col key is pressed, the cursor on A1.
  TrawlexResult run_after_paste(const std::string& keys) {
    return run(
        "<F3><F1>sales.prn<Enter><Enter><Esc>"
        "<Right*55><F2><Enter><Right*6><S-Right*12><F1><F5><F7>u<Esc>" +
        keys);
  }
};

constexpr const char* kShowPick = "<F3><F7>";

TEST_F(PasteAreaKeys, PastedBlockIsThePick) {
  EXPECT_THAT(run_after_paste(kShowPick).line(0), HasSubstr("Save  A1: B65 to"));
  // It can be stretched at once: the cursor stands on its top edge.
  EXPECT_THAT(run_after_paste(std::string("<S-Down>") + kShowPick).line(0),
              HasSubstr("Save  A2: B65 to"));
}

TEST_F(PasteAreaKeys, AllOnAnEmptyPasteAreaCoversNothing) {
  EXPECT_THAT(run(std::string("<F1><F8>") + kShowPick).line(0), HasSubstr("Save  A1: A0 to"));
}

TEST_F(PasteAreaKeys, PressingThePressedKeyCancelsThePick) {
  const TrawlexResult r = run_after_paste(std::string("<F2>") + kShowPick);
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: OUTPUT needs a picked region"));
}

TEST_F(PasteAreaKeys, ColAndRowReachTheCursorBeyondTheData) {
  // Col (after cancelling the pasted pick) below the last used row: three
  // pages down is row 67.
  EXPECT_THAT(run_after_paste(std::string("<F2><PgDn*3><F2><Enter>") + kShowPick).line(0),
              HasSubstr("Save  A1: A67 to"));
  // Row pressed while the Col pick exists replaces it; the cursor on D's
  // separator (position 40) gives columns A to D.
  EXPECT_THAT(run_after_paste(std::string("<Right*40><F4><Enter>") + kShowPick).line(0),
              HasSubstr("Save  A1: D1 to"));
}

// Horizontal moves go by characters; an edge follows once the cursor
// enters the next column (B starts at position 8).
TEST_F(PasteAreaKeys, ShiftMovesStretchAOneCellPick) {
  EXPECT_THAT(run_after_paste(std::string("<F6><Enter><S-Right*7>") + kShowPick).line(0),
              HasSubstr("Save  A1: A1 to"))
      << "A's separator still belongs to A";
  EXPECT_THAT(run_after_paste(std::string("<F6><Enter><S-Right*8><S-Down*2>") + kShowPick).line(0),
              HasSubstr("Save  A1: B3 to"));
  // From B leftwards: the right edge is captured, passes the left one and
  // turns into it.
  EXPECT_THAT(run_after_paste(std::string("<Right*8><F6><Enter><S-Left*8>") + kShowPick).line(0),
              HasSubstr("Save  A1: B1 to"));
  // A plain move ends the following; a Shift-move inside the pick changes
  // nothing.
  EXPECT_THAT(
      run_after_paste(std::string("<F6><Enter><S-Right*8><Left*4><S-Left>") + kShowPick).line(0),
      HasSubstr("Save  A1: B1 to"));
}

TEST_F(PasteAreaKeys, EndTabAndCtrlRightUseTheData) {
  EXPECT_THAT(run_after_paste("<End>").line(0), HasSubstr("Col:B    Line:65"));
  EXPECT_THAT(run_after_paste("<End><End>").line(0), HasSubstr("Col:ZZ   Line:9999"));
  EXPECT_THAT(run_after_paste("<Tab>").line(0), HasSubstr("Col:B    Line:1"));
  EXPECT_THAT(run_after_paste("<Tab><Tab>").line(0), HasSubstr("Col:A    Line:2"));
  EXPECT_THAT(run_after_paste("<C-Right>").line(0), HasSubstr("Col:B    Line:1"));
  EXPECT_THAT(run_after_paste("<C-Right><C-Right>").line(0), HasSubstr("Col:ZZ   Line:1"));
}

}  // namespace
