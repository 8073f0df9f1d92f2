// The interpreter over hand-written lines: what each line of the journal
// language asks for (keys queued, pick, cursor, action) or why it is
// refused, judged against scenes made here: which area is current, its
// size and reference, and the labels of the menu shown (taken from the
// program's own menu table). And the substitution of parameters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu_table.hpp"
#include "macro/macro_stack.hpp"
#include "macro/replay.hpp"
#include "screen/keyboard.hpp"

namespace {

// The keys of the menu `id` as the program's table has them.
void menu_of(WindowId id, ReplayScene& s) {
  // Labels and keys are added in step, so entry k of both vectors describes the same menu row.
  // Nothing is cleared first: a scene must come here with no menu yet, or it would hold the rows
  // of two.
  for (const KeyRow& row : app_menu_table()[static_cast<int>(id)]) {
    s.menu_labels.emplace_back(row.label);
    s.menu_keys.push_back(row.key);
  }
}

// The Report Area: a page 88 wide and 65 lines long, the reference point at
// position 5, line 2.
ReplayScene report_scene(WindowId menu = WindowId::ReportMenu, int paste_columns = 0) {
  ReplayScene s;
  s.width = s.bound_x = 88;
  s.height = s.bound_y = 65;
  s.ref_x = 5;
  s.ref_y = 2;
  s.paste_columns = paste_columns;
  menu_of(menu, s);
  // No file is touched: the name alone decides. A name that begins with "gone." cannot be read,
  // which is how the Flt line for gone.prn comes to be refused.
  s.readable = [](std::string_view name) { return name.substr(0, 5) != "gone."; };
  s.exists = [](std::string_view name) { return name.substr(0, 4) == "old."; };
  return s;
}

// The Paste Area: columns A-C in use, ten characters wide each, ten rows;
// the reference cell B2.
ReplayScene paste_scene(WindowId menu) {
  ReplayScene s;
  s.paste_current = true;
  // Size and bound differ in this scene. The keywords _right and _bottom go by the 3 columns and
  // 10 rows in use, while a region written in numbers may reach to the edge of the whole grid.
  s.width = 3;
  s.height = 10;
  s.bound_x = kGridColumns;
  s.bound_y = kGridRows;
  s.ref_x = 1;
  s.ref_y = 1;
  s.paste_columns = 3;
  // Columns past the third still have a start and a width but no rows, so a target far to the
  // right has a screen position too: column 701 begins at 7010.
  s.column = [](int column) {
    GridColumn c;
    c.start = 10 * column;
    c.width = 10;
    c.rows = column < 3 ? 10 : 0;
    return c;
  };
  // Dbf output depends on this: old.dbf is there, so its question must be answered with one more
  // key, while new.dbf raises no question.
  s.exists = [](std::string_view name) { return name.substr(0, 4) == "old."; };
  menu_of(menu, s);
  return s;
}

// The keys in the harness's key-script notation.
std::string keys_text(const std::vector<int>& keys) {
  std::string out;
  for (const int k : keys) {
    // The number is worked out from the distance to F1, which relies on the ten function keys
    // having consecutive codes.
    if (k >= kKeyF1 && k <= kKeyF10) {
      out += "<F" + std::to_string(k - kKeyF1 + 1) + ">";
      continue;
    }
    switch (k) {
      // Key code 0 is what the Cwidth line queues first. It gets a visible name because a NUL in
      // the text would be hard to see in a failure message.
      case 0:
        out += "<x00>";
        break;
      case kKeyEnter:
        out += "<Enter>";
        break;
      case kKeyEsc:
        out += "<Esc>";
        break;
      case kKeyLeft:
        out += "<Left>";
        break;
      case kKeyRight:
        out += "<Right>";
        break;
      case kKeyDown:
        out += "<Down>";
        break;
      case kKeyHome:
        out += "<Home>";
        break;
      case kKeyEnd:
        out += "<End>";
        break;
      case kKeyCtrlG:
        out += "<C-g>";
        break;
      case kKeyCtrlS:
        out += "<C-s>";
        break;
      default:
        // Printable ASCII stands for itself. Any other code is shown by its number, so an
        // unexpected key appears in the comparison instead of dropping out of it.
        if (k >= 32 && k <= 126) {
          out += static_cast<char>(k);
        } else {
          out += "<#" + std::to_string(k) + ">";
        }
    }
  }
  return out;
}

// No real pick can equal this, since regions are kept at 0 or above. check() looks at the left
// edge alone to recognise it.
constexpr PickRect kNoPick{-9, -9, -9, -9};

// One line of the journal language with the scene it is judged in. The last three fields have
// defaults, so a row may stop after the expected keys. The pick is in columns and rows counted
// from 0; the cursor's x is a screen position, so in the Paste Area it is the column's start and
// not its index.
struct Case {
  const char* label;
  ReplayScene scene;
  std::string line;
  std::string expect;       // the keys, or the refusal after "refused: "
  PickRect pick = kNoPick;  // kNoPick: no pick set
  int cursor_x = -9;        // -9: no cursor move
  int cursor_y = -9;
};

// The prefix must match the one check() puts before the plan's refusal; it also keeps an expected
// refusal from being taken for expected keys.
std::string refused(const char* why) { return std::string("refused: ") + why; }

// Runs each row through macro_plan and compares the result. It returns void because the ASSERT
// inside needs that; when that ASSERT fails, the remaining rows of the table are not run.
void check(const std::vector<Case>& table) {
  for (const Case& c : table) {
    SCOPED_TRACE(c.label);
    const ReplayPlan plan = macro_plan(c.line, c.scene);
    // One comparison covers both mistakes: a line refused against expectation gives "refused: ..."
    // where keys were expected, and a line wrongly accepted goes on below and gives keys where a
    // refusal was expected.
    if (!plan.refusal.empty()) {
      EXPECT_EQ("refused: " + plan.refusal, c.expect) << c.line;
      EXPECT_TRUE(plan.keys.empty()) << "a refused line queues no keys";
      EXPECT_FALSE(plan.pick.has_value());
      continue;
    }
    EXPECT_EQ(keys_text(plan.keys), c.expect) << c.line;
    // A row without a pick demands that the plan has none, so a command that picks something must
    // state its region in the table.
    if (c.pick.left == kNoPick.left) {
      EXPECT_FALSE(plan.pick.has_value()) << c.line;
    } else if (!plan.pick) {
      ADD_FAILURE() << c.line << ": no pick";
    } else {
      EXPECT_EQ(plan.pick->left, c.pick.left) << c.line;
      EXPECT_EQ(plan.pick->top, c.pick.top) << c.line;
      EXPECT_EQ(plan.pick->right, c.pick.right) << c.line;
      EXPECT_EQ(plan.pick->bottom, c.pick.bottom) << c.line;
    }
    // The cursor is compared just where the row gives one; several rows with a pick leave it out
    // because another row of the same command covers it.
    if (c.cursor_x != -9) {
      ASSERT_TRUE(plan.cursor.has_value()) << c.line;
      // The sum is what counts, not how the plan divides it. "Div 1 4" from reference column 1
      // means column 2, which starts at 20, and 4 characters into it: 24.
      EXPECT_EQ(plan.cursor->x + plan.cursor_offset, c.cursor_x) << c.line;
      EXPECT_EQ(plan.cursor->y, c.cursor_y) << c.line;
    }
  }
}

TEST(ReplayTable, ReportAreaCommands) {
  const ReplayScene r = report_scene();
  // With columns already in the Paste Area, Pst has to answer where the new block goes, so R or D
  // adds a key. In the plain scene there are none, and the same letter is required but queues
  // nothing.
  const ReplayScene with_columns = report_scene(WindowId::ReportMenu, 2);
  // Plain numbers are added to the reference point (5, 2): "0 0 10 5" gives 5, 2, 15, 7. With "$"
  // they count from 1, and keywords count from the page: _right-3 is 87 - 3 = 84. Limits are
  // applied after the sum, so -90 becomes 5 - 90 = -85 and then 0. A known word that the menu
  // shown has no key for is a sequence error; an unknown word is a command error.
  check({
      {"pst alone", r, "Pst", "<F1>"},
      {"pst region counts from the reference point",
       r,
       "Pst\t0 0 10 5 R",
       "<F1>",
       {5, 2, 15, 7},
       5,
       2},
      {"pst with columns answers Right",
       with_columns,
       "Pst\t0 0 10 5 r",
       "<F1><Right>",
       {5, 2, 15, 7}},
      {"pst d answers Down", with_columns, "Pst\t0 0 10 5 D", "<F1><Down>", {5, 2, 15, 7}},
      {"$ counts from 1", r, "$pst\t1 1 3 3 d", "<F1>", {0, 0, 2, 2}},
      {"keywords to the page's corner", r, "Pst\t0 0 _right _bottom r", "<F1>", {5, 2, 87, 64}},
      {"keywords with offsets",
       r,
       "Pst\t_left+2 _top+1 _right-3 _bottom-4 R",
       "<F1>",
       {2, 1, 84, 60}},
      {"kept within the page", r, "pst\t-90 0 500 500 r", "<F1>", {0, 2, 87, 64}},
      {"pst region without its letter", r, "Pst\t0 0 10 5", refused("syntax error")},
      {"pst with three numbers", r, "Pst\t0 0 10 R", refused("syntax error")},
      {"pst turned over", r, "Pst\t10 0 0 5 R", refused("range error")},
      {"in", r, "In", "<F3>"},
      {"fnd keeps the text's case", r, "Fnd\t\"Acme Hardware\" R", "<F5>Acme Hardware<Right>"},
      {"fnd repeated backwards", r, "Fnd\tL", "<F5><Left>"},
      {"fnd text holding a quote", r, "Fnd\t\"say \"hi\"\" r", "<F5>say \"hi\"<Right>"},
      {"fnd without the closing quote", r, "Fnd\t\"abc R", refused("syntax error")},
      {"fnd without its letter", r, "Fnd\t\"abc\"", refused("syntax error")},
      {"pag forwards", r, "Pag\t3 R", "<F7>3<Right>"},
      {"pag to a page", r, "Pag\t12", "<F7>12<Enter>"},
      {"pag backwards", r, "pag\t2 l", "<F7>2<Left>"},
      {"pag without a digit", r, "Pag\tR", refused("syntax error")},
      {"pag with another letter", r, "Pag\t3 q", refused("syntax error")},
      {"xit answers y", r, "Xit", "<F9>y"},
      {"x is xit", r, "x", "<F9>y"},
      {"f is fnd", r, "f\tR", "<F5><Right>"},
      {"rpt is no key of this menu", r, "Rpt", refused("sequence error")},
      {"c is cut, no key of this menu", r, "c", refused("sequence error")},
      {"edt where no key begins with it", r, "Edt", refused("sequence error")},
      {"no word of the language", r, "Bogus 1 2", refused("command error")},
      {"a word longer than any", r, "Pstx", refused("command error")},
      {"$ alone", r, "$", refused("command error")},
      {"cwidth in the Report Area", r, "Cwidth\t0 1 12", refused("sequence error")},
  });
  // With no width or height there is no last position to pull the region back to, so the line must
  // be refused and not clamped to something like -1.
  ReplayScene empty = report_scene();
  empty.width = empty.height = empty.bound_x = empty.bound_y = 0;
  check({{"a region on an empty page", empty, "Pst\t0 0 1 1 r", refused("range error")}});
}

TEST(ReplayTable, InputLines) {
  const ReplayScene in = report_scene(WindowId::InputMenu);
  // The arguments answer the menu's prompts in order, each followed by Enter. The command word may
  // be in any case, but the file name must pass unchanged. In the row with a blank as delimiter
  // the first blank after 0 separates and the second is the delimiter itself, so trailing blanks
  // of a line matter.
  check({
      {"flt", in, "Flt\tsales.prn -1", "<F1>sales.prn<Enter>-1<Enter>"},
      {"flt keeps the name's case", in, "FLT\tMonthly/Ledger.PRN 60",
       "<F1>Monthly/Ledger.PRN<Enter>60<Enter>"},
      {"csv with its delimiter", in, "Csv\td.csv 0 ;", "<F7>d.csv<Enter>0<Enter>;<Enter>"},
      {"csv with a blank as delimiter", in, "Csv\td.csv 0  ", "<F7>d.csv<Enter>0<Enter> <Enter>"},
      {"fxl with its record length", in, "Fxl\tf.dat 0 80", "<F2>f.dat<Enter>0<Enter>80<Enter>"},
      {"wks", in, "Wks\tw.wks 0", "<F3>w.wks<Enter>0<Enter>"},
      {"dbf", in, "Dbf\tb.dbf 0", "<F4>b.dbf<Enter>0<Enter>"},
      {"dif", in, "Dif\td.dif 0", "<F5>d.dif<Enter>0<Enter>"},
      {"slk", in, "Slk\ts.slk 0", "<F9>s.slk<Enter>0<Enter>"},
      {"a file that does not open", in, "Flt\tgone.prn -1", refused("file gone.prn not found")},
      {"no page length", in, "Flt\tsales.prn", refused("syntax error")},
      {"csv without its delimiter", in, "Csv\td.csv 0", refused("syntax error")},
      {"fxl without its record length", in, "Fxl\tf.dat 0", refused("syntax error")},
  });
}

TEST(ReplayTable, OutputLines) {
  const ReplayScene out = paste_scene(WindowId::OutputMenu);
  // Regions start from reference cell B2, that is (1, 1), so "0 0 1 9" becomes 1, 1, 2, 10: row 10
  // lies below the ten rows in use and is still accepted. The Dbf version is a single key without
  // Enter. The letter after it is required and checked in either case, but is queued, in lower
  // case, just when the file exists.
  check({
      {"csv: the region from the reference cell",
       out,
       "Csv\t0 0 1 9 o.csv ,",
       "<F7>o.csv<Enter>,<Enter>",
       {1, 1, 2, 10},
       10,
       1},
      {"flt", out, "$flt\t1 1 3 10 o.prn", "<F1>o.prn<Enter>", {0, 0, 2, 9}, 0, 0},
      {"fxl", out, "Fxl\t0 0 1 9 o.fxl 24", "<F2>o.fxl<Enter>24<Enter>", {1, 1, 2, 10}},
      {"dbf, a new file", out, "Dbf\t0 0 1 9 new.dbf 3 C", "<F4>new.dbf<Enter>3", {1, 1, 2, 10}},
      {"dbf, a file there: its question",
       out,
       "Dbf\t0 0 1 9 old.dbf 2 A",
       "<F4>old.dbf<Enter>2a",
       {1, 1, 2, 10}},
      {"wks, dif, slk", out, "Slk\t-1 -1 1 1 o.slk", "<F9>o.slk<Enter>", {0, 0, 2, 2}},
      {"keywords count from the columns and rows in use",
       out,
       "Csv\t_left _top _right _bottom o ,",
       "<F7>o<Enter>,<Enter>",
       {0, 0, 2, 9}},
      {"kept within the grid, not the data",
       out,
       "Flt\t0 0 800 20000 o.prn",
       "<F1>o.prn<Enter>",
       {1, 1, 701, 9998}},
      {"region cut short", out, "Flt\t0 0 1 o.prn", refused("syntax error")},
      {"no file name", out, "Flt\t0 0 1 1", refused("syntax error")},
      {"dbf with another version", out, "Dbf\t0 0 1 9 o.dbf 4 C", refused("syntax error")},
      {"dbf with another letter", out, "Dbf\t0 0 1 9 o.dbf 3 x", refused("syntax error")},
      {"pst is no key of this menu", out, "Pst", refused("sequence error")},
  });
}

TEST(ReplayTable, FixAndCutLines) {
  // Three menus of the same area, since a word is first matched against the language and then
  // against the menu: "m" means Mrg even in the Cut menu, where it is refused although Mov is
  // there.
  const ReplayScene fix = paste_scene(WindowId::FixMenu);
  const ReplayScene cut = paste_scene(WindowId::CutMenu);
  const ReplayScene paste = paste_scene(WindowId::PasteMenu);
  // Mrg, Div and "Ins C" name columns and pick all the rows in use, 0 to 9; "Ins R" names rows and
  // picks columns 0 to 2. Mov and Cpy press their key twice, to mark the source and then to drop
  // it where the cursor was put: "$Cpy" to "5 7" is column 4, row 6, so the cursor goes to 40, 6.
  // A target is clamped like a region: 900 ends at column 701, and -5 at row 0.
  check({
      {"m is mrg", fix, "m\t0 2", "<F1>y", {1, 0, 3, 9}, 10, 0},
      {"mrg with $ merges the first three", fix, "$Mrg\t1 3", "<F1>y", {0, 0, 2, 9}},
      {"mrg turned over", fix, "Mrg\t2 0", refused("range error")},
      {"mrg with one column", fix, "Mrg\t2", refused("syntax error")},
      {"m is mrg, no key of the Cut menu", cut, "m\t0 2", refused("sequence error")},
      {"div: the cursor into the column", fix, "Div\t1 4", "<F3><Enter>", {2, 0, 2, 9}, 24, 0},
      {"div offset kept in the column", fix, "Div\t0 40", "<F3><Enter>", {1, 0, 1, 9}, 19, 0},
      {"edt is refused", fix, "Edt", refused("command error")},
      {"num", fix, "Num\tU 0 0 1 9", "<F7>u", {1, 1, 2, 10}},
      {"num metric", fix, "num\tm -1 -1 -1 1", "<F7>m", {0, 0, 0, 2}},
      {"num with another letter", fix, "Num\tX 0 0 1 9", refused("syntax error")},
      {"num with half a region", fix, "Num\tu 0 0", refused("syntax error")},
      {"txt", fix, "Txt\t0 0 0 0", "<F9>y", {1, 1, 1, 1}},
      {"MOV is mov", cut, "MOV\t0 0 0 0  2 0", "<F1><Enter><F1>", {1, 1, 1, 1}, 30, 1},
      {"mov transposed", cut, "Mov\tT0 0 1 1  3 0", "<F1><F5><Enter><F1>", {1, 1, 2, 2}, 40, 1},
      {"cpy to an absolute cell",
       cut,
       "$Cpy\t1 1 1 1  5 7",
       "<F3><Enter><F3>",
       {0, 0, 0, 0},
       40,
       6},
      {"cpy target kept within the grid",
       cut,
       "Cpy\t0 0 0 0  900 -5",
       "<F3><Enter><F3>",
       {1, 1, 1, 1},
       7010,
       0},
      {"cpy without a target", cut, "Cpy\t0 0 0 0", refused("syntax error")},
      {"ins columns", cut, "Ins\tC 0 1", "<F7>", {1, 0, 2, 9}, 10, 0},
      {"ins rows", cut, "Ins\tR 0 1", "<F7>", {0, 1, 2, 2}, 0, 1},
      {"ins of something else", cut, "Ins\tX 0 1", refused("syntax error")},
      {"del with two numbers", cut, "Del\t0 0", refused("syntax error")},
      {"del", cut, "Del\t0 0 1 1", "<F9>y", {1, 1, 2, 2}},
      {"c is cut in the Paste Area menu", paste, "c", "<F7>"},
      {"fix, out, rpt", paste, "Fix", "<F5>"},
      {"out", paste, "Out", "<F3>"},
      {"rpt", paste, "Rpt", "<F1>"},
      {"cwidth", paste, "Cwidth\t0 1 12", "<x00><Enter>12<Enter>", {1, 0, 2, 0}, 10, 0},
      {"cwidth widening", paste, "Cwidth\t0 0 3 R", "<x00><Enter>3<Right><Enter>", {1, 0, 1, 0}},
      {"cwidth without a width", paste, "Cwidth\t0 1", refused("syntax error")},
      {"cwidth turned over", paste, "Cwidth\t1 0 5", refused("range error")},
  });
}

TEST(ReplayTable, CommandsOfEveryMenu) {
  const ReplayScene r = report_scene();
  // Goto passes its text on as typed, so "b 3" is not judged here. The last row needs 210 digits
  // plus Ctrl+G and Enter, 212 keys, which is over the limit of 200 and refuses the whole line.
  check({
      {"home", r, "Home", "<Home>"},
      {"end", r, "end", "<End>"},
      {"esc", r, "Esc", "<Esc>"},
      {"goto as written", r, "$Goto\tb 3", "<C-g>b 3<Enter>"},
      {"system", r, "System", "<C-s>"},
      {"a queue of more than 200 keys", r, "Goto\t" + std::string(210, '1'),
       refused("syntax error")},
  });
  // Lines that ask for an action instead of keys. Fields an action has no use for are expected to
  // be empty or 0, so a value left in the wrong one is noticed.
  struct ActionCase {
    const char* line;
    ReplayAction action;
    std::string text;
    int seconds;
    std::vector<int> markers;
  };
  // Markers are written from 1 and planned from 0: "1 12 22" becomes 0, 11, 21. Blanks, commas and
  // a trailing blank are all accepted between them, as a recorded Cmark line ends with a blank.
  // For Run the first number is the seconds, and the rest is the command with its case and blanks
  // kept.
  const std::vector<ActionCase> actions = {
      {"Exe\tother jan.prn", ReplayAction::Execute, "other jan.prn", 0, {}},
      {"Beep", ReplayAction::Beep, "", 0, {}},
      {"Step", ReplayAction::Step, "", 0, {}},
      {"Run\t2 ls -l Data", ReplayAction::Run, "ls -l Data", 2, {}},
      {"Cmark\t1 12 22 ", ReplayAction::SetMarkers, "", 0, {0, 11, 21}},
      {"Cmarka\t5,2000", ReplayAction::AddMarkers, "", 0, {4, 1999}},
      {"cm\t7", ReplayAction::SetMarkers, "", 0, {6}},
  };
  for (const ActionCase& a : actions) {
    const ReplayPlan plan = macro_plan(a.line, r);
    EXPECT_EQ(plan.refusal, "") << a.line;
    EXPECT_TRUE(plan.keys.empty()) << a.line;
    EXPECT_EQ(plan.action, a.action) << a.line;
    EXPECT_EQ(plan.text, a.text) << a.line;
    EXPECT_EQ(plan.seconds, a.seconds) << a.line;
    EXPECT_EQ(plan.markers, a.markers) << a.line;
  }
  // 0 and 2001 lie just outside the allowed positions 1 to 2000. One bad number refuses the line,
  // even after a good one.
  check({
      {"cmark at 0", r, "Cmark\t0", refused("syntax error")},
      {"cmark at 2001", r, "Cmark\t1 2001", refused("syntax error")},
      {"run without a command", r, "Run\t3", refused("syntax error")},
      {"run without seconds", r, "Run\tls", refused("syntax error")},
      {"exe without a name", r, "Exe", refused("syntax error")},
  });
}

TEST(ReplayTable, LinePartsSkipCommentsAndBlankLines) {
  // An empty result means there is nothing to run, which is different from a refusal: such a line
  // raises no alert. A "!" counts as a comment after leading blanks too.
  EXPECT_FALSE(macro_line_parts(""));
  EXPECT_FALSE(macro_line_parts("   \t "));
  EXPECT_FALSE(macro_line_parts("! recorded by hand"));
  EXPECT_FALSE(macro_line_parts("    !Pst"));
  // The blanks and the tab around the separator are dropped, but the arguments stay one string,
  // with the blank between them kept, for each command to split in its own way.
  const auto parts = macro_line_parts("    Flt \t a.prn -1");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->word, "Flt");
  EXPECT_EQ(parts->args, "a.prn -1");
}

TEST(MacroWords, CommandLinesSplitIntoWords) {
  using Words = std::vector<std::string>;
  // Word 0 loses its leading "@" signs and gets ".tw" when its last path part has no dot. The
  // other words are left as they are.
  EXPECT_EQ(macro_split_words("@monthly jan "), (Words{"monthly.tw", "jan"}));
  EXPECT_EQ(macro_split_words(" \t@@weekly"), (Words{"weekly.tw"}));
  EXPECT_EQ(macro_split_words("Jobs/Year.End  a\tb\x7f c"),
            (Words{"Jobs/Year.End", "a", "b", "c"}));
  EXPECT_EQ(macro_split_words("../jobs/m x"), (Words{"../jobs/m.tw", "x"}))
      << "the dots of a directory are no extension";
  EXPECT_EQ(macro_split_words("jobs.d/m.mac"), (Words{"jobs.d/m.mac"}));
  EXPECT_EQ(macro_split_words(""), Words{});
  // This makes 121 words. The macro's name takes place 0, so w98 is at index 99 and w99 is the
  // first to be dropped.
  std::string many = "m";
  for (int k = 0; k < 120; ++k) many += " w" + std::to_string(k);
  const Words words = macro_split_words(many);
  ASSERT_EQ(words.size(), 100u) << "at most 100 words";
  EXPECT_EQ(words[99], "w98");
}

TEST(ReplayTable, ParametersAreSubstitutedAndScannedAgain) {
  // Words 2 and 3 are themselves parameters, which makes a chain: ^2 gives ^3, that gives ^1, and
  // that gives jan.prn.
  std::vector<std::string> words = {"monthly.tw", "jan.prn", "^3", "^1"};
  // Places 4 to 11 become empty strings, so ^9 puts in nothing. Word 12 tells two digits from one:
  // read as ^1 followed by a 2, "^12" would give "jan.prn2".
  words.resize(13);
  words[12] = "twelve";
  struct SubCase {
    const char* label;
    std::string line;
    std::string expect;  // "" with ok false: refused
    bool ok = true;
  };
  // The row that grows too long starts at 254 codes, within the limit; putting the 7 of jan.prn in
  // place of the 2 of ^1 makes it 259.
  const std::vector<SubCase> table = {
      {"a parameter given", "Flt\t^1 -1", "Flt\tjan.prn -1"},
      {"word 0 is the macro", "Exe\t^0", "Exe\tmonthly.tw"},
      {"a parameter not given is nothing", "Flt\t^9 -1", "Flt\t -1"},
      {"two digits", "Fnd\t\"^12\" R", "Fnd\t\"twelve\" R"},
      {"one digit when no second follows", "Flt\t^1x", "Flt\tjan.prnx"},
      {"what is put in is scanned again", "Flt\t^2", "Flt\tjan.prn"},
      {"a caret without a digit stays", "Goto\t^a ^", "Goto\t^a ^"},
      {"a line that would grow past 256", "Fnd\t\"^1\" " + std::string(245, 'x'), "", false},
  };
  for (const SubCase& c : table) {
    // The substitution works on the line in place, so each row uses a copy. After a refusal the
    // copy's text is not compared.
    std::string line = c.line;
    EXPECT_EQ(macro_substitute(&line, words), c.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(line, c.expect) << c.label;
    }
  }
  // A parameter that refers to itself, at once or through another, would
  // be put in for ever.
  for (const std::vector<std::string>& loop :
       {std::vector<std::string>{"m.tw", "^1"}, std::vector<std::string>{"m.tw", "^2", "^1"}}) {
    // Each step replaces two codes by two, so this line stays at 9 codes and the limit of 256 is
    // not what stops it; the refusal has to come from noticing the endless replacement itself.
    std::string line = "Flt\t^1 -1";
    EXPECT_FALSE(macro_substitute(&line, loop)) << loop[1];
  }
}

}  // namespace
