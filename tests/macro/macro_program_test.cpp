// Macros in the real program, run headless: nesting, recursion, Ctrl+X,
// step, pause, resume and cancel, alerts while a macro runs, recording
// around an executed macro, bad macro files, and the exit statuses of
// unattended runs. The messages are read from standard error, where a batch
// run writes every alert.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/macro/macro_job_fixture.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The alerts a run wrote to standard error, in order.
std::vector<std::string> alerts(const TrawlexResult& r) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < r.stderr_text.size()) {
    size_t end = r.stderr_text.find('\n', at);
    if (end == std::string::npos) end = r.stderr_text.size();
    const std::string line = r.stderr_text.substr(at, end - at);
    if (line.rfind("trawlex: ", 0) == 0) out.push_back(line.substr(9));
    at = end + 1;
  }
  return out;
}

// The macro file's text from its lines, each ended by CR LF.
std::string macro_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::string kOpenSales = "In\r\n  Flt\tsales.prn -1\r\n  Esc\r\n";

class MacroProgram : public MacroJobTest {
 protected:
  void macro(const std::string& name, const std::vector<std::string>& lines) {
    dir_.write(name, macro_text(lines));
  }
};

TEST_F(MacroProgram, NestedMacroRunsWithItsParametersAndTheOuterGoesOn) {
  macro("inner.tw", {"Pag\t^1"});
  macro("outer.tw", {"In", "  Flt\tsales.prn -1", "  Esc", "Exe\tinner 2", "Pag\t1 R", "bogus"});
  const TrawlexResult r = run_with({"@outer"}, "<Enter><Enter>5");
  // The outer macro went on after the nested one (page 2, then one more),
  // and its line numbers counted on past the Exe line.
  EXPECT_THAT(alerts(r), ElementsAre("Macro outer.tw, 6: command error",
                                     "outer.tw 6: macro execution cancelled"));
  EXPECT_THAT(r.line(0), HasSubstr("Page 3"));
  EXPECT_EQ(r.status, 4) << "a cancelled job ends with 4 when the input runs out";
}

TEST_F(MacroProgram, AlertInANestedMacroEndsEveryMacro) {
  macro("inner.tw", {"Pag\t99"});
  macro("outer.tw", {"In", "  Flt\tsales.prn -1", "  Esc", "Exe\tinner", "Pag\t2"});
  const TrawlexResult r = run_with({"@outer"}, "<Enter><Enter>5");
  EXPECT_THAT(alerts(r), ElementsAre("Page 99 is beyond end of file",
                                     "inner.tw 1: macro execution cancelled"));
  EXPECT_THAT(r.line(0), HasSubstr("Page 3")) << "the last page; the outer Pag 2 never ran";
  EXPECT_EQ(r.status, 4);
}

TEST_F(MacroProgram, OuterMacroGoneWhenTheNestedOneEnds) {
  macro("inner.tw", {"Run\t0 rm outer.tw"});
  macro("outer.tw", {"Exe\tinner", "Beep"});
  const TrawlexResult r = run_with({"@outer"}, "<Enter><Enter><F9>y");
  EXPECT_THAT(alerts(r), ElementsAre("Can't open macro outer.tw: No such file or directory",
                                     "outer.tw 1: macro execution cancelled"));
  EXPECT_EQ(r.status, 0) << "every macro stopped; the user's keys then work as ever";
}

TEST_F(MacroProgram, RecursionIsRefused) {
  macro("loop.tw", {"Beep", "Exe\tmiddle"});
  macro("middle.tw", {"Exe\tloop.tw"});
  const TrawlexResult r = run_with({"@loop"});
  EXPECT_THAT(alerts(r), ElementsAre("Macro middle.tw, 1: recursion error",
                                     "middle.tw 1: macro execution cancelled"));
  EXPECT_EQ(r.status, 4);
}

TEST_F(MacroProgram, RecursionWhileRecordingEndsTheRecording) {
  const TrawlexResult r = run_with({}, "<C-r>rec<Enter><Home><C-x>rec<Enter><Enter><Enter><End>");
  EXPECT_THAT(alerts(r), ElementsAre("Macro rec.tw, 2: recursion error",
                                     "Macro rec.tw, 2: macro recording cancelled"));
  const std::string text = dir_.read("rec.tw");
  EXPECT_THAT(text, HasSubstr("\r\nHome\r\n"));
  EXPECT_THAT(text, Not(HasSubstr("End"))) << "the recording had ended";
  EXPECT_EQ(r.status, 3) << "nothing was executing";
}

TEST_F(MacroProgram, CtrlXAsksAgainForAMacroItCannotFind) {
  macro("go2.tw", {"In", "  Flt\tsales.prn -1", "  Esc", "Pag\t2"});
  const TrawlexResult r = run_with({}, "<C-x>nosuch<Enter><Enter>go2<Enter>");
  EXPECT_THAT(alerts(r), ElementsAre("Can't find macro nosuch.tw"));
  EXPECT_THAT(r.line(0), HasSubstr("Page 2"));
  EXPECT_EQ(r.status, 3);
  const TrawlexResult asked = run_with({}, "<C-x>nosuch<Enter><Enter>");
  EXPECT_THAT(asked.line(0), HasSubstr("Macro to execute:")) << "asked again";
}

TEST_F(MacroProgram, RecordingGetsTheExeLineAndNothingOfTheMacro) {
  macro("inner.tw", {"In", "  Flt\tsales.prn -1", "  Esc", "Pag\t^1"});
  const TrawlexResult r =
      run_with({}, "<C-r>rec<Enter><C-x>inner 3<Enter><F7>2<Enter><C-r><Enter>");
  EXPECT_THAT(r.line(0), HasSubstr("Page 2"));
  std::string text = dir_.read("rec.tw");
  ASSERT_NE(text.find("\r\n"), std::string::npos);
  text.erase(0, text.find("\r\n") + 2);
  EXPECT_EQ(text, "Exe\tinner 3\r\nPag\t2\r\n");
}

TEST_F(MacroProgram, CtrlRAsksBeforeReplacingAMacro) {
  dir_.write("keep.tw", "Beep\r\n");
  const TrawlexResult no = run_with({}, "<C-r>keep<Enter>n<Home>");
  EXPECT_EQ(dir_.read("keep.tw"), "Beep\r\n") << "no: the file is left as it was";
  const TrawlexResult yes = run_with({}, "<C-r>keep.tw extra words<Enter>y<Home><C-r><Enter>");
  const std::string text = dir_.read("keep.tw");
  EXPECT_THAT(text, HasSubstr("! keep.tw recorded "));
  EXPECT_THAT(text, HasSubstr("\r\nHome\r\n"));
  const TrawlexResult done = run_with({}, "<C-r>w<Enter><C-r>");
  EXPECT_THAT(done.line(0), HasSubstr("Macro w.tw recording complete"));
  // A name that cannot be created: said, nothing recorded, the keys work on.
  const TrawlexResult bad = run_with({}, "<C-r>nodir/job<Enter>5<Home><F9>y");
  EXPECT_THAT(alerts(bad),
              ElementsAre("Can't create macro nodir/job.tw: No such file or directory"));
  EXPECT_EQ(bad.status, 0);
}

TEST_F(MacroProgram, StepModeShowsEachLineAndWaits) {
  macro("step.tw", {"Step", "In", "  Flt\tsales.prn -1", "  Esc", "Pag\t2"});
  // The keys run out while line 3 waits: the line is shown, tab as a blank.
  const TrawlexResult waiting = run_with({"@step"}, "<Enter>");
  EXPECT_THAT(waiting.line(0), HasSubstr("step.tw, 3:   Flt sales.prn -1"));
  EXPECT_EQ(waiting.status, 4) << "the job had not ended";
  // Esc, then r: the rest runs without stepping.
  const TrawlexResult resumed = run_with({"@step"}, "<Enter><Esc>r");
  EXPECT_THAT(resumed.line(0), HasSubstr("Page 2"));
  EXPECT_EQ(resumed.status, 3);
}

TEST_F(MacroProgram, CancelEndsEveryMacroBeforeTheLineRuns) {
  macro("inner.tw", {"Step", "Pag\t3"});
  macro("outer.tw", {"In", "  Flt\tsales.prn -1", "  Esc", "Exe\tinner", "Pag\t2"});
  const TrawlexResult r = run_with({"@outer"}, "<Esc>c5");
  EXPECT_THAT(r.line(0), HasSubstr("Page 1")) << "neither Pag ran";
  EXPECT_TRUE(alerts(r).empty()) << r.stderr_text;
  const TrawlexResult asked = run_with({"@outer"}, "<Esc>");
  EXPECT_THAT(asked.line(0), HasSubstr("inner.tw, 2: (C)ancel,(R)esume,(S)tep,(P)ause:"));
}

TEST_F(MacroProgram, PauseLetsTheUserWorkAndCtrlQResumesAtThatLine) {
  macro("p.tw", {"Step", "In", "  Flt\tsales.prn -1", "  Esc", "Pag\t3"});
  const TrawlexResult paused = run_with({"@p"}, "<Enter><Enter><Enter><Esc>p");
  EXPECT_THAT(paused.line(0), HasSubstr("p.tw, 5: To resume execution, press Ctrl-Q"));
  EXPECT_EQ(paused.status, 4);
  // While paused the keys are the user's: Pag 2 by hand; then Ctrl+Q runs
  // the paused line and the rest.
  const TrawlexResult r = run_with({"@p"}, "<Enter><Enter><Enter><Esc>p<F7>2<Enter><C-q>");
  EXPECT_THAT(r.line(0), HasSubstr("Page 3"));
  EXPECT_EQ(r.status, 3);
}

TEST_F(MacroProgram, GotoCountsFromTheReferenceUnlessAbsolute) {
  macro("go.tw", {"In", "  Flt\tsales.prn -1", "  Esc", "Goto\t3 2"});
  EXPECT_THAT(run_with({"@go"}).line(0), HasSubstr("Col:4    Line:3"));
  macro("go.tw", {"In", "  Flt\tsales.prn -1", "  Esc", "$Goto\t3 2"});
  EXPECT_THAT(run_with({"@go"}).line(0), HasSubstr("Col:3    Line:2"));
  // End makes the page's last line the reference: 0 0 stays there.
  macro("go.tw", {"In", "  Flt\tsales.prn -1", "  Esc", "End", "Goto\t-3 0"});
  EXPECT_THAT(run_with({"@go"}).line(0), HasSubstr("Col:85   Line:65"));
}

TEST_F(MacroProgram, RowsOfTwoPagesPastedBelowEachOther) {
  // The QTY of the invoices of pages 1 and 2 (lines 7 to 56 of each), the
  // second block pasted below the first (Pst answers the direction question
  // with Down), written as CSV.
  macro("two.tw",
        {"In", "  Flt\tsales.prn -1", "  Esc", "$Pst\t56 7 62 56 D", "", "Rpt", "", "Pag\t2",
         "$Pst\t56 7 62 56 D", "", "Out", "  $Csv\t1 1 1 _bottom two.csv ,", "  Esc", "Xit"});
  const TrawlexResult r = run_with({"@two"});
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  std::string expected;
  std::istringstream report(sample_report());
  std::string line;
  for (int page = 0, n = 0; std::getline(report, line) && page < 2; ++n) {
    if (line.find('\f') != std::string::npos) {
      ++page;
      n = 0;
    }
    if (page < 2 && n >= 6 && n <= 55) {
      const std::string qty = line.substr(55, 7);
      expected += qty.substr(qty.find_first_not_of(' '),
                             qty.find_last_not_of(' ') + 1 - qty.find_first_not_of(' ')) +
                  "\r\n";
    }
  }
  EXPECT_EQ(dir_.read("two.csv").substr(0, expected.size()), expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 100);
}

TEST_F(MacroProgram, ColumnWidthLine) {
  macro("w.tw", {"In", "  Flt\tsales.prn -1", "  Esc", "Cmark\t1 56 63", "$Pst\t56 7 73 8 R", "",
                 "Cwidth\t0 0 10", "Out", "  Flt\t0 0 1 1 w.prn", "  Esc", "Xit"});
  const TrawlexResult r = run_with({"@w"});
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  // Column A is 10 wide now (7 before).
  EXPECT_EQ(dir_.read("w.prn").substr(0, 33), "166       19.99\r\n203       4.25\r\n");
}

TEST_F(MacroProgram, RunLinesRunThroughTheShell) {
  macro("run.tw", {"Run\t0 echo Made By A Macro > Ran.txt", "Run\t0 exit 2", "Beep"});
  const TrawlexResult r = run_with({"@run"});
  EXPECT_EQ(dir_.read("Ran.txt"), "Made By A Macro\n") << "the command keeps its case";
  EXPECT_THAT(alerts(r), ElementsAre("Command exit 2 returned error status 2",
                                     "run.tw 2: macro execution cancelled"));
  EXPECT_EQ(r.status, 4);
}

TEST_F(MacroProgram, PickOfTheCurrentAreaIsGoneAtTheEnd) {
  macro("m.tw", {"In", "  Flt\tsales.prn -1", "  Esc", "$Pst\t56 7 62 56 R"});
  const TrawlexResult r = run_with({"@m"}, "<F3><F7>");
  EXPECT_THAT(alerts(r), ElementsAre("OUTPUT needs a picked region"));
}

// ---- bad input ----

TEST_F(MacroProgram, MissingMacroFile) {
  const TrawlexResult r = run_with({"@nosuch", "jan.prn"});
  EXPECT_THAT(alerts(r), ElementsAre("Macro file nosuch.tw not found"));
  EXPECT_EQ(r.status, 4);
  macro("outer.tw", {"Exe\tnosuch"});
  EXPECT_THAT(alerts(run_with({"@outer"})),
              ElementsAre("Macro outer.tw, 1: Macro file nosuch.tw not found",
                          "outer.tw 1: macro execution cancelled"));
}

TEST_F(MacroProgram, MacroNamingAMissingReport) {
  macro("m.tw", {"In", "  Flt\tgone.prn -1", "  Esc", "Xit"});
  const TrawlexResult r = run_with({"@m"});
  EXPECT_THAT(alerts(r), ElementsAre("Macro m.tw, 2: file gone.prn not found",
                                     "m.tw 2: macro execution cancelled"));
  EXPECT_EQ(r.status, 4);
  // The same macro on a report that is there runs to its Xit.
  macro("m.tw", {"In", "  Flt\t^1 -1", "  Esc", "Xit"});
  EXPECT_EQ(run_with({"@m", "sales.prn"}).status, 0);
}

TEST_F(MacroProgram, LinesBeyond256CodesGoOnAsLinesOfTheSameNumber) {
  // Line 2 is 300 codes: "Esc" and blanks up to 256, then "bogus..." as the
  // rest, which is refused with the line's own number.
  macro("split.tw", {"Beep", "Esc" + std::string(253, ' ') + "bogus" + std::string(39, 'x')});
  EXPECT_THAT(alerts(run_with({"@split"})), ElementsAre("Macro split.tw, 2: command error",
                                                        "split.tw 2: macro execution cancelled"));
  // A line of 10,000 codes: refused at once, and the program goes on.
  macro("long.tw", {std::string(10000, 'x'), "Beep"});
  const TrawlexResult r = run_with({"@long"}, "<Enter><Enter><F9>y");
  EXPECT_THAT(alerts(r), ElementsAre("Macro long.tw, 1: command error",
                                     "long.tw 1: macro execution cancelled"));
  EXPECT_EQ(r.status, 0) << "the user's keys then work as ever";
}

TEST_F(MacroProgram, BinaryFileAsAMacro) {
  // The program itself: its first line begins with 0x7F "ELF" and NULs.
  std::ifstream program(TRAWLEX_BINARY, std::ios::binary);
  std::stringstream bytes;
  bytes << program.rdbuf();
  dir_.write("bin.tw", bytes.str());
  const TrawlexResult r = run_with({"@bin"}, "<Enter><Enter><F9>y");
  ASSERT_FALSE(r.timed_out);
  EXPECT_THAT(alerts(r),
              ElementsAre("Macro bin.tw, 1: command error", "bin.tw 1: macro execution cancelled"));
  EXPECT_EQ(r.status, 0) << "the user's keys then work as ever";
}

TEST_F(MacroProgram, LastLineWithoutLineEndRuns) {
  dir_.write("m.tw", kOpenSales + "Pag\t2");
  EXPECT_THAT(run_with({"@m"}).line(0), HasSubstr("Page 2"));
  // Lines ended by a line feed alone, as Linux editors write them.
  dir_.write("m.tw", "In\n  Flt\tsales.prn -1\n  Esc\nPag\t2\n");
  EXPECT_THAT(run_with({"@m"}).line(0), HasSubstr("Page 2"));
}

TEST_F(MacroProgram, CommentsAndBlankLinesAreSkipped) {
  dir_.write("m.tw", "! a comment\r\n\r\n   \t \r\n" + kOpenSales + "  ! Pag 3\r\nPag\t2\r\n");
  const TrawlexResult r = run_with({"@m"});
  EXPECT_TRUE(alerts(r).empty()) << r.stderr_text;
  EXPECT_THAT(r.line(0), HasSubstr("Page 2"));
}

TEST_F(MacroProgram, NamesAndTextBeyondAsciiRecordAndReplay) {
  // The macro file holds its lines in UTF-8, whatever the names' characters;
  // its replay opens the same report and writes the same file.
  dir_.write("Caf\xc3\xa9.prn", "Jos\xc3\xa9 12\nZo\xc3\xab 7\n");
  const TrawlexResult rec = run_with({},
                                     "<C-r>\xc3\xa9t\xc3\xa9<Enter><F3><F1>Caf\xc3\xa9.prn<Enter>"
                                     "<Enter><Esc><F8><F1><F3><F7>R\xc3\xa9sum\xc3\xa9.csv<Enter>"
                                     "<Enter><Esc><F9>y");
  ASSERT_EQ(rec.status, 0) << rec.stderr_text;
  const std::string text = dir_.read("\xc3\xa9t\xc3\xa9.tw");
  EXPECT_THAT(text, HasSubstr("\r\n  Flt\tCaf\xc3\xa9.prn "));
  EXPECT_THAT(text, HasSubstr(" R\xc3\xa9sum\xc3\xa9.csv ,\r\n"));
  const std::string csv = dir_.read("R\xc3\xa9sum\xc3\xa9.csv");
  EXPECT_THAT(csv, HasSubstr("Jos\xc3\xa9 12"));
  ASSERT_EQ(std::remove(dir_.file("R\xc3\xa9sum\xc3\xa9.csv").c_str()), 0);
  const TrawlexResult replay = run_with({"@\xc3\xa9t\xc3\xa9"});
  EXPECT_EQ(replay.status, 0) << replay.stderr_text;
  EXPECT_EQ(dir_.read("R\xc3\xa9sum\xc3\xa9.csv"), csv);
  // A macro written by an 8-bit editor: its bytes that are not UTF-8 are
  // read in the 8-bit page the run was given.
  dir_.write("old.tw", "In\r\n  Flt\tCaf\xe9.prn -1\r\n  Esc\r\nXit\r\n");
  const TrawlexResult latin = run_with({"-cp1252", "@old"});
  EXPECT_EQ(latin.status, 0) << latin.stderr_text;
}

TEST_F(MacroProgram, RecordingOntoAFullDisk) {
  // The whole recording first, then the same job on a disk that fills after
  // N bytes of the macro file, N = 0, 1, 2 ...: each run says so, keeps the
  // first N bytes, stops recording and still writes the CSV. The job has a
  // "5" after each command that writes a journal line: it acknowledges the
  // alert where there is one and is an event of no effect where there is
  // none.
  const std::string keys =
      "<C-r>job<Enter>5<F3>5<F1>sales.prn<Enter><Enter>5<Esc>5<Home>5"
      "<Right*55><F2><Enter><Right*6><S-Right*12><F1>5"
      "<F5>5<F7>u5<Esc>5<F3>5<F7>out.csv<Enter><Enter>5<Esc>5<F9>y5";
  ASSERT_EQ(run_with({}, keys).status, 0);
  const std::string full = dir_.read("job.tw");
  const std::string csv = dir_.read("out.csv");
  const size_t header = full.find("\r\n") + 2;
  for (size_t n = 0; n < full.size(); n += n < header + 4 ? 1 : 7) {
    SCOPED_TRACE("room " + std::to_string(n));
    ASSERT_EQ(std::remove(dir_.file("job.tw").c_str()), 0);
    ASSERT_EQ(std::remove(dir_.file("out.csv").c_str()), 0);
    const TrawlexResult r =
        run_test_build({}, keys, {{"TRAWLEX_TEST_MACRO_ROOM", std::to_string(n)}});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_THAT(alerts(r), ElementsAre("Can't write macro job.tw - file full"));
    const std::string kept = dir_.read("job.tw");
    ASSERT_EQ(kept.size(), n);
    if (n > header) {
      EXPECT_EQ(kept.substr(header), full.substr(header, n - header));
    }
    EXPECT_EQ(dir_.read("out.csv"), csv) << "nothing else is lost";
  }
  // A real full device behind the name.
  ASSERT_EQ(::symlink("/dev/full", dir_.file("dev.tw").c_str()), 0);
  const TrawlexResult dev = run_with({}, "<C-r>dev<Enter>y5");
  EXPECT_THAT(alerts(dev), ElementsAre("Can't write macro dev.tw - file full"));
}

}  // namespace
