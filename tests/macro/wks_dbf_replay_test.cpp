// Worksheet and table output recorded and replayed: the job done once by
// hand with Ctrl+R recording it, its macro holding the Wks or Dbf line, and
// the macro run with "@" writing the same file (a table appended to from the
// same table as before).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/harness.hpp"
#include "tests/macro/recorded_job.hpp"

namespace {

using ::testing::HasSubstr;

// A text, a number and a date column.
constexpr char kDatedReport[] = "alpha      3.5   03/15/94\r\nbeta      12     12/31/99\r\n";
// From the Out menu back to the main menu, then Xit.
constexpr char kLeave[] = "<Esc><F9>y";

class WksDbfReplay : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("report.prn", kDatedReport); }

  TrawlexResult run(std::vector<std::string> args, const std::string& keys) {
    TrawlexRun r;
    r.cwd = dir_.path();
    r.args = std::move(args);
    r.keys = keys;
    return run_trawlex(r);
  }

  ScratchDir dir_;
};

TEST_F(WksDbfReplay, ARecordedOutputReplaysToTheSameFile) {
  struct Case {
    const char* label;
    const char* before;  // Out menu keys that make the file first; "" for none
    const char* keys;    // Out menu keys of the recorded output
    const char* file;
    const char* line;  // the output's line in the macro, up to the file name
    const char* tail;  // what follows the file name
  } const cases[] = {
      {"a worksheet", "", "<F3>out.wks<Enter>", "out.wks", "  Wks\t", "\r\n"},
      {"a WK1 worksheet", "", "<F3>out.wk1<Enter>", "out.wk1", "  Wks\t", "\r\n"},
      {"a new dBASE III table", "", "<F4>out.dbf<Enter>3", "out.dbf", "  Dbf\t", " 3 C\r\n"},
      {"a new dBASE II table", "", "<F4>out.dbf<Enter>2", "out.dbf", "  Dbf\t", " 2 C\r\n"},
      {"appended to a table", "<F4>out.dbf<Enter>3", "<F4>out.dbf<Enter>3a", "out.dbf", "  Dbf\t",
       " 3 A\r\n"},
      {"replacing a table's records", "<F4>out.dbf<Enter>3", "<F4>out.dbf<Enter>3r", "out.dbf",
       "  Dbf\t", " 3 R\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(dir_.file(c.file));
    std::filesystem::remove(dir_.file("job.tw"));
    std::string before;
    if (*c.before != '\0') {
      ASSERT_EQ(run({}, std::string(kPasteReport) + "<F3>" + c.before + kLeave).status, 0);
      before = dir_.read(c.file);
    }
    const TrawlexResult by_hand =
        run({}, std::string("<C-r>job<Enter>") + kPasteReport + "<F3>" + c.keys + kLeave);
    ASSERT_EQ(by_hand.status, 0) << by_hand.screen_text() << by_hand.stderr_text;
    const std::string written = dir_.read(c.file);
    ASSERT_FALSE(written.empty());
    const std::string macro = dir_.read("job.tw");
    const size_t at = macro.find(c.line);
    ASSERT_NE(at, std::string::npos) << macro;
    const size_t name = macro.find(c.file, at);
    ASSERT_NE(name, std::string::npos) << macro;
    EXPECT_EQ(macro.substr(name + std::string(c.file).size(), std::string(c.tail).size()), c.tail)
        << macro;

    if (before.empty()) {
      std::filesystem::remove(dir_.file(c.file));
    } else {
      dir_.write(c.file, before);
    }
    const TrawlexResult replay = run({"@job"}, "");
    EXPECT_EQ(replay.status, 0) << replay.stderr_text;
    EXPECT_EQ(replay.stderr_text.find("trawlex:"), std::string::npos) << replay.stderr_text;
    EXPECT_EQ(dir_.read(c.file), written) << macro;
  }
}

}  // namespace
