// The Cut and Fix commands recorded and replayed: a job done once by hand
// with Ctrl+R recording it, its macro holding the command's journal line,
// and the macro run with "@" on the same report writing the same CSV file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/harness.hpp"

namespace {

using ::testing::HasSubstr;

// Three columns at 0, 9 and 18: A and B 9 wide, C 2 wide.
constexpr char kSmall[] =
    "a1       b1       c1\r\na2       b2       c2\r\na3       b3       c3\r\n";
// Opens the report, picks the whole page and pastes it.
constexpr char kPaste[] = "<F3><F1>report.prn<Enter><Enter><Esc><F8><F1>";
// From the Paste Area's main menu: All, the CSV file, Xit.
constexpr char kWriteAndLeave[] = "<F8><F3><F7>out.csv<Enter><Enter><Esc><F9>y";

class CutReplay : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("report.prn", kSmall); }

  TrawlexResult run(std::vector<std::string> args, const std::string& keys) {
    TrawlexRun r;
    r.cwd = dir_.path();
    r.args = std::move(args);
    r.keys = keys;
    return run_trawlex(r);
  }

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
    std::filesystem::remove(dir_.file("out.csv"));
    std::filesystem::remove(dir_.file("job.tw"));
    const TrawlexResult by_hand =
        run({}, std::string("<C-r>job<Enter>") + kPaste + c.keys + kWriteAndLeave);
    ASSERT_EQ(by_hand.status, 0) << by_hand.screen_text() << by_hand.stderr_text;
    const std::string written = dir_.read("out.csv");
    ASSERT_FALSE(written.empty());
    const std::string macro = dir_.read("job.tw");
    EXPECT_THAT(macro, HasSubstr(std::string("\r\n") + c.line)) << macro;

    std::filesystem::remove(dir_.file("out.csv"));
    const TrawlexResult replay = run({"@job"}, "");
    EXPECT_EQ(replay.status, 0) << replay.stderr_text;
    EXPECT_EQ(replay.stderr_text.find("trawlex:"), std::string::npos) << replay.stderr_text;
    EXPECT_EQ(dir_.read("out.csv"), written) << macro;
  }
}

}  // namespace
