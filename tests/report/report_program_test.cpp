// The Report Area through the headless program: a script of keys, the
// screen dump at exit and the alerts echoed to standard error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "tests/harness/harness.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::string_literals;

// `count` pages of `lines` lines, "p<page> l<line> <word>", form feeds
// between them.
std::string pages(int count, int lines, const std::string& word = "") {
  std::string text;
  for (int p = 1; p <= count; ++p) {
    for (int l = 1; l <= lines; ++l) {
      text += "p" + std::to_string(p) + " l" + std::to_string(l) + " " + word + "\r\n";
    }
    if (p < count) text += "\f";
  }
  return text;
}

// `binary` empty: the program itself.
TrawlexResult run_in(const ScratchDir& dir, std::vector<std::string> args, std::string keys,
                     std::string binary = "") {
  TrawlexRun run;
  run.binary = std::move(binary);
  run.args = std::move(args);
  run.cwd = dir.path();
  run.keys = std::move(keys);
  TrawlexResult r = run_trawlex(run);
  EXPECT_FALSE(r.timed_out);
  return r;
}

TEST(ReportProgram, SampleReportShowsPageOneWithItsColumns) {
  TrawlexRun run;
  run.args = {"sales.prn"};
  run.cwd = std::string(TRAWLEX_SOURCE_DIR) + "/examples";
  const TrawlexResult r = run_trawlex(run);
  ASSERT_EQ(r.status, 3);
  EXPECT_THAT(r.line(0), HasSubstr("sales.prn (flat:66), Page 1"));
  // The page starts at column 8 of row 2 (its first line is empty).
  EXPECT_THAT(r.line(2), HasSubstr("Report \u258C"));
  EXPECT_THAT(r.line(3), HasSubstr("\u2502  NORTHERN DISTRIBUTING CORP."));
  // Markers over the starts of the invoice, date and customer columns.
  const std::string ruler = r.line(1);
  const std::string marker = "\u25BA";
  std::vector<size_t> at;
  for (size_t k = ruler.find(marker); k != std::string::npos; k = ruler.find(marker, k + 1)) {
    at.push_back(k);
  }
  // Counted in bytes: 8 three-byte box characters come before column 8.
  ASSERT_GE(at.size(), 3u);
  const auto column = [&](size_t byte) {
    size_t cells = 0;
    for (size_t k = 0; k < byte; ++k)
      cells += (static_cast<unsigned char>(ruler[k]) & 0xC0) != 0x80;
    return cells;
  };
  EXPECT_EQ(column(at[0]), 8u);
  EXPECT_EQ(column(at[1]), 8u + 11u);
  EXPECT_EQ(column(at[2]), 8u + 21u);
}

// Pag on seven pages of three lines: the alert each answer gives on
// standard error ("" for none) and the page shown after it. A number that
// does not scan counts as 1: going to page 1 from page 1 is nothing at all;
// from another page, or with an arrow, the alert shows the answer as typed,
// arrow included.
TEST(ReportProgram, PagMovesByCountAndArrowAndStopsAtTheEnd) {
  ScratchDir dir;
  dir.write("r.prn", pages(7, 3));
  const struct {
    const char* keys;
    std::vector<const char*> alerts;
    const char* shown;
  } cases[] = {
      // Page 2, then 3 pages on: page 5.
      {"<F7>2<Enter><F7>3<Right>", {}, "p5 l1"},
      // Beyond the end: an alert, and the last page is shown.
      {"<F7>9<Enter>x", {"Page 9 is beyond end of file"}, "p7 l1"},
      {"<F7>7<Enter><F7><Right>x", {"Page 8 is beyond end of file"}, "p7 l1"},
      // A number beyond any page number is told as typed.
      {"<F7>99999<Enter>x", {"Page 99999 is beyond end of file"}, "p7 l1"},
      // Backwards from page 1 is refused, showing the target.
      {"<F7><Left>x", {"Can't get page 0"}, "p1 l1"},
      {"<F7>abc<Enter>", {}, "p1 l1"},
      {"<F7>3<Enter><F7>abc<Enter>x", {"Can't get page abc\n"}, "p3 l1"},
      {"<F7>abc<Right>x<F7>3<Enter><F7>x1<Left>x",
       {"Can't get page abc\u2192\n", "Can't get page x1\u2190\n"},
       "p3 l1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const TrawlexResult r = run_in(dir, {"r.prn"}, c.keys);
    for (const char* alert : c.alerts) {
      EXPECT_THAT(r.stderr_text, HasSubstr(std::string("trawlex: ") + alert));
    }
    if (c.alerts.empty()) {
      EXPECT_THAT(r.stderr_text, Not(HasSubstr("trawlex: ")));
    }
    EXPECT_THAT(r.line(2), HasSubstr(c.shown));
  }
}

// A print-out of full 66-line pages, each ended by a form feed: as many
// pages as were printed, each beginning with its own first line.
TEST(ReportProgram, FullPagesWithFormFeedsCountAsPrinted) {
  ScratchDir dir;
  dir.write("r.prn", pages(4, 66) + "\f");
  TrawlexResult r = run_in(dir, {"r.prn"}, "<F7>4<Enter>x");
  EXPECT_THAT(r.line(0), HasSubstr("r.prn (flat:66), Page 4 "));
  EXPECT_THAT(r.line(2), HasSubstr("p4 l1"));
  r = run_in(dir, {"r.prn"}, "<F7>2<Enter>x<F7>5<Enter>x");
  EXPECT_THAT(r.stderr_text, Not(HasSubstr("Page 2 is beyond")));
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Page 5 is beyond end of file"));
  EXPECT_THAT(r.line(2), HasSubstr("p4 l1"));
}

// Page numbers past 16 bits through the program: Pag to page 40000 of a
// print-out of one-line pages, recorded as a macro and replayed from page 1.
TEST(ReportProgram, PageFortyThousandIsRecordedAndReplayed) {
  ScratchDir dir;
  std::string text;
  for (int k = 1; k <= 40001; ++k) text += "line " + std::to_string(k) + "\n";
  dir.write("lines.prn", text);
  const std::string open = "<F3><F1>lines.prn<Enter>1<Enter><Esc>";
  TrawlexResult r = run_in(dir, {}, open + "<C-r>pag<Enter><F7>40000<Enter><C-r>x");
  EXPECT_THAT(r.line(0), HasSubstr("lines.prn (flat:1), Page 40000 "));
  EXPECT_THAT(r.line(2), HasSubstr("line 40000"));
  EXPECT_THAT(dir.read("pag.tw"), HasSubstr("Pag\t40000"));
  r = run_in(dir, {}, open + "<C-x>pag<Enter>");
  EXPECT_THAT(r.line(0), HasSubstr("lines.prn (flat:1), Page 40000 "));
  EXPECT_THAT(r.line(2), HasSubstr("line 40000"));
}

// Arrows past a scroll margin take the view with them; at the view's top
// edge the cursor goes on onto the ruler.
TEST(ReportProgram, ArrowsScrollTheViewPastItsMargins) {
  ScratchDir dir;
  std::string text;
  for (int k = 1; k <= 60; ++k) text += "line " + std::to_string(k) + std::string(100, '.') + "|\n";
  dir.write("r.prn", text);
  TrawlexResult r = run_in(dir, {"r.prn"}, "<Down*30>x");
  EXPECT_THAT(r.line(0), HasSubstr("Line:31"));
  EXPECT_THAT(r.line(2), Not(HasSubstr("line 1.")));
  EXPECT_THAT(r.screen_text(), HasSubstr("line 31."));
  r = run_in(dir, {"r.prn"}, "<Down*30><Up*40>x");
  EXPECT_THAT(r.line(2), HasSubstr("line 1."));
  EXPECT_THAT(r.line(0), HasSubstr("Set column(s)"));  // on the ruler
  // A select that scrolls (Shift+Down past the margin, "+" with a digit)
  // shows the status and position at once, with no key after it.
  r = run_in(dir, {"r.prn"}, "<Down*17><S-Down>");
  EXPECT_THAT(r.line(0), HasSubstr("r.prn (flat:66), Page 1"));
  EXPECT_THAT(r.line(0), HasSubstr("Line:19"));
  r = run_in(dir, {"r.prn"}, "+2+2");
  EXPECT_THAT(r.line(0), HasSubstr("Line:23"));
  r = run_in(dir, {"r.prn"}, "<Right*100>x");
  EXPECT_THAT(r.line(0), HasSubstr("Col:101"));
  EXPECT_THAT(r.line(2), HasSubstr(".|"));
  // The Paste Area's view follows the same way.
  r = run_in(dir, {"r.prn"}, "<F1><Down*30>x");
  EXPECT_THAT(r.line(0), HasSubstr("Line:31"));
  EXPECT_THAT(r.screen_text(), HasSubstr("31           \u2502"));  // its row label
}

TEST(ReportProgram, GotoPutsTheCursorOnColumnAndLine) {
  ScratchDir dir;
  dir.write("r.prn", pages(1, 10, "some words"));
  TrawlexResult r = run_in(dir, {"r.prn"}, "<C-g>b 3<Enter>");
  EXPECT_THAT(r.line(0), HasSubstr("Col:2    Line:3"));
  r = run_in(dir, {"r.prn"}, "<C-g>x y<Enter>z");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't goto x y"));
}

TEST(ReportProgram, FndFindsWithoutCaseRepeatsAndTellsWhenNotFound) {
  ScratchDir dir;
  dir.write("r.prn", "alpha beta\r\nGamma BETA\r\n\fthird beta\r\n");
  // A plain key after each command refreshes the position display.
  TrawlexResult r = run_in(dir, {"r.prn"}, "<F5>BeTa<Right>x");
  EXPECT_THAT(r.line(0), HasSubstr("Col:7    Line:1"));
  r = run_in(dir, {"r.prn"}, "<F5>beta<Right><F5><Right><F5><Right>x");
  EXPECT_THAT(r.line(2), HasSubstr("third beta"));
  EXPECT_THAT(r.line(0), HasSubstr("Col:7    Line:1"));
  // Without an arrow the direction is asked; "y" is forward.
  r = run_in(dir, {"r.prn"}, "<F5>gamma<Enter>qyx");
  EXPECT_THAT(r.line(0), HasSubstr("Col:1    Line:2"));
  r = run_in(dir, {"r.prn"}, "<F5>delta<Right>x");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't find delta"));
  EXPECT_THAT(r.line(2), HasSubstr("alpha beta"));
}

// Fnd past the first page looks at the file's bytes before it reads lines:
// what it finds and where must be what the lines show, on pages scanned
// before (warm) or not (cold). Pages of 66 lines; `plant` replaces lines
// (page, line) with its texts.
TEST(ReportProgram, FndOnLaterPagesFindsWhatTheLinesShow) {
  struct Case {
    const char* what;
    std::vector<std::tuple<int, int, std::string>> plant;
    const char* text;
    const char* shown;  // "Page P Col:C Line:L", or empty for "Can't find"
    int pages = 5;
    int line_width = 0;  // lines made this wide with blanks and dots
  };
  const std::string long_line = std::string(2000, 'y') + "needle";
  const std::vector<Case> cases = {
      {"other case, mid-page", {{4, 10, "zz Needle here"}}, "nEEDLE", "Page 4 Col:4 Line:10"},
      {"a page's first line", {{3, 1, "needle"}}, "needle", "Page 3 Col:1 Line:1"},
      {"a page's last line", {{2, 66, "  needle"}}, "needle", "Page 2 Col:3 Line:66"},
      {"a blank that is a tab", {{4, 5, "key\tvalue"}}, "key     value", "Page 4 Col:1 Line:5"},
      {"a blank that is a NUL (past the bytes looked at for a binary file)",
       {{4, 6, "key"s + '\0' + "value"}},
       "key value",
       "Page 4 Col:1 Line:6",
       5,
       100},
      {"characters before it",
       {{3, 2, "\xc3\xa9\xc3\xa9 needle"}},
       "needle",
       "Page 3 Col:4 Line:2"},
      {"past a line's 2000 characters only", {{2, 3, long_line}}, "needle", ""},
      {"past 2000 on one page, shown on a later one",
       {{2, 3, long_line}, {4, 7, "needle"}},
       "needle",
       "Page 4 Col:1 Line:7"},
      {"across two lines only", {{3, 8, "nee"}, {3, 9, "dle"}}, "needle", ""},
      // Pages of 53 KB: the scan goes a megabyte at a time, the search
      // after each.
      {"the last line of a page megabytes on",
       {{25, 66, "needle"}},
       "needle",
       "Page 25 Col:1 Line:66",
       60,
       800},
      {"the first line of a page megabytes on",
       {{41, 1, "needle"}},
       "needle",
       "Page 41 Col:1 Line:1",
       60,
       800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (int p = 1; p <= c.pages; ++p) {
      for (int l = 1; l <= 66; ++l) {
        std::string line = "p" + std::to_string(p) + " l" + std::to_string(l);
        while (static_cast<int>(line.size()) < c.line_width) line += " .";
        for (const auto& [pp, ll, planted] : c.plant)
          if (pp == p && ll == l) line = planted;
        text += line + "\r\n";
      }
      text += "\f";
    }
    ScratchDir dir;
    dir.write("r.prn", text);
    const std::string to_end = "<F7>" + std::to_string(c.pages) + "<Enter><F7>1<Enter>";
    for (const std::string& before : {std::string(), to_end}) {
      SCOPED_TRACE(before.empty() ? "cold" : "warm");
      const TrawlexResult r = run_in(dir, {"r.prn"}, before + "<F5>" + c.text + "<Right>x");
      if (*c.shown == 0) {
        EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't find"));
        EXPECT_THAT(r.line(2), HasSubstr("p1 l1"));
        continue;
      }
      int page = 0, col = 0, line = 0;
      ASSERT_EQ(std::sscanf(c.shown, "Page %d Col:%d Line:%d", &page, &col, &line), 3);
      EXPECT_THAT(r.line(0), HasSubstr("), Page " + std::to_string(page) + " "));
      std::string at = "Col:" + std::to_string(col);
      at.resize(9, ' ');
      EXPECT_THAT(r.line(0), HasSubstr(at + "Line:" + std::to_string(line)));
    }
  }
}

// Fnd finds where the pages it passes begin without reading their lines;
// each shows its lines when it is paged to, and Fnd backwards reads them.
TEST(ReportProgram, PagesFndPassedShowTheirLines) {
  std::string text;
  for (int p = 1; p <= 60; ++p) {
    for (int l = 1; l <= 66; ++l) {
      text += "p" + std::to_string(p) + " l" + std::to_string(l);
      if (p == 50 && l == 7) text += " needle";
      text += "\r\n";
    }
    text += "\f";
  }
  ScratchDir dir;
  dir.write("r.prn", text);
  TrawlexResult r = run_in(dir, {"r.prn"}, "<F5>needle<Right>x<F7>30<Enter>x");
  EXPECT_THAT(r.line(0), HasSubstr("), Page 30 "));
  EXPECT_THAT(r.line(2), HasSubstr("p30 l1"));
  r = run_in(dir, {"r.prn"}, "<F5>needle<Right>x<F5>p29 l66<Left>x");
  EXPECT_THAT(r.line(0), HasSubstr("), Page 29 "));
  EXPECT_THAT(r.line(0), HasSubstr("Line:66"));
  r = run_in(dir, {"r.prn"}, "<F5>needle<Right>x<F7>60<Enter>x");
  EXPECT_THAT(r.line(0), HasSubstr("), Page 60 "));
  EXPECT_THAT(r.line(2), HasSubstr("p60 l1"));
}

// The store's backing file meets a full disk while Fnd finds the pages up
// to the text on the last one: "Virtual memory full", the first page stays
// current, and the program goes on (Pag to a page shown before still
// works).
TEST(ReportProgram, FndStoppedByAFullDiskLeavesTheFirstPageCurrent) {
  ScratchDir dir;
  std::string many;
  for (int k = 0; k < 2000000; ++k) many += "x\n";
  dir.write("big.prn", many + "zzzz\n");
  TrawlexRun run;
  run.binary = TRAWLEX_TEST_BINARY;
  run.args = {"big.prn"};
  run.cwd = dir.path();
  run.env = {{"TRAWLEX_TEST_FREE_SPACE", "100000"}};
  run.keys = "<F7>2<Enter><F7>1<Enter><F5>zzzz<Right>x<F7>2<Enter>x";
  const TrawlexResult r = run_trawlex(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Virtual memory full"));
  EXPECT_THAT(r.line(0), HasSubstr("big.prn (flat:66), Page 2 "));
}

// The same on a real file system that is full: a tmpfs of 1 MB holding the
// scratch directory, in a mount namespace of the test's own (skipped where
// the system allows none).
TEST(ReportProgram, FullScratchFileSystemGivesVirtualMemoryFull) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mount namespace for a small tmpfs";
  }
  ScratchDir dir;
  std::string many;
  for (int k = 0; k < 200000; ++k) many += "x\n";
  dir.write("big.prn", many);
  ASSERT_EQ(std::system(("mkdir '" + dir.file("small") + "'").c_str()), 0);
  TrawlexRun run;
  run.binary = "/usr/bin/unshare";
  run.args = {"-rm",          "sh",
              "-c",           "mount -t tmpfs -o size=1m tmpfs small && exec \"$0\" \"$@\"",
              TRAWLEX_BINARY, "big.prn"};
  run.cwd = dir.path();
  run.env = {{"TMPDIR", dir.file("small")}};
  run.keys = "<F7>3000<Enter>x<F7>2<Enter>x";
  const TrawlexResult r = run_trawlex(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 3);
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Virtual memory full"));
  EXPECT_THAT(r.line(0), HasSubstr("big.prn (flat:66), Page 2 "));
}

TEST(ReportProgram, MistypedNameListsTheDirectoryAndANameOpens) {
  ScratchDir dir;
  dir.write("first.prn", "first file\r\n");
  dir.write("sales.prn", "sales text\r\n");
  dir.write("sales.txt", "other\r\n");
  // "sales" opens nothing: sales.* is listed; Down to sales.txt, Enter,
  // default page length.
  TrawlexResult r = run_in(dir, {"first.prn"}, "<F3><F1>sales<Enter>");
  EXPECT_THAT(r.line(2), HasSubstr("Directory of sales.*   2 files"));
  EXPECT_THAT(r.line(4), HasSubstr("sales.prn"));
  EXPECT_THAT(r.line(5), HasSubstr("sales.txt"));
  r = run_in(dir, {"first.prn"}, "<F3><F1>sales<Enter><Down><Enter><Enter>");
  EXPECT_THAT(r.line(2), HasSubstr("other"));
  // While the listing is shown the format keys and Hlp refuse; Esc puts the
  // earlier page back.
  r = run_in(dir, {"first.prn"}, "<F3><F1>sales<Enter><F2>x<F10>x<Esc>");
  const std::string refusal = "trawlex: Press [Esc] to undo directory first\n";
  const size_t first = r.stderr_text.find(refusal);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(r.stderr_text.find(refusal, first + 1), std::string::npos);
  EXPECT_THAT(r.line(2), HasSubstr("first file"));
  // A listed name holding blanks is picked and opened whole, from any of
  // its characters.
  dir.write("sales q4.prn", "fourth quarter\r\n");
  r = run_in(dir, {"first.prn"}, "<F3><F1>sales*<Enter><Right*7><Enter><Enter>x");
  EXPECT_THAT(r.line(0), HasSubstr("sales q4.prn (flat:66), Page 1"));
  EXPECT_THAT(r.line(2), HasSubstr("fourth quarter"));
  // A name with nothing to list.
  r = run_in(dir, {"first.prn"}, "<F3><F1>nothing<Enter>x");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: File nothing not found"));
}

TEST(ReportProgram, RefusedInputSettingsAreAskedAgain) {
  ScratchDir dir;
  dir.write("r.dat", "abcdefgh");
  TrawlexResult r = run_in(dir, {}, "<F3><F1>r.dat<Enter>x<Enter>z70000<Enter>z<Enter>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't set page length to x"));
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't set page length to 70000"));
  EXPECT_THAT(r.line(2), HasSubstr("abcdefgh"));
  r = run_in(dir, {}, "<F3><F2>r.dat<Enter><Enter><Enter>z0<Enter>z70000<Enter>z4<Enter>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't set record length to "));
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't set record length to 0"));
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't set record length to 70000"));
  EXPECT_THAT(r.line(0), Not(HasSubstr("Page length")));
  EXPECT_THAT(r.line(2), HasSubstr("abcd"));
  EXPECT_THAT(r.line(3), HasSubstr("efgh"));
}

TEST(ReportProgram, MissingFileOnTheCommandLineLeavesTheAreaEmpty) {
  ScratchDir dir;
  const TrawlexResult r = run_in(dir, {"none.prn"}, "x");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't get file none.prn"));
  EXPECT_THAT(r.line(0), HasSubstr("Press the Hlp-F10 key for Help"));
}

// A file that cannot be read is refused with the system's reason, from the
// command line and from the directory listing; a binary file opens with a
// word about it. Root reads every file, so the program runs as nobody
// there (the scratch directory is opened to everybody for it; the screen
// dump, in the harness's own directory, is then not written).
TEST(ReportProgram, AFileThatCannotBeReadIsRefusedWithTheReason) {
  if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "run as root without setpriv (util-linux) to run the program as nobody";
  }
  ScratchDir dir;
  ::chmod(dir.path().c_str(), 0755);
  dir.write("locked.prn", "secret\r\n");
  ::chmod(dir.file("locked.prn").c_str(), 0);
  ::mkdir(dir.file("reports").c_str(), 0755);
  std::string program = TRAWLEX_BINARY;
  std::string binary(3000, 'x');
  binary[100] = '\0';
  dir.write("tool.prn",
            "\x7f"
            "ELF" +
                binary);
  const auto run_as_user = [&](std::vector<std::string> args, std::string keys) {
    if (::geteuid() != 0) return run_in(dir, std::move(args), std::move(keys));
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    return run_in(dir, std::move(args), std::move(keys), "/usr/bin/setpriv");
  };
  const struct {
    const char* name;
    const char* alert;
  } cases[] = {
      {"none.prn", "trawlex: Can't get file none.prn: No such file or directory\n"},
      {"reports", "trawlex: Can't get file reports: Is a directory\n"},
      {"locked.prn", "trawlex: Can't get file locked.prn: Permission denied\n"},
  };
  for (const auto& c : cases) {
    const TrawlexResult r = run_as_user({c.name}, "x");
    EXPECT_THAT(r.stderr_text, HasSubstr(c.alert)) << c.name;
  }
  // Listed, then picked: the same reason.
  TrawlexResult r = run_as_user({}, "<F3><F1>locked*<Enter><Enter>x");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't get file locked.prn: Permission denied\n"));
  // A NUL in the first block of a text format: opened, and said.
  r = run_as_user({"tool.prn"}, "x");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: tool.prn looks like a binary file\n"));
  // A text file with no NUL gets no such word.
  dir.write("plain.prn", binary.substr(101));
  r = run_as_user({"plain.prn"}, "x");
  EXPECT_THAT(r.stderr_text, Not(HasSubstr("binary")));
}

}  // namespace
