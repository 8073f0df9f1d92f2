// The Report Area in one process: drawing, the navigation commands, the
// markers, the input dialog and the directory picker, driven by keys
// injected as the terminal sends them. (An alert drains the keys typed
// ahead on a terminal, so paths that alert are tested through the headless
// program in report_program_test.cpp.)

#include <algorithm>

#include "area/area_commands.hpp"
#include "area/ruler.hpp"
#include "formats/dir_picker.hpp"
#include "formats/input_dialog.hpp"
#include "report/markers.hpp"
#include "report_fixture.hpp"
#include "ui/area_link.hpp"
#include "ui/journal.hpp"
#include "ui/menus.hpp"

namespace {

// Calls the interactive commands directly and then checks the program state behind app(), the
// captured screen, and the lines recorded in the journal. A typical test opens a small report,
// queues keys with type() and calls the command, which takes its answers from that queue, so the
// keys must be queued first. Pages, columns and lines in the state count from 0, while those typed
// or shown in the status text count from 1. Page position (0, 0) is drawn at screen column 8, row
// 2. The pattern and sorting tests need no running program and do without the fixture.
constexpr const char* kRight = "\x1b[C";
constexpr const char* kLeft = "\x1b[D";

// Shared by the tests at file level, because the recorder is a free function with no fixture
// object to reach. SetUp and open() empty it, so a test sees just the lines its own commands add.
std::vector<std::string> journal;
void record_journal(JournalKind, std::string_view text) { journal.emplace_back(text); }

// Adds a recording journal to the base fixture, along with helpers for typing keys and building
// paged text.
class ReportAreaTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    journal.clear();
    macro_link_install(MacroLink{.record = record_journal});
  }
  // The recorder is taken out before the base class resets the program, so teardown adds nothing
  // to the journal.
  void TearDown() override {
    macro_link_install(MacroLink{});
    ReportTest::TearDown();
  }

  // Opens `bytes` as the Report File and forgets the journal line of the open.
  int open(std::string_view bytes, ReportFormat format = ReportFormat::Flat, int page_length = -1) {
    const int rc = open_bytes(bytes, format, page_length);
    journal.clear();
    return rc;
  }

  // Queues the bytes and returns at once; nothing reacts until a command reads input. Keys a
  // command leaves unread stay ahead of whatever is typed next.
  static void type(std::string_view bytes) {
    input_inject(bytes.data(), static_cast<int>(bytes.size()));
  }

  // `count` pages of `lines` lines each, "p<page> l<line> <word>", with form
  // feeds between them.
  static std::string pages(int count, int lines, std::string_view word = "") {
    std::string text;
    for (int p = 1; p <= count; ++p) {
      for (int l = 1; l <= lines; ++l) {
        // The blank before the word is written even when the word is empty, so it counts towards
        // the line's width: "p1 l30 some text here" is 21 characters.
        text += "p" + std::to_string(p) + " l" + std::to_string(l) + " " + std::string(word) + "\n";
      }
      // No form feed follows the last page, so text appended to the result continues that page
      // instead of starting a new one.
      if (p < count) text += "\f";
    }
    return text;
  }

  static int run(void (*command)()) { return run_protected(command); }
};

// ---- drawing ----

TEST_F(ReportAreaTest, PageIsDrawnFromColumn8Row2WithSeparators) {
  ASSERT_EQ(open("first\nsecond\n\fthird\n"), 0);
  EXPECT_EQ(row(2).substr(8, 6), "first ");
  EXPECT_EQ(row(3).substr(8, 6), "second");
  // The two lines fill rows 2 and 3, so the separator falls on row 4. It is 72 cells wide, from
  // column 8 to column 79, and the row below it stays blank.
  EXPECT_EQ(row(4).substr(8), std::string(72, '\xFA'));
  EXPECT_EQ(row(5).substr(8), std::string(72, ' '));

  // The test draws after loading, since it checks the screen and load() by itself just asks for
  // the page. The file's last page ends in colons, where the page before it ended in 0xFA
  // characters.
  ASSERT_TRUE(load(1));
  draw_report_view(app().report);
  EXPECT_EQ(row(2).substr(8, 5), "third");
  EXPECT_EQ(row(3).substr(8), std::string(72, ':'));  // right after the last line
}

TEST_F(ReportAreaTest, PickIsDrawnInTheSwappedColour) {
  ASSERT_EQ(open("abcdef\nghijkl\n"), 0);
  app().report.pick = ReportPick{2, 1, 3, 1, 0};
  draw_report_view(app().report);
  // Column 8 of the same row lies outside the pick and so gives the unswapped colour to compare
  // with.
  const int normal = video_cell(8, 3).attr;
  EXPECT_EQ(video_cell(10, 3).attr, attr_reverse(static_cast<uint8_t>(normal)));
  EXPECT_EQ(video_cell(11, 3).attr, attr_reverse(static_cast<uint8_t>(normal)));
  EXPECT_EQ(video_cell(12, 3).attr, normal);
  EXPECT_EQ(video_cell(10, 2).attr, normal);
}

TEST_F(ReportAreaTest, ViewMarginsFollowTheRectangle) {
  report_view_reset(app().report);
  // The margins lie equally far in from both edges: 7 columns within 0 to 71 gives 7 and 64, and 5
  // lines within 0 to 22 gives 5 and 17.
  EXPECT_EQ(app().report.view.left_margin, 7);
  EXPECT_EQ(app().report.view.right_margin, 64);
  EXPECT_EQ(app().report.view.top_margin, 5);
  EXPECT_EQ(app().report.view.bottom_margin, 17);
  EXPECT_EQ(app().report_file.page.view_first, 1);
  EXPECT_EQ(app().report_file.page.view_last, 23);
}

TEST_F(ReportAreaTest, CursorBeyondTheMarginScrollsTheView) {
  ASSERT_EQ(open(pages(1, 60, std::string(150, 'w'))), 0);
  area_set_cursor(app().areas, 0, 18);
  EXPECT_EQ(area_make_visible(app().areas, 0, 18), 1);
  EXPECT_GT(app().report.view.first_line, 0);
  // Scrolling moves both ends together; a difference of 22 means that 23 lines are still in view.
  EXPECT_EQ(app().report.view.last_line - app().report.view.first_line, 22);
  const int first = app().report.view.first_line;
  // Ten lines below the top of the view is between the margins, so nothing scrolls and the answer
  // is 0.
  EXPECT_EQ(area_make_visible(app().areas, 0, first + 10), 0);
  // The last line of the view may be the page's line count (its end line).
  area_set_cursor(app().areas, 0, app().report_file.page.lines - 1);
  area_make_visible(app().areas, 0, app().report_file.page.lines - 1);
  EXPECT_EQ(app().report.view.last_line, app().report_file.page.lines);
}

// The Report Area's status text: name, format, page length, the format's
// setting and the page, counted from 1.
TEST_F(ReportAreaTest, StatusTextNamesFileFormatSettingsEncodingAndPage) {
  struct Case {
    const char* name;  // the bytes of the name
    ReportFormat format;
    // A page length of -1 shows as the default 66, while 0 is shown as 0. The record length
    // appears in the text for the fixed format alone, as the delimiter does for csv.
    int page_length, record_length;
    char delimiter;
    int page;
    // When true, the encoding is left out of the text. When false, "utf8" or the code page's name
    // is added, and the code page has no effect on a UTF-8 file.
    bool ascii;
    TextEncoding encoding;
    CodePage code_page;
    const char* text;  // UTF-8
  };
  constexpr TextEncoding kUtf8 = TextEncoding::Utf8;
  constexpr TextEncoding k8bit = TextEncoding::EightBit;
  constexpr CodePage k437 = CodePage::Cp437;
  const Case cases[] = {
      {"", ReportFormat::Flat, -1, 0, ',', 0, true, kUtf8, k437, ""},
      {"DATA.CSV", ReportFormat::Csv, -1, 0, ';', 2, true, kUtf8, k437,
       "DATA.CSV (csv:66:;), Page 3"},
      {"recs.dat", ReportFormat::Fixed, 20, 132, ',', 0, true, kUtf8, k437,
       "recs.dat (fixed:20:132), Page 1"},
      {"a.txt", ReportFormat::Flat, -1, 0, ',', 9998, true, kUtf8, k437,
       "a.txt (flat:66), Page 9999"},
      {"b.slk", ReportFormat::Sylk, 0, 0, ',', 0, true, kUtf8, k437, "b.slk (sylk:0), Page 1"},
      // The encoding of a file that is not plain ASCII, after the settings;
      // the name shows as its characters.
      {"M\xc3\xa4rz.prn", ReportFormat::Flat, -1, 0, ',', 0, false, kUtf8, k437,
       "M\xc3\xa4rz.prn (flat:66:utf8), Page 1"},
      {"dos.prn", ReportFormat::Flat, -1, 0, ',', 0, false, k8bit, k437,
       "dos.prn (flat:66:cp437), Page 1"},
      {"l1.csv", ReportFormat::Csv, 0, 0, ';', 0, false, k8bit, CodePage::Cp1252,
       "l1.csv (csv:0:;:cp1252), Page 1"},
      {"r.dat", ReportFormat::Fixed, 0, 80, ',', 0, false, kUtf8, k437,
       "r.dat (fixed:0:80:utf8), Page 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The descriptor is filled in by hand, with no file opened, so that the text depends on these
    // fields alone.
    ReportDescriptor& rd = app().report_file.descriptor;
    rd.name = c.name;
    // The name's bytes and its displayed characters are kept apart. The status text uses the
    // latter, which is why the result is converted back to UTF-8 before comparing.
    rd.shown_name = utf8_to_text(c.name, CodePage::Cp437);
    rd.format = c.format;
    rd.page_length = static_cast<int16_t>(c.page_length);
    rd.record_length = static_cast<uint16_t>(c.record_length);
    rd.delimiter = c.delimiter;
    rd.ascii = c.ascii;
    rd.encoding = c.encoding;
    rd.page = c.code_page;
    app().report_file.page.page = static_cast<int16_t>(c.page);
    char buf[72];
    // The returned length bounds the comparison, so the check does not rely on a terminator in the
    // buffer.
    const int n = app().report.status_text(buf, sizeof buf);
    EXPECT_EQ(text_to_utf8(std::string_view(buf, n)), c.text);
  }
  // The last case's made-up file must not remain in the descriptor when TearDown resets the
  // program.
  app().report_file.descriptor = ReportDescriptor{};
}

// ---- Pag ----

TEST_F(ReportAreaTest, PagCountAndArrowMovesRelatively) {
  ASSERT_EQ(open(pages(6, 3)), 0);
  ASSERT_TRUE(load(1));
  // A count with an arrow is relative: from page 1, three to the right is page 4, which holds the
  // text of the fifth page, "p5 l1". Two to the left then gives page 2.
  type(std::string("3") + kRight);
  page_command(app().report);
  EXPECT_EQ(app().report_file.page.page, 4);
  EXPECT_EQ(journal, (std::vector<std::string>{"Pag\t3 R"}));
  EXPECT_EQ(row(2).substr(8, 5), "p5 l1");

  type(std::string("2") + kLeft);
  page_command(app().report);
  EXPECT_EQ(app().report_file.page.page, 2);
  // A number ended by Enter is absolute and counts from 1, so "1" leads to page 0.
  type("1\r");
  page_command(app().report);
  EXPECT_EQ(app().report_file.page.page, 0);
  EXPECT_EQ(journal.back(), "Pag\t1");
}

TEST_F(ReportAreaTest, PagToTheCurrentPageDoesNothing) {
  ASSERT_EQ(open(pages(3, 3)), 0);
  type("1\r");
  page_command(app().report);
  EXPECT_EQ(app().report_file.page.page, 0);
  // A move that leads nowhere is not recorded either, unlike the moves in the test above.
  EXPECT_TRUE(journal.empty());
}

// ---- Goto ----

TEST_F(ReportAreaTest, GotoTakesLettersOrNumbersCountedFromOne) {
  // The widest line has 21 characters and the page has 30 lines, so targets that are too large
  // stop at x 21 and y 30. A letter names a column, so "b 3" is x 1, y 2, and a typed 0 gives 0
  // instead of -1.
  ASSERT_EQ(open(pages(1, 30, "some text here")), 0);
  struct Case {
    const char* keys;
    int x;
    int y;
  };
  const Case cases[] = {
      {"b 3\r", 1, 2},       {"  B 3\r", 1, 2},    {"0 0\r", 0, 0}, {"5 7\r", 4, 6},
      {"900 900\r", 21, 30}, {"99999 1\r", 21, 0},  // beyond a 16-bit word: still the last column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    type(c.keys);
    goto_command(app().areas);
    EXPECT_EQ(app().areas.cursor.x, c.x);
    EXPECT_EQ(app().areas.cursor.y, c.y);
  }
  EXPECT_EQ(journal[0], "$Goto\tb 3");
  // The journal drops the leading blanks but keeps the letter's case as typed.
  EXPECT_EQ(journal[1], "$Goto\tB 3");
}

// ---- Fnd ----

TEST_F(ReportAreaTest, FndIsCaseInsensitiveAndRepeatsAfterTheCursor) {
  ASSERT_EQ(open("xx ABC yy abc\nabcd\n\fzz Abc\n"), 0);
  // The screen cursor and the page position are set separately and have to agree: column 8, row 2
  // is page position (0, 0).
  cursor_set(8, 2);
  area_set_cursor(app().areas, 0, 0);
  type(std::string("abc") + kRight);
  find_command(app().report);
  EXPECT_EQ(app().areas.cursor.x, 3);
  EXPECT_EQ(app().areas.cursor.y, 0);

  type(kRight);  // only the arrow: the next occurrence after the cursor
  find_command(app().report);
  EXPECT_EQ(app().areas.cursor.x, 10);
  type(kRight);
  find_command(app().report);
  EXPECT_EQ(app().areas.cursor.y, 1);
  EXPECT_EQ(app().areas.cursor.x, 0);

  type(kRight);  // on to the next page
  find_command(app().report);
  EXPECT_EQ(app().report_file.page.page, 1);
  EXPECT_EQ(app().areas.cursor.x, 3);
  EXPECT_EQ(row(2).substr(8, 6), "zz Abc");

  type(kLeft);  // and back
  find_command(app().report);
  EXPECT_EQ(app().report_file.page.page, 0);
  EXPECT_EQ(app().areas.cursor.y, 1);
  // A typed pattern is recorded in quotes; a repeated search records the direction alone and
  // relies on the pattern kept from before.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"Fnd\t\"abc\" R", "Fnd\tR", "Fnd\tR", "Fnd\tR", "Fnd\tL"}));
}

// The nearest match after (or before) the cursor, whichever the case of its
// letters; a pattern that begins with a non-letter; a match may not run
// past the line's end.
TEST_F(ReportAreaTest, FndTakesTheNearestMatchInEitherCaseBothWays) {
  ASSERT_EQ(open("xAbxaB abx\n12.5 x12.5\nzzab\nabx\n"), 0);
  // The search starts at (x, y) and must end at (found_x, found_y). A match under the cursor is
  // passed over: "ab" from column 1 of "xAbxaB abx" goes right to column 4.
  struct Case {
    const char* pattern;
    const char* arrow;
    int x;
    int y;
    int found_x;
    int found_y;
  };
  const Case cases[] = {
      {"ab", kRight, 0, 0, 1, 0},  {"ab", kRight, 1, 0, 4, 0},  {"ab", kLeft, 9, 0, 7, 0},
      {"AB", kLeft, 4, 0, 1, 0},   {"2.5", kRight, 0, 1, 1, 1}, {"2.5", kRight, 1, 1, 7, 1},
      {"abx", kRight, 8, 0, 0, 3},  // "ab" ending line 3 is too short for it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " from " + std::to_string(c.x));
    // The start is set anew for each case, since the previous search left the cursor on its own
    // match.
    cursor_set(8, 2);
    area_set_cursor(app().areas, c.x, c.y);
    type(std::string(c.pattern) + c.arrow);
    find_command(app().report);
    EXPECT_EQ(app().areas.cursor.x, c.found_x);
    EXPECT_EQ(app().areas.cursor.y, c.found_y);
  }
}

// Esc typed ahead is seen between lines: "Stop searching? " answered "y"
// stops on the page where the search began; "n" lets it go on.
TEST_F(ReportAreaTest, EscTypedAheadAsksWhetherToStopTheSearch) {
  ASSERT_EQ(open(pages(3, 3) + "target\n"), 0);
  cursor_set(8, 2);
  area_set_cursor(app().areas, 0, 0);
  // The arrow ends the pattern, which leaves Esc and the answer waiting in the queue for the
  // search to come across.
  type(std::string("target") + kRight + "\x1by");
  find_command(app().report);
  EXPECT_EQ(app().report_file.page.page, 0);
  EXPECT_EQ(app().areas.cursor.x, 0);
  EXPECT_EQ(app().areas.cursor.y, 0);
  // The question must be gone from the top row once it has been answered.
  EXPECT_EQ(row(0).find("Stop searching"), std::string::npos);
  EXPECT_EQ(journal, (std::vector<std::string>{"Fnd\t\"target\" R"}));

  // The stopped search has kept its pattern, so an arrow alone starts it again.
  type(std::string(kRight) + "\x1bn");
  find_command(app().report);
  EXPECT_EQ(app().report_file.page.page, 2);
  EXPECT_EQ(app().areas.cursor.x, 0);
  EXPECT_EQ(app().areas.cursor.y, 3);
}

// ---- markers ----

TEST_F(ReportAreaTest, RulerShowsTheMarkersAndTheMarkerCommandFlipsThem) {
  ASSERT_EQ(open("AAA   BBB\nAAA   BBB\n"), 0);
  draw_report_view(app().report);
  // The ruler is on row 1, in line with the page below: the starts of the two text columns, 0 and
  // 6, show 0x10, and the positions between them show 0xC4.
  EXPECT_EQ(row(1).substr(8, 10), "\x10\xC4\xC4\xC4\xC4\xC4\x10\xC4\xC4\xC4");

  Window* top = window_get(WindowId::TopLine);
  WindowItem* ruler = window_item(WindowId::TopLine);
  ruler->last_select = 0;
  // The ruler takes the position to flip from the area cursor, so the test sets x before each
  // select.
  app().areas.cursor.x = 3;
  ruler_window_select(app().areas, 1, top, ruler);
  EXPECT_TRUE(app().report.marker_mode);
  EXPECT_NE(app().report_file.column_map[3] & kMarkerBit, 0);
  // Marker 3 is drawn at screen column 8 + 3 = 11, so the select has redrawn the ruler as well as
  // changed the map.
  EXPECT_EQ(static_cast<uint8_t>(row(1)[11]), 0x10);

  app().areas.cursor.x = 6;  // a marker already there goes
  ruler_window_select(app().areas, 1, top, ruler);
  EXPECT_EQ(app().report_file.column_map[6] & kMarkerBit, 0);
  app().areas.cursor.x = 40;  // beyond the page width: nothing
  ruler_window_select(app().areas, 1, top, ruler);
  EXPECT_EQ(app().report_file.column_map[40] & kMarkerBit, 0);

  app().areas.cursor.x = 0;  // position 0 asks to reset; "n" keeps them
  type("n");
  ruler_window_select(app().areas, 1, top, ruler);
  EXPECT_NE(app().report_file.column_map[3] & kMarkerBit, 0);
  type("y");
  ruler_window_select(app().areas, 1, top, ruler);
  // The reset brings back the markers found when the file was opened: the added 3 is gone and the
  // removed 6 has returned.
  EXPECT_EQ(markers(), (std::vector<int>{0, 6}));

  // An event aimed at another item ends the mode.
  hooks_call(0, window_get(WindowId::ReportArea), window_item(WindowId::ReportArea));
  EXPECT_FALSE(app().report.marker_mode);
}

// ---- Tab and the other area moves ----

TEST_F(ReportAreaTest, TabStepsOverTheMarkers) {
  ASSERT_EQ(open("AAA   BBB   CC\nAAA   BBB   CC\n"), 0);
  ASSERT_EQ(markers(), (std::vector<int>{0, 6, 12}));
  int x = 0;
  int y = 0;
  // The hook reads the position through the two pointers and writes the target back, so each call
  // below starts where the previous one ended unless x is set again.
  input_hooks().area_target(AreaTarget::Tab, &x, &y);
  EXPECT_EQ(x, 6);
  // Column 12 holds the last marker, so Tab goes on to the first marker of the next line, and
  // BackTab undoes exactly that step.
  x = 12;
  input_hooks().area_target(AreaTarget::Tab, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1);
  input_hooks().area_target(AreaTarget::BackTab, &x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 0);
  // End goes to the last character of the page's last line: 14 characters and two lines give x 13,
  // y 1.
  input_hooks().area_target(AreaTarget::End, &x, &y);
  EXPECT_EQ(x, 13);
  EXPECT_EQ(y, 1);
}

// ---- the directory picker ----

TEST(DirPattern, TypedTextBecomesASearchPattern) {
  // The prefix runs through the last slash, and what follows it is completed: nothing becomes
  // "*.*", a name with no dot gains ".*", and one that starts with a dot gains "*" in front. A
  // final "." or ".." counts as a directory and gains a slash first.
  struct Case {
    const char* text;
    const char* prefix;
    const char* pattern;
  };
  const Case cases[] = {
      {"", "", "*.*"},
      {"REPORT", "", "REPORT.*"},
      {"data/", "data/", "data/*.*"},
      {"data/.prn", "data/", "data/*.prn"},
      {".prn", "", "*.prn"},
      {"*.dbf", "", "*.dbf"},
      {"/tmp/x/rep?rt", "/tmp/x/", "/tmp/x/rep?rt.*"},
      // Dots in the directory part complete nothing.
      {"./sub/rep", "./sub/", "./sub/rep.*"},
      {"../rep", "../", "../rep.*"},
      {"v1.2/", "v1.2/", "v1.2/*.*"},
      {"..", "../", "../*.*"},
      {"sub/.", "sub/./", "sub/./*.*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string prefix;
    std::string pattern;
    dir_pattern(c.text, &prefix, &pattern);
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(pattern, c.pattern);
  }
}

TEST(DirSort, ComparesBytesOverTheShorterName) {
  std::vector<std::string> names = {"b.txt", "ABC1.PRN", "ABC.PRN", "a.txt", "Zed"};
  dir_sort(&names);
  // "ABC.PRN" comes before "ABC1.PRN" because '.' is a lower byte than '1', and "Zed" comes before
  // "a.txt" because capitals are lower than small letters.
  EXPECT_EQ(names, (std::vector<std::string>{"ABC.PRN", "ABC1.PRN", "Zed", "a.txt", "b.txt"}));
}

TEST_F(ReportAreaTest, PickerListsMatchesInColumnsAndEscLeavesItUnchanged) {
  ASSERT_EQ(open(pages(2, 3)), 0);
  ASSERT_TRUE(load(1));
  draw_report_view(app().report);
  // A page and cursor position other than the starting ones, so that the checks after the listing
  // closes can tell a real return from a reset.
  area_set_cursor(app().areas, 3, 1);
  const std::string before = row(2);
  std::filesystem::create_directory(path("list"));
  // One name more than the 20 rows of a listing column, so "r120.prn" has to start a second
  // column.
  for (int k = 0; k < 21; ++k) write_file("list/r" + std::to_string(100 + k) + ".prn", "x\n");
  write_file("list/other.txt", "x\n");
  std::filesystem::create_directory(path("list/r999.prn"));  // directories are not listed

  EXPECT_EQ(dir_pick(app().picker, path("list/r*"), ReportFormat::Flat), 1);
  EXPECT_NE(area_flags() & kAreaPicker, 0);
  EXPECT_EQ(row(2).substr(8, 13 + path("list/r*.*").size()), "Directory of " + path("list/r*.*"));
  EXPECT_NE(row(2).find("21 files"), std::string::npos);
  EXPECT_EQ(row(4).substr(8, 28), "r100.prn      r120.prn      ");
  EXPECT_EQ(row(23).substr(8, 8), "r119.prn");
  EXPECT_EQ(markers(), (std::vector<int>{0, 14}));
  EXPECT_EQ(app().areas.cursor.y, 2);

  dir_mode_off(app().picker);
  EXPECT_EQ(area_flags() & kAreaPicker, 0);
  EXPECT_EQ(app().report_file.page.page, 1);
  EXPECT_EQ(row(2), before);
  EXPECT_FALSE(app().report_file.memory.active);
  EXPECT_EQ(app().areas.cursor.x, 3);
  EXPECT_EQ(app().areas.cursor.y, 1);

  // A pattern that matches nothing answers 0, where a listing that was shown answered 1.
  EXPECT_EQ(dir_pick(app().picker, path("list/nothing"), ReportFormat::Flat), 0);
}

TEST_F(ReportAreaTest, PickerListsAtMost500Names) {
  std::filesystem::create_directory(path("many"));
  // These names have no dot, yet the pattern "*.*" made from the bare directory lists them.
  for (int k = 0; k < 505; ++k) write_file("many/f" + std::to_string(1000 + k), "");
  ASSERT_EQ(dir_pick(app().picker, path("many/"), ReportFormat::Flat), 1);
  EXPECT_NE(row(2).find("   500 files   "), std::string::npos) << row(2);
  EXPECT_EQ(app().report_file.page.width, 25 * 14);  // 20 rows of 25 columns
  // The 20 rows of names come after two lines at the top, the heading and the line under it.
  EXPECT_EQ(app().report_file.page.lines, 22);
  dir_mode_off(app().picker);
}

TEST_F(ReportAreaTest, PickingANameOpensIt) {
  std::filesystem::create_directory(path("d"));
  write_file("d/alpha.prn", "alpha text\n");
  write_file("d/beta.prn", "beta text\n");
  type(path("d/") + "\r");
  EXPECT_EQ(input_dialog(app().picker, ReportFormat::Flat), 0);  // the picker took over
  ASSERT_NE(area_flags() & kAreaPicker, 0);
  // The first name is picked; Enter opens it after the page-length answer.
  cursor_set(8 + 14 * 0, 3 + 2);  // line 3: beta.prn
  area_set_cursor(app().areas, 0, 3);
  // With 0 the hook moves the pick to the name at the cursor; the call with 1 further down opens
  // the picked name.
  hooks_call(0, window_get(WindowId::ReportArea), window_item(WindowId::ReportArea));
  EXPECT_EQ(app().report.pick.top, 3);
  // Queued before the opening call, because that call asks for the page length and Enter accepts
  // the default.
  type("\r");
  hooks_call(1, window_get(WindowId::ReportArea), window_item(WindowId::ReportArea));
  EXPECT_EQ(area_flags() & kAreaPicker, 0);
  // The listing shows bare names, so the directory prefix has to be put back in front to open the
  // file.
  EXPECT_EQ(app().report_file.descriptor.name, path("d/") + "beta.prn");
  EXPECT_EQ(row(2).substr(8, 9), "beta text");
}

}  // namespace
