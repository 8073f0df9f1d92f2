// DIF and SYLK through the real program: the In menu's dialogs and the
// status text, a damaged file's message in a batch run with the cells
// before the damage still written out, and the SYLK index going with the
// program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness/harness.hpp"

namespace {

using ::testing::HasSubstr;

const char kDif[] =
    "TABLE\r\n0,1\r\n\"t\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,2\r\n\"\"\r\nDATA\r\n0,0\r\n"
    "\"\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"name\"\r\n0,12.5\r\nV\r\n-1,0\r\nBOT\r\n1,0\r\n\"other\"\r\n"
    "0,-3\r\nV\r\n-1,0\r\nEOD\r\n";
const char kSylk[] =
    "ID;PTest\r\nC;Y1;X1;K\"name\"\r\nC;X2;K12.5\r\nC;Y2;X1;K\"other\"\r\nC;X2;K-3\r\nE\r\n";

TrawlexResult run(const ScratchDir& dir, std::vector<std::string> args, const std::string& keys) {
  TrawlexRun r;
  r.cwd = dir.path();
  r.args = std::move(args);
  r.keys = keys;
  return run_trawlex(r);
}

TEST(DifSylkProgram, InMenuOpensWithTheTypedPageLength) {
  ScratchDir dir;
  dir.write("a.dif", kDif);
  dir.write("a.slk", kSylk);
  struct Case {
    const char* keys;
    const char* prompt;
    const char* status;
  } const cases[] = {
      {"<F3><F5>", "Data Interchange (DIF) file name:", "a.dif (dif:1), Page 1"},
      {"<F3><F9>", "Microsoft (SYLK) file name:", "a.slk (sylk:1), Page 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_THAT(run(dir, {}, c.keys).line(0), HasSubstr(c.prompt));
    const std::string name = c.status[2] == 'd' ? "a.dif" : "a.slk";
    const TrawlexResult r = run(dir, {}, std::string(c.keys) + name + "<Enter>1<Enter>");
    EXPECT_THAT(r.line(0), HasSubstr(c.status));
    EXPECT_THAT(r.line(2), HasSubstr("name"));
    EXPECT_THAT(r.line(2), HasSubstr("12.5"));
    EXPECT_THAT(r.line(3), HasSubstr("··········"))
        << "page length 1: a page-break line after row 1";
  }
}

// Files in Windows-1252 (as the spreadsheet programs write them): the
// letters shown, and the page named in the status text.
TEST(DifSylkProgram, AnEightBitFileShowsItsLettersAndNamesItsPage) {
  ScratchDir dir;
  std::string dif = kDif;
  dif.replace(dif.find("name"), 4, "caf\xe9 \x80");
  dir.write("a.dif", dif);
  std::string sylk = kSylk;
  sylk.replace(sylk.find("name"), 4, "caf\xe9 \x80");
  dir.write("a.slk", sylk);
  for (const char* format : {"dif", "slk"}) {
    SCOPED_TRACE(format);
    const TrawlexResult r = run(dir, {std::string("-") + format, std::string("a.") + format}, "");
    EXPECT_THAT(r.line(0), HasSubstr(format == std::string("dif") ? "a.dif (dif:0:cp1252)"
                                                                  : "a.slk (sylk:0:cp1252)"));
    EXPECT_THAT(r.line(2), HasSubstr("caf\u00e9 \u20ac"));
  }
}

TEST(DifSylkProgram, ADamagedFileIsToldAndItsCellsBeforeTheDamageWritten) {
  ScratchDir dir;
  std::string cut = kDif;
  cut.resize(cut.find("0,-3"));  // the second tuple's number is cut off
  dir.write("cut.dif", cut);
  const TrawlexResult r =
      run(dir, {"-dif", "cut.dif"}, "<Enter><F8><F1><F3><F7>out.csv<Enter><Enter>");
  EXPECT_FALSE(r.timed_out);
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Part of DIF file cut.dif is missing"));
  EXPECT_THAT(dir.read("out.csv"), HasSubstr("\"name\",12.5\r\n\"other\""));
}

TEST(DifSylkProgram, TheSylkIndexGoesWithTheProgram) {
  ScratchDir dir;
  dir.write("a.slk", kSylk);
  std::filesystem::create_directory(dir.file("tmp"));
  // A prefix of the t option, and the private directory under TMPDIR.
  TrawlexRun r;
  r.cwd = dir.path();
  r.args = {"-t", dir.file("tmp/x"), "-slk", "a.slk"};
  r.keys = "<F8><F1>";
  EXPECT_FALSE(run_trawlex(r).timed_out);
  r.args = {"-slk", "a.slk"};
  r.env = {{"TMPDIR", dir.file("tmp")}};
  EXPECT_FALSE(run_trawlex(r).timed_out);
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
}

}  // namespace
