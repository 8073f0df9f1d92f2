// The Cut and Fix commands recorded and replayed: a job done once by hand
// with Ctrl+R recording it, its macro holding the command's journal line,
// and the macro run with "@" on the same report writing the same CSV file.

#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.hpp"
#include "tests/macro/recorded_job.hpp"

namespace {

// Three columns at 0, 9 and 18: A and B 9 wide, C 2 wide.
constexpr char kSmall[] =
    "a1       b1       c1\r\na2       b2       c2\r\na3       b3       c3\r\n";
// From the Paste Area's main menu: All, the CSV file, Xit.
constexpr char kWriteAndLeave[] = "<F8><F3><F7>out.csv<Enter><Enter><Esc><F9>y";

class CutReplay : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("report.prn", kSmall); }

  ScratchDir dir_;
};

TEST_F(CutReplay, ARecordedCommandReplaysToTheSameFile) {
  struct Case {
    const char* label;
    const char* keys;  // from the Paste Area's main menu back to it
    const char* line;  // the start of the command's line in the macro
  } const cases[] = {
      {"move column A to D2", "<F7><F2><F2><Enter><F1><Right*25><Down><Enter><F1><Esc>", "  Mov\t"},
      {"move A:B one column right over itself",
       "<F7><F2><F2><Enter><S-Right*10><F1><Enter><F1><Esc>", "  Mov\t"},
      {"copy column A one row down onto itself", "<F7><F2><F2><Enter><F3><Down><Enter><F3><Esc>",
       "  Cpy\t"},
      {"copy column A transposed into row 1 from D",
       "<F7><F2><F2><Enter><F3><F5><Right*25><Enter><F3><Esc>", "  Cpy\tT "},
      {"insert a column before B", "<F7><F2><F2><Right*10><Enter><F7><Esc>", "  Ins\t"},
      {"insert a row before row 2", "<F7><F4><Down><Enter><F7><Esc>", "  Ins\t"},
      {"delete column B", "<F7><F2><F2><Right*10><Enter><F9>y<Esc>", "  Del\t"},
      {"empty B2:B3", "<F7><F2><F2><Right*10><Enter><S-Down><F9>y<Esc>", "  Del\t"},
      {"merge A and B", "<F5><F2><F2><Enter><S-Right*10><F1>y<Esc>", "  Mrg\t"},
      {"divide A after its first character", "<F5><F2><F2><Enter><F3><Right><Enter><Esc>",
       "  Div\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expect_recorded_job_replays(dir_, std::string(kPasteReport) + c.keys + kWriteAndLeave, c.line,
                                "out.csv");
  }
}

}  // namespace
