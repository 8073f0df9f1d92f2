// The output dialog's questions through the real program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/harness/harness.hpp"

namespace {

using ::testing::HasSubstr;

// Each run starts the program anew in the same scratch directory. The pasted region is rebuilt
// every time, while files written by one run are there for the next, which is how the tests below
// meet an existing file.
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
  // "beta" has no second cell, and the empty field is written as a quoted empty string.
  EXPECT_EQ(dir_.read("old.csv"), "\"alpha\",1.234\r\n\"beta\",\"\"\r\n\"gamma\",5.678\r\n");
  // A file that may be written but not read exists all the same.
  dir_.write("locked.csv", "keep");
  // Mode 0200 allows writing only, so a check that opens the file for reading would miss it.
  ASSERT_EQ(chmod(dir_.file("locked.csv").c_str(), 0200), 0);
  r = run("<F3><F7>locked.csv<Enter>");
  EXPECT_THAT(r.line(0), HasSubstr("locked.csv exists: replace (Y/N)?"));
}

TEST_F(OutputDialog, EscAtALaterQuestionLeavesTheOldFile) {
  dir_.write("old.csv", "keep");
  // The "y" alone must not touch the old file: the delimiter is still to be asked, and Esc there
  // gives up the whole output.
  run("<F3><F7>old.csv<Enter>y<Esc>");
  EXPECT_EQ(dir_.read("old.csv"), "keep");
  dir_.write("old.fxl", "keep");
  run("<F3><F2>old.fxl<Enter>y<Esc>");
  EXPECT_EQ(dir_.read("old.fxl"), "keep");
}

TEST_F(OutputDialog, RecordLengthAnswers) {
  TrawlexResult r = run("<F3><F2>out.fxl<Enter>");
  // Column widths 9 and 5 add up to 14.
  EXPECT_THAT(r.line(0), HasSubstr("Record length (default=14):")) << "the sum of the widths";
  // 0 is refused and asked again; a negative answer keeps the default.
  r = run("<F3><F2>out.fxl<Enter>0<Enter><Enter>-5<Enter>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't set record length to 0"));
  // Three records of 14 characters with no line ends between them, 42 bytes.
  EXPECT_EQ(dir_.read("out.fxl").size(), 3u * 14);
  // The file now exists, hence the "y". With 6 characters a record, the second column, which
  // starts at 9, is cut off entirely.
  run("<F3><F2>out.fxl<Enter>y  6<Enter>");
  EXPECT_EQ(dir_.read("out.fxl"), std::string("alpha beta  gamma "));
}

TEST_F(OutputDialog, DelimiterIsTheFirstCharacterTyped) {
  run("<F3><F7>semi.csv<Enter>; x<Enter>");
  EXPECT_EQ(dir_.read("semi.csv"), "\"alpha\";1.234\r\n\"beta\";\"\"\r\n\"gamma\";5.678\r\n");
}

// The number of records a dBASE III table's header counts.
long dbf_count(const std::string& bytes) {
  long n = 0;
  // The count is stored low byte first in bytes 4 to 7, so the loop starts at the high end: 03 00
  // 00 00 gives 3. The cast keeps bytes from 0x80 up from being sign-extended. The caller must
  // pass at least 8 bytes.
  for (int k = 7; k >= 4; --k) n = n << 8 | static_cast<uint8_t>(bytes[k]);
  return n;
}

TEST_F(OutputDialog, DbaseVersionAndWhatToDoWithAnExistingTable) {
  // 4 is no answer: the question waits for 2 or 3.
  TrawlexResult r = run("<F3><F4>t.dbf<Enter>4");
  EXPECT_THAT(r.line(0), HasSubstr("dBASE II (2) or dBASE III (3):"));
  // This question takes a single key without Enter: the 4 is passed over and the 3 accepted.
  run("<F3><F4>t.dbf<Enter>43");
  const std::string made = dir_.read("t.dbf");
  ASSERT_EQ(made[0], 3);
  EXPECT_EQ(dbf_count(made), 3);

  r = run("<F3><F4>t.dbf<Enter>3");
  EXPECT_THAT(r.line(0), HasSubstr("t.dbf exists: (A)ppend,(R)eplace,(C)reate:"));
  run("<F3><F4>t.dbf<Enter>3x<Esc>");
  EXPECT_EQ(dir_.read("t.dbf"), made) << "Esc leaves the table as it was";
  run("<F3><F4>t.dbf<Enter>3A");
  EXPECT_EQ(dbf_count(dir_.read("t.dbf")), 6);
  // Each appended record takes 15 bytes: the deletion mark and fields of 9 and 5.
  EXPECT_EQ(dir_.read("t.dbf").size(), made.size() + 3 * 15);
  run("<F3><F4>t.dbf<Enter>3r");
  EXPECT_EQ(dir_.read("t.dbf").size(), made.size());
  EXPECT_EQ(dbf_count(dir_.read("t.dbf")), 3);
  run("<F3><F4>t.dbf<Enter>3c");
  // The comparison starts at byte 4 because bytes 1 to 3 of the header hold the date of the last
  // update, which can differ between runs.
  EXPECT_EQ(dir_.read("t.dbf").substr(4), made.substr(4));
}

TEST_F(OutputDialog, ATableThatDoesNotTakeTheRegion) {
  dir_.write("text.dbf", "no table");
  run("<F3><F4>two.dbf<Enter>2");
  const std::string two = dir_.read("two.dbf");
  ASSERT_EQ(two[0], 2);
  struct Case {
    const char* file;
    const char* keys;
    const char* message;
  };
  const Case cases[] = {
      {"text.dbf", "3a", "trawlex: text.dbf is not a valid DBF file"},
      {"two.dbf", "3a", "trawlex: two.dbf is a dBASE II file"},
      {"two.dbf", "3r", "trawlex: two.dbf is a dBASE II file"},
  };
  for (const Case& c : cases) {
    // The bytes are taken before the run, so a refusal that had already altered the table would
    // show.
    const std::string before = dir_.read(c.file);
    const TrawlexResult r = run(std::string("<F3><F4>") + c.file + "<Enter>" + c.keys + "<Esc>");
    EXPECT_THAT(r.stderr_text, HasSubstr(c.message)) << c.file;
    EXPECT_EQ(dir_.read(c.file), before) << c.file << ": left as it was";
  }
  run("<F3><F4>three.dbf<Enter>3");
  const TrawlexResult r = run("<F3><F4>three.dbf<Enter>2a<Esc>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: three.dbf is a dBASE III file"));

  // More columns than the table has fields: the first ones are saved, and
  // the user is told.
  dir_.write("one.prn", "x\r\ny\r\n");
  TrawlexRun one;
  one.cwd = dir_.path();
  one.keys = "<F3><F1>one.prn<Enter><Enter><Esc><F8><F1><F3><F4>one.dbf<Enter>3";
  run_trawlex(one);
  const TrawlexResult wide = run("<F3><F4>one.dbf<Enter>3a<Esc>");
  EXPECT_THAT(wide.stderr_text, HasSubstr("trawlex: Data saved in one.dbf was truncated"));
  // Two records came from one.prn and three are appended: truncation drops columns, not rows.
  EXPECT_EQ(dbf_count(dir_.read("one.dbf")), 5);
}

TEST(OutputWithoutPick, IsRefused) {
  ScratchDir dir;
  TrawlexRun r;
  r.cwd = dir.path();
  // The F8 F1 that the other tests send before F3 is left out here, so there is no region to
  // write.
  r.keys = "<F1><F3><F7>";
  EXPECT_THAT(run_trawlex(r).stderr_text, HasSubstr("trawlex: OUTPUT needs a picked region"));
}

}  // namespace
