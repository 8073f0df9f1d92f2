// DIF and SYLK recorded and replayed: a job done once by hand with Ctrl+R
// recording it, its macro holding the Dif or Slk line of the In or Out
// menu, and the macro run with "@" writing the same file.

#include <gtest/gtest.h>

#include "tests/harness/harness.hpp"
#include "tests/macro/recorded_job.hpp"

namespace {

constexpr char kReport[] = "a1       12.5     c1\r\na2       -3       c2\r\n";
constexpr char kDif[] =
    "TABLE\r\n0,1\r\n\"t\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,2\r\n\"\"\r\nDATA\r\n0,0\r\n"
    "\"\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"name\"\r\n0,12.5\r\nV\r\n-1,0\r\nBOT\r\n1,0\r\n\"other\"\r\n"
    "0,-3\r\nV\r\n-1,0\r\nEOD\r\n";
constexpr char kSylk[] =
    "ID;PTest\r\nC;Y1;X1;K\"name\"\r\nC;X2;K12.5\r\nC;Y2;X1;K\"other\"\r\nC;X2;K-3\r\nE\r\n";

class DifSylkReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("report.prn", kReport);
    dir_.write("in.dif", kDif);
    dir_.write("in.slk", kSylk);
  }

  ScratchDir dir_;
};

TEST_F(DifSylkReplay, ARecordedJobReplaysToTheSameFile) {
  struct Case {
    const char* label;
    const char* keys;  // from the main menu to the end of the run
    const char* line;  // the start of the format's line in the macro
    const char* out;   // the file the job writes
  } const cases[] = {
      {"In Dif, written as CSV",
       "<F3><F5>in.dif<Enter>1<Enter><Esc><F8><F1><F8><F3><F7>out.csv<Enter><Enter><Esc><F9>y",
       "  Dif\tin.dif 1", "out.csv"},
      {"In Slk, written as CSV",
       "<F3><F9>in.slk<Enter><Enter><Esc><F8><F1><F8><F3><F7>out.csv<Enter><Enter><Esc><F9>y",
       "  Slk\tin.slk 0", "out.csv"},
      {"Out Dif",
       "<F3><F1>report.prn<Enter><Enter><Esc><F8><F1><F8><F3><F5>out.dif<Enter><Esc><F9>y",
       "  Dif\t", "out.dif"},
      {"Out Slk",
       "<F3><F1>report.prn<Enter><Enter><Esc><F8><F1><F8><F3><F9>out.slk<Enter><Esc><F9>y",
       "  Slk\t", "out.slk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expect_recorded_job_replays(dir_, c.keys, c.line, c.out);
  }
}

}  // namespace
