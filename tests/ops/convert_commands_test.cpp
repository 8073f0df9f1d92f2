// Num and Txt through the real program, on a column pasted from a small
// report; the results are read back from the CSV file they lead to.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.hpp"

namespace {

using ::testing::HasSubstr;

class Convert : public ::testing::Test {
 protected:
  void SetUp() override {
    // Columns at 0 and 9; the second holds 1.234, nothing and 5.678. (The
    // last line has no line end, so the file has three lines however an
    // empty end after a final line end is counted.)
    dir_.write("small.prn", "alpha    1.234\r\nbeta\r\ngamma    5.678");
  }

  // Opens the report, picks the number column, pastes it, then `keys`.
  TrawlexResult run(const std::string& keys) {
    TrawlexRun r;
    r.cwd = dir_.path();
    r.keys = "<F3><F1>small.prn<Enter><Enter><Esc><Right*9><F2><Enter><F1>" + keys;
    return run_trawlex(r);
  }
  static std::string write_csv() { return "<F3><F7>out.csv<Enter><Enter>"; }

  ScratchDir dir_;
};

TEST_F(Convert, AutoAsksWhenTheNotationIsAmbiguous) {
  // 1.234 has three decimals in US notation and none in European.
  const TrawlexResult r = run("<F5><F7>a");
  EXPECT_THAT(r.line(0), HasSubstr("Inconsistent format - U(S), E(uropean), M(etric):"));
  run("<F5><F7>ae<Esc>" + write_csv());
  EXPECT_EQ(dir_.read("out.csv"), "1234\r\n0\r\n5678\r\n")
      << "European: the dot groups thousands; an empty cell becomes 0";
}

TEST_F(Convert, NumInUsNotation) {
  run("<F5><F7>u<Esc>" + write_csv());
  EXPECT_EQ(dir_.read("out.csv"), "1.234\r\n0\r\n5.678\r\n");
}

TEST_F(Convert, TxtQuotesEveryPickedCellOnce) {
  run("<F5><F9>y<F9>y<Esc>" + write_csv());
  EXPECT_EQ(dir_.read("out.csv"), "\"1.234\"\r\n\"\"\r\n\"5.678\"\r\n")
      << "numbers become texts, an empty cell two quotes, and a second Txt changes nothing";
}

// A cell of one double quote begins and ends with one: Txt counts it as
// quoted already. (The status text shows the cell under the cursor, A1.)
TEST_F(Convert, TxtLeavesACellOfOneDoubleQuote) {
  dir_.write("small.prn", "alpha    \"\r\nbeta     \"");
  const TrawlexResult r = run("<F5><F9>y");
  EXPECT_THAT(r.line(0), HasSubstr("[W1] \"   ")) << r.screen_text();
}

TEST_F(Convert, TxtAnsweredNoChangesNothing) {
  run("<F5><F9>n<Esc>" + write_csv());
  EXPECT_EQ(dir_.read("out.csv"), "1.234\r\n\"\"\r\n5.678\r\n");
}

TEST_F(Convert, PromptsAskUntilAnAnswerCounts) {
  struct Case {
    const char* keys;
    const char* shown;
  } const cases[] = {
      {"<F5><F7>", "Convert (U)S,(E)uropean,(M)etric,(A)uto NUMBERS:"},
      {"<F5><F7>x5", "Convert (U)S,(E)uropean,(M)etric,(A)uto NUMBERS:"},
      {"<F5><F7>ax", "Inconsistent format - U(S), E(uropean), M(etric):"},
      {"<F5><F9>", "Convert the picked cell(s) to TEXT? (Y/N)"},
  };
  for (const Case& c : cases) EXPECT_THAT(run(c.keys).line(0), HasSubstr(c.shown)) << c.keys;
  // Upper-case answers count too.
  run("<F5><F7>U<Esc>" + write_csv());
  EXPECT_EQ(dir_.read("out.csv"), "1.234\r\n0\r\n5.678\r\n");
}

TEST(ConvertWithoutPick, NumAndTxtNeedAPick) {
  ScratchDir dir;
  TrawlexRun r;
  r.cwd = dir.path();
  r.keys = "<F1><F5><F7><Enter><F9><Enter>";
  const TrawlexResult result = run_trawlex(r);
  EXPECT_THAT(result.stderr_text,
              HasSubstr("trawlex: Conversion to NUMBERS needs a picked region"));
  EXPECT_THAT(result.stderr_text, HasSubstr("trawlex: Conversion to TEXT needs a picked region"));
}

}  // namespace
