// The output dialog's questions through the real program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/harness/harness.hpp"

namespace {

using ::testing::HasSubstr;

class OutputDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two columns (at 0, width 9, and at 9, width 5), three lines (the
    // last without a line end).
    dir_.write("small.prn", "alpha    1.234\r\nbeta\r\ngamma    5.678");
  }
  // All of the report pasted, then `keys` in the Paste Area.
  TrawlexResult run(const std::string& keys) {
    TrawlexRun r;
    r.cwd = dir_.path();
    r.keys = "<F3><F1>small.prn<Enter><Enter><Esc><F8><F1>" + keys;
    return run_trawlex(r);
  }
  ScratchDir dir_;
};

TEST_F(OutputDialog, ExistingFileIsReplacedOnlyOnYes) {
  dir_.write("old.csv", "keep");
  TrawlexResult r = run("<F3><F7>old.csv<Enter>");
  EXPECT_THAT(r.line(0), HasSubstr("old.csv exists: replace (Y/N)?"));
  run("<F3><F7>old.csv<Enter>n<Enter>");
  EXPECT_EQ(dir_.read("old.csv"), "keep");
  run("<F3><F7>old.csv<Enter>y<Enter>");
  EXPECT_EQ(dir_.read("old.csv"), "\"alpha\",1.234\r\n\"beta\",\"\"\r\n\"gamma\",5.678\r\n");
  // A file that may be written but not read exists all the same.
  dir_.write("locked.csv", "keep");
  ASSERT_EQ(chmod(dir_.file("locked.csv").c_str(), 0200), 0);
  r = run("<F3><F7>locked.csv<Enter>");
  EXPECT_THAT(r.line(0), HasSubstr("locked.csv exists: replace (Y/N)?"));
}

TEST_F(OutputDialog, EscAtALaterQuestionLeavesTheOldFile) {
  dir_.write("old.csv", "keep");
  run("<F3><F7>old.csv<Enter>y<Esc>");
  EXPECT_EQ(dir_.read("old.csv"), "keep");
  dir_.write("old.fxl", "keep");
  run("<F3><F2>old.fxl<Enter>y<Esc>");
  EXPECT_EQ(dir_.read("old.fxl"), "keep");
}

TEST_F(OutputDialog, RecordLengthAnswers) {
  TrawlexResult r = run("<F3><F2>out.fxl<Enter>");
  EXPECT_THAT(r.line(0), HasSubstr("Record length (default=14):")) << "the sum of the widths";
  // 0 is refused and asked again; a negative answer keeps the default.
  r = run("<F3><F2>out.fxl<Enter>0<Enter><Enter>-5<Enter>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't set record length to 0"));
  EXPECT_EQ(dir_.read("out.fxl").size(), 3u * 14);
  run("<F3><F2>out.fxl<Enter>y  6<Enter>");
  EXPECT_EQ(dir_.read("out.fxl"), std::string("alpha beta  gamma "));
}

TEST_F(OutputDialog, DelimiterIsTheFirstCharacterTyped) {
  run("<F3><F7>semi.csv<Enter>; x<Enter>");
  EXPECT_EQ(dir_.read("semi.csv"), "\"alpha\";1.234\r\n\"beta\";\"\"\r\n\"gamma\";5.678\r\n");
}

TEST(OutputWithoutPick, IsRefused) {
  ScratchDir dir;
  TrawlexRun r;
  r.cwd = dir.path();
  r.keys = "<F1><F3><F7>";
  EXPECT_THAT(run_trawlex(r).stderr_text, HasSubstr("trawlex: OUTPUT needs a picked region"));
}

}  // namespace
