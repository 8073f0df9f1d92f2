// The window layer in the running program: the headless trawlex driven by a
// script of keys, judged by its screen dump at exit. The expected screens
// are drawn from the layout of the screen, not taken from a run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/harness/harness.hpp"

namespace {

using Screen = std::vector<std::string>;

const std::string kV = "\u2502";       // 0xB3
const std::string kH = "\u2500";       // 0xC4
const std::string kCorner = "\u2518";  // 0xD9
const std::string kHalf = "\u258C";    // 0xDD

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string key_row(const char* a, const char* b) { return a + kV + b + kV; }
std::string key_frame() { return repeat(kH, 3) + kCorner + repeat(kH, 3) + kCorner; }

// Rows 0-7 columns of a function-key menu whose keys start at `top`.
void put_menu(Screen& s, int top, const std::vector<std::string>& names) {
  for (int pair = 0; pair < 5; ++pair) {
    const int r = top + 3 * pair;
    s[r] = key_row(names[2 * pair].c_str(), names[2 * pair + 1].c_str());
    const std::string n1 = std::to_string(2 * pair + 1);
    const std::string n2 = std::to_string(2 * pair + 2);
    s[r + 1] = key_row((n1 + std::string(3 - n1.size(), ' ')).c_str(),
                       (n2 + std::string(3 - n2.size(), ' ')).c_str());
    s[r + 2] = key_frame();
  }
}

// The map from row `top` to row 24, with no area data to show.
void put_map(Screen& s, int top) {
  s[top] = "       \u25B2";
  for (int r = top + 1; r <= 22; ++r) s[r] = "       " + kV;
  s[23] = "       \u25BC";
  s[24] = "\u25C4-map-\u25BA";
}

// Columns 0-7 of every row: the Esc box, the trail, the menu and the map.
Screen left_columns(const std::vector<const char*>& trail, const std::vector<std::string>& keys) {
  Screen s(25);
  s[0] = "  Esc  " + kV;
  s[1] = repeat(kH, 7) + kCorner;
  for (size_t k = 0; k < trail.size(); ++k) s[2 + k] = std::string(trail[k]) + kHalf;
  const int depth = static_cast<int>(trail.size()) - 1;
  put_menu(s, 3 + depth, keys);
  put_map(s, 18 + depth);
  return s;
}

const std::vector<std::string> kReportKeys = {"Pst", "Col", "In ", "Row", "Fnd",
                                              "Cel", "Pag", "All", "Xit", "Hlp"};
const std::vector<std::string> kInputKeys = {"Flt", "Fxl", "Wks", "Dbf", "Dif",
                                             "   ", "Csv", "   ", "Slk", "Hlp"};

// The first screen with no Report File: the status text on the message
// line, the position display with the cursor at column 1, line 1, the
// ruler with the marker of position 0, an empty Report Area.
Screen first_screen() {
  Screen s = left_columns({"Report "}, kReportKeys);
  s[0] += "Press the Hlp-F10 key for Help" + std::string(22, ' ') + "Col:1    Line:1";
  s[1] += "\u25BA" + repeat(kH, 71);
  return s;
}

// Only the blanks at the end of a row are dropped from a dump.
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void expect_screen(const TrawlexResult& r, const Screen& want) {
  ASSERT_EQ(r.screen.size(), 25u) << r.stderr_text;
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(r.line(row), trim(want[row])) << "row " << row;
  }
}

// Columns 0-7 only (the parts of the screen this layer draws).
void expect_left(const TrawlexResult& r, const Screen& want) {
  ASSERT_EQ(r.screen.size(), 25u) << r.stderr_text;
  for (int row = 0; row < 25; ++row) {
    const std::string got = r.line(row);
    // 8 cells of which the box-drawing ones are 3 bytes in UTF-8.
    size_t bytes = 0;
    for (int cells = 0; cells < 8 && bytes < got.size(); ++cells) {
      const unsigned char c = static_cast<unsigned char>(got[bytes]);
      bytes += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    EXPECT_EQ(trim(got.substr(0, bytes)), trim(want[row])) << "row " << row;
  }
}

// Cells [first, first + count) of a dump row (UTF-8, one code point a cell;
// cells past the end of the trimmed row are blanks).
std::string cells_of(const std::string& line, int first, int count) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    cells.push_back(line.substr(i, n));
    i += n;
  }
  std::string out;
  for (int k = first; k < first + count; ++k) {
    out += k < static_cast<int>(cells.size()) ? cells[k] : " ";
  }
  return out;
}

TrawlexResult run_keys(const std::string& keys, ScratchDir& dir,
                       std::vector<std::pair<std::string, std::string>> env = {},
                       std::string binary = "") {
  TrawlexRun run;
  run.binary = std::move(binary);
  run.keys = keys;
  run.cwd = dir.path();
  run.env = std::move(env);
  run.env.emplace_back("TMPDIR", dir.path());
  return run_trawlex(run);
}

TEST(Program, FirstScreenWithoutAReportFile) {
  ScratchDir dir;
  const TrawlexResult r = run_keys("", dir);
  EXPECT_EQ(r.status, 3) << r.stderr_text;  // the keys ran out
  expect_screen(r, first_screen());
}

TEST(Program, InputMenuOpensOneRowLowerAndEscClosesIt) {
  ScratchDir dir;
  const TrawlexResult open = run_keys("<F3>", dir);
  expect_left(open, left_columns({"Report ", " Input "}, kInputKeys));

  const TrawlexResult closed = run_keys("<F3><Esc>", dir);
  expect_left(closed, left_columns({"Report "}, kReportKeys));

  // Esc with nothing to undo changes nothing; Ctrl+W draws it all again.
  const TrawlexResult idle = run_keys("<Esc><Esc>", dir);
  expect_screen(idle, first_screen());
  const TrawlexResult redrawn = run_keys("<Esc><Esc><C-w>", dir);
  expect_screen(redrawn, first_screen());
}

TEST(Program, LongMessageShowsItsFirst51Characters) {
  ScratchDir dir;
  // In, Flt and a name of 55 characters that names no file: the alert
  // "File %p not found" has 70 characters.
  const std::string name(55, 'n');
  const TrawlexResult r = run_keys("<F3><F1>" + name + "<Enter>", dir);
  EXPECT_EQ(r.status, 3) << r.stderr_text;
  EXPECT_EQ(cells_of(r.line(0), 8, 51), "File " + std::string(46, 'n'));
  EXPECT_EQ(cells_of(r.line(0), 59, 1), " ");
  EXPECT_NE(r.stderr_text.find("trawlex: File " + name + " not found\n"), std::string::npos)
      << r.stderr_text;
}

// The column width prompt of an empty Paste Area's column A at width 10,
// "[W10] Set width of column  A to (N/<-/->): ", leaves a field of exactly
// 10 cells (columns 49-58) on the message line. Pst goes to the Paste Area,
// Up reaches its column ruler, Enter asks, and "1" with Right widens column
// A from 9 to 10 and asks again.
TEST(Program, PromptFieldScrollsAndEdits) {
  const std::string to_prompt = "<F1><Up><Enter>1<Right>";
  const std::string prompt = "[W10] Set width of column  A to (N/\u2190/\u2192): ";
  struct Case {
    const char* label;
    const char* keys;
    const char* field;
  };
  const Case cases[] = {
      {"twelve characters show the last ten", "abcdefghijkl", "cdefghijkl"},
      {"backspace brings the first ones back", "abcdefghijkl<BS><BS>", "abcdefghij"},
      {"and shortens the text below the field", "abcdefghijkl<BS><BS><BS>", "abcdefghi "},
      {"ctrl-u empties and typing starts over", "abcdefghijkl<C-u>xy", "xy        "},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TrawlexResult r = run_keys(to_prompt + c.keys, dir);
    EXPECT_EQ(r.status, 3) << r.stderr_text;
    EXPECT_EQ(cells_of(r.line(0), 8, 41), prompt);
    EXPECT_EQ(cells_of(r.line(0), 49, 10), c.field);
    EXPECT_EQ(cells_of(r.line(0), 59, 1), " ");
  }
  // Esc answers nothing although text was typed: the command ends without
  // a word. Enter hands the text over, which is no width.
  const TrawlexResult esc = run_keys(to_prompt + "abcdefghijkl<Esc>", dir);
  EXPECT_EQ(cells_of(esc.line(0), 8, 52), "Set column width(s)" + std::string(33, ' '));
  EXPECT_EQ(esc.stderr_text.find("trawlex:"), std::string::npos) << esc.stderr_text;
  const TrawlexResult enter = run_keys(to_prompt + "abcdefghijkl<Enter>", dir);
  EXPECT_EQ(cells_of(enter.line(0), 8, 42), "Can't set column width(s) to abcdefghijkl ");
}

TEST(Program, ExitAsksAndEndsOnYes) {
  ScratchDir dir;
  const TrawlexResult yes = run_keys("<F9>y", dir);
  EXPECT_EQ(yes.status, 0) << yes.stderr_text;
  EXPECT_FALSE(yes.timed_out);
  EXPECT_FALSE(dir.exists("trwl.tmp"));

  const TrawlexResult asked = run_keys("<F9>", dir);
  EXPECT_EQ(asked.status, 3);
  EXPECT_EQ(asked.line(0).substr(10, 45), "Exit Trawlex (did you save your data?) (Y/N) ");

  const TrawlexResult no = run_keys("<F9>n", dir);
  EXPECT_EQ(no.status, 3);  // still running when the keys ran out
  expect_left(no, left_columns({"Report "}, kReportKeys));
  EXPECT_EQ(no.line(0).find("Exit Trawlex"), std::string::npos);

  const TrawlexResult capital = run_keys("<F9>Y", dir);
  EXPECT_EQ(capital.status, 0);

  const TrawlexResult enter = run_keys("<F9><Enter>", dir);
  EXPECT_EQ(enter.status, 3);
  expect_left(enter, left_columns({"Report "}, kReportKeys));
  EXPECT_EQ(enter.line(0).find("Exit Trawlex"), std::string::npos);
}

// The empty keys of the Input and Output menus have nothing behind them:
// pressing one leaves the screen as it was.
TEST(Program, EmptyKeysDoNothing) {
  ScratchDir dir;
  struct Case {
    const char* menu;  // keys that open the menu
    const char* key;
  };
  const Case cases[] = {
      {"<F3>", "<F6>"},
      {"<F3>", "<F8>"},
      {"<F1><F3>", "<F6>"},
      {"<F1><F3>", "<F8>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.menu) + c.key);
    const TrawlexResult before = run_keys(c.menu, dir);
    const TrawlexResult after = run_keys(std::string(c.menu) + c.key, dir);
    EXPECT_EQ(after.status, 3) << after.stderr_text;
    EXPECT_EQ(after.screen_text(), before.screen_text());
  }
}

// The status text of a Report File: name, format, page length (66 for the
// default -1), delimiter and page number.
TEST(Program, StatusNamesTheReportFileAndItsPage) {
  ScratchDir dir;
  std::string records;
  for (int i = 1; i <= 200; ++i) records += "r" + std::to_string(i) + ";x\r\n";
  dir.write("data.csv", records);
  // In, Csv, the name, page length -1, delimiter ";", Esc out of the Input
  // menu, Pag 3.
  const TrawlexResult r =
      run_keys("<F3><F7>data.csv<Enter>-1<Enter>;<Enter><Esc><F7>3<Enter>", dir);
  EXPECT_EQ(r.status, 3) << r.stderr_text;
  EXPECT_EQ(cells_of(r.line(0), 8, 52), "data.csv (csv:66:;), Page 3" + std::string(25, ' '));
}

// A page of 300 lines: the view of lines 1-23 fills only the map's top
// row. The cursor keys take the cursor from the Report Area onto a menu
// key (the position numbers go blank, and come back with the cursor) and
// onto the map's bottom-left cell; Enter there scrolls to about line 250.
TEST(Program, MapShowsTheViewAndEnterOnItScrolls) {
  ScratchDir dir;
  std::string page;
  for (int i = 1; i <= 300; ++i) page += "line " + std::to_string(i) + "\r\n";
  dir.write("long.prn", page);
  TrawlexRun run;
  run.args = {"-pl300", "long.prn"};
  run.cwd = dir.path();
  run.env = {{"TMPDIR", dir.path()}};

  const TrawlexResult first = run_trawlex(run);
  const std::string light = repeat("\u2591", 7);
  EXPECT_EQ(cells_of(first.line(18), 0, 8), light + "\u25B2");
  for (int r = 19; r <= 23; ++r) EXPECT_EQ(cells_of(first.line(r), 0, 7), "       ") << r;
  EXPECT_EQ(cells_of(first.line(0), 60, 20), "Col:1    Line:1     ");

  run.keys = "<Left><Down>";
  const TrawlexResult off = run_trawlex(run);
  EXPECT_EQ(cells_of(off.line(0), 60, 20), "Col:     Line:      ");
  run.keys = "<Left><Down><Right>";
  const TrawlexResult back = run_trawlex(run);
  EXPECT_EQ(cells_of(back.line(0), 60, 20), "Col:1    Line:2     ");

  run.keys = "<Left><Down*21><Left*7><Enter>";
  const TrawlexResult jumped = run_trawlex(run);
  EXPECT_EQ(jumped.status, 3) << jumped.stderr_text;
  bool line_250_shown = false;
  for (int r = 2; r <= 24; ++r) {
    if (cells_of(jumped.line(r), 8, 9) == "line 250 ") line_250_shown = true;
  }
  EXPECT_TRUE(line_250_shown) << jumped.screen_text();
  // The view now lies in the map's last rows, drawn dark while the cursor
  // is on the map.
  EXPECT_EQ(cells_of(jumped.line(18), 0, 7), "       ");
  EXPECT_EQ(cells_of(jumped.line(23), 0, 7), repeat("\u2593", 7));
}

TEST(Program, ShellRunsAndTheScreenComesBack) {
  ScratchDir dir;
  dir.write("shell.sh", "#!/bin/sh\necho ran > \"$TMPDIR/shell-ran\"\n");
  chmod(dir.file("shell.sh").c_str(), 0755);
  const TrawlexResult r = run_keys("<C-s>", dir, {{"COMSPEC", dir.file("shell.sh")}});
  EXPECT_EQ(r.status, 3) << r.stderr_text;
  EXPECT_TRUE(dir.exists("shell-ran"));
  EXPECT_NE(r.stderr_text.find("Trawlex v1.5b.  Starting a shell...\n"
                               " To return to Trawlex, type \"exit\".\n"),
            std::string::npos)
      << r.stderr_text;
  expect_screen(r, first_screen());
}

// Headless, the keys after Ctrl+S are still the program's, however long the
// script: the shell reads nothing of it (and runs none of it).
TEST(Program, ShellReadsNothingOfAHeadlessKeyScript) {
  ScratchDir dir;
  dir.write("shell.sh", "#!/bin/sh\ncat > \"$TMPDIR/shell-stdin\"\n");
  chmod(dir.file("shell.sh").c_str(), 0755);
  const std::string keys = "<C-s>" + std::string(20000, ' ') + "<F9>y";
  const TrawlexResult r = run_keys(keys, dir, {{"COMSPEC", dir.file("shell.sh")}});
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  ASSERT_TRUE(dir.exists("shell-stdin"));
  EXPECT_EQ(dir.read("shell-stdin").size(), 0u);
}

TEST(Program, ShellThatDoesNotExistIsAlertedAfterTheRedraw) {
  ScratchDir dir;
  const TrawlexResult r = run_keys("<C-s>", dir, {{"COMSPEC", dir.file("no-such-shell")}});
  EXPECT_EQ(r.status, 3) << r.stderr_text;
  Screen want = left_columns({"Report "}, kReportKeys);
  expect_left(r, want);
  EXPECT_EQ(r.line(0).substr(10, 21), "System file not found");
  EXPECT_NE(r.stderr_text.find("trawlex: System file not found\n"), std::string::npos)
      << r.stderr_text;
  // The alert is acknowledged with a key and the program goes on.
  const TrawlexResult on = run_keys("<C-s>x", dir, {{"COMSPEC", dir.file("no-such-shell")}});
  expect_screen(on, first_screen());
}

// The program with the test hooks (tests/hooks/trawlex_test.cpp); the
// program itself knows no such variable.
TEST(Program, AnErrorInAHandlerIsReportedAndTheNextKeyWorks) {
  ScratchDir dir;
  const std::vector<std::pair<std::string, std::string>> env = {{"TRAWLEX_TEST_RAISE", "-124"}};
  const std::string hooked = TRAWLEX_TEST_BINARY;
  const TrawlexResult shown = run_keys("<F3><F6>", dir, env, hooked);
  EXPECT_EQ(shown.status, 3);
  EXPECT_EQ(shown.line(0).substr(10, 28), "Internal vmem error!! (-124)");
  EXPECT_NE(shown.stderr_text.find("trawlex: Internal vmem error!! (-124)\n"), std::string::npos);
  // The Input menu stays open through the error; after the key the next
  // keys work: Esc closes it, and F3 opens it again.
  const TrawlexResult after = run_keys("<F3><F6>x<Esc>", dir, env, hooked);
  expect_screen(after, first_screen());
  const TrawlexResult again = run_keys("<F3><F6>x<Esc><F3>", dir, env, hooked);
  expect_left(again, left_columns({"Report ", " Input "}, kInputKeys));
  // The program that is shipped does not honour the variable: F6 only
  // flashes there.
  const TrawlexResult shipped = run_keys("<F3><F6>", dir, env);
  EXPECT_EQ(shipped.stderr_text.find("Internal vmem error"), std::string::npos);
  expect_left(shipped, left_columns({"Report ", " Input "}, kInputKeys));
}

}  // namespace
