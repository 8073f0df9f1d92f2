// The Cut and Fix keys in process, pressed through the menus: the MOVE/COPY
// target outline on screen and its hook, TRANSPOSE, the journal lines while
// a macro is recorded, the progress figures of large blocks, and EDIT's
// typing, memory-full path and backup. A fake macro link collects the
// journal lines; the answers to questions come from a key script fed where
// a macro's keys would come from.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "area/area_cursor.hpp"
#include "ops/paste_ops.hpp"
#include "paste/paste_area.hpp"
#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/screen.hpp"
#include "storage/buffered_file.hpp"
#include "storage/near_heap.hpp"
#include "tests/ops/ops_fixture.hpp"
#include "tests/ui/scripted_macro.hpp"
#include "ui/journal.hpp"
#include "ui/menus.hpp"
#include "ui/window.hpp"

namespace {

using namespace scripted_macro;

// The message line (row 0) as the terminal showed it after each run of
// changed cells that the program sent (`out`, a captured terminal's bytes,
// from the moment the line showed `line`).
std::vector<std::string> message_line_states(const std::string& out, std::string line) {
  line.resize(80, ' ');
  std::vector<std::string> states;
  int row = -1;
  int column = 0;
  for (size_t i = 0; i < out.size();) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t j = i + 2;
      while (j < out.size() && !std::isalpha(static_cast<unsigned char>(out[j]))) ++j;
      if (j < out.size() && out[j] == 'H') {
        if (row == 0) states.push_back(line);
        const std::string params = out.substr(i + 2, j - i - 2);
        row = params.empty() ? 0 : std::atoi(params.c_str()) - 1;
        const size_t semi = params.find(';');
        column = semi == std::string::npos ? 0 : std::atoi(params.c_str() + semi + 1) - 1;
      }
      i = j + 1;
      continue;
    }
    const auto byte = static_cast<unsigned char>(out[i]);
    if (row == 0 && column >= 0 && column < 80) line[column] = byte < 0x80 ? out[i] : '?';
    ++column;
    i += byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
  }
  if (row == 0) states.push_back(line);
  return states;
}

// What the terminal has been sent up to now is forgotten; the message line
// as it stands is where message_line_states starts.
std::string& watched_line() {
  static std::string line;
  return line;
}
void watch_terminal() {
  screen_flush();
  term_take_output();
  watched_line() = video_row_text(0);
}
// Whether the message line showed `text` in the terminal output `out`, sent
// since watch_terminal.
bool shown_once_in(const std::string& out, const std::string& text) {
  for (const std::string& line : message_line_states(out, watched_line())) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}
bool shown_once(const std::string& text) { return shown_once_in(term_take_output(), text); }

class CutCommands : public OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    scripted_macro_install();
    menus_show_area(AreaKind::Paste);
    draw_all();
  }
  void TearDown() override {
    bf_set_faults({});
    mem_fail_after(-1);
    macro_link_install(MacroLink{});
    OpsTest::TearDown();
  }

  static PasteArea& area() { return app().paste; }
  static PasteOps& ops() { return app().ops; }

  // Lays out rows of texts from A1 and recounts.
  static void lay(const std::vector<std::vector<std::string>>& rows) {
    for (size_t j = 0; j < rows.size(); ++j) {
      for (size_t i = 0; i < rows[j].size(); ++i) {
        if (!rows[j][i].empty()) put(static_cast<int>(i), static_cast<int>(j), rows[j][i]);
      }
    }
    recount();
    paste_draw_view(area());
  }
  static void pick(int c1, int r1, int c2, int r2, int row_pick = 0) {
    area().pick =
        PastePick{static_cast<int16_t>(c1), static_cast<int16_t>(r1), static_cast<int16_t>(c2),
                  static_cast<int16_t>(r2), static_cast<int16_t>(row_pick)};
    paste_draw_view(area());
  }

  // Presses a function key of the menu shown, answering its questions from
  // `answers`; every answer must be used. A failure reported to the user
  // ends the command with the quiet code (`ends`).
  static void press(int fkey, std::string_view answers = "", int ends = 0) {
    for (const char c : answers) script().push_back(static_cast<unsigned char>(c));
    ASSERT_EQ(run_protected([fkey] { item_for_key(fkey); }), ends);
    EXPECT_TRUE(script().empty()) << "answers left over";
  }
  // A select event with the cursor at `offset` in column `column`, row `row`.
  static void select_at(int column, int row, int offset = 0) {
    area_set_cursor(app().areas, grid_column(grid(), column).start + offset, row);
    typed_char = kKeyEnter;
    ASSERT_EQ(run_protected([] {
                hooks_call(1, window_get(WindowId::PasteArea), window_item(WindowId::PasteArea));
              }),
              0);
  }
  // A typed edit key (a character, Backspace, 1 Ins, 2 Del) at the cursor.
  static void edit_key_at(int column, int row, int offset, int code) {
    area_set_cursor(app().areas, grid_column(grid(), column).start + offset, row);
    typed_char = code;
    ASSERT_EQ(run_protected([] {
                hooks_call(0, window_get(WindowId::PasteArea), window_item(WindowId::PasteArea));
              }),
              0);
  }

  // Whether the screen cell of Paste Area position x, row y is highlighted.
  static bool lit(int x, int y) {
    const uint8_t normal = attr_table[3];
    return video_cell(kPasteScreenLeft + x, kPasteScreenTop + y).attr != normal;
  }
  static bool key_pressed(ItemId id) { return (menu_item(id)->state & kItemPressed) != 0; }
};

TEST_F(CutCommands, MoveShowsItsTargetOutlineFollowingTheCursorAndJournals) {
  lay({{"a", "b"}, {"c", "d"}, {"e", "f"}});
  pick(0, 0, 1, 2);
  app().journal.set_paste(1, 1);
  press(kKeyF7);  // Cut
  press(kKeyF1);  // Mov
  EXPECT_TRUE(key_pressed(ItemId::CutMov));
  // The outline: its first and last rows whole, the other rows only at the
  // start of its first column and the end of its last; separators never.
  EXPECT_TRUE(lit(0, 0) && lit(8, 0) && lit(10, 0) && lit(18, 0));
  EXPECT_FALSE(lit(9, 0));
  EXPECT_TRUE(lit(0, 1) && lit(18, 1));
  EXPECT_FALSE(lit(1, 1) || lit(12, 1));
  EXPECT_TRUE(lit(5, 2));

  select_at(3, 4);
  EXPECT_EQ(area().outline.first_column, 3);
  EXPECT_EQ(area().outline.last_row, 6);
  EXPECT_TRUE(lit(1, 1)) << "where the outline was, the pick's highlight is back";
  const int d = grid_column(grid(), 3).start;
  EXPECT_TRUE(lit(d, 4) && lit(d + 5, 4) && lit(d, 5));
  EXPECT_FALSE(lit(d + 5, 5));

  press(kKeyF1);  // Mov again: executed
  EXPECT_FALSE(key_pressed(ItemId::CutMov));
  EXPECT_LT(area().outline.first_column, 0);
  EXPECT_EQ(journal(), (std::vector<std::string>{"Cut", "Mov\t-1 -1 0 1  2 3"}));
  EXPECT_EQ(cell(3, 4), "a");
  EXPECT_EQ(cell(4, 6), "f");
  EXPECT_EQ(cell(0, 0), "");
  EXPECT_EQ(area().pick.first_column, 3);
  EXPECT_EQ(area().pick.last_row, 6);
  EXPECT_EQ(escape_count(), 1) << "only the Cut menu's way back is left";
  expect_consistent();
}

TEST_F(CutCommands, TransposeTurnsTheOutlineAndBackAndCopiesTransposed) {
  lay({{"a", "b", "c"}});
  pick(0, 0, 2, 0);
  press(kKeyF7);
  press(kKeyF3);  // Cpy
  press(kKeyF5);  // Trn
  EXPECT_TRUE(key_pressed(ItemId::CutTrn));
  EXPECT_EQ(area().outline.last_column, 0);
  EXPECT_EQ(area().outline.last_row, 2);
  press(kKeyF5);
  EXPECT_FALSE(key_pressed(ItemId::CutTrn));
  EXPECT_EQ(area().outline.last_column, 2);
  EXPECT_EQ(area().outline.last_row, 0);
  press(kKeyF5);
  select_at(0, 2);
  press(kKeyF3);
  EXPECT_FALSE(key_pressed(ItemId::CutTrn)) << "the copy ends TRANSPOSE";
  EXPECT_EQ(journal().back(), "Cpy\tT 0 0 2 0  0 2");
  EXPECT_EQ(cell(0, 2) + cell(0, 3) + cell(0, 4), "abc");
  EXPECT_EQ(cell(1, 0), "b") << "a copy keeps its source";
  expect_consistent();
}

TEST_F(CutCommands, EscEndsTransposeThenTheMoveLeavingEverything) {
  lay({{"a", "b"}});
  pick(0, 0, 1, 0);
  press(kKeyF7);
  press(kKeyF1);
  press(kKeyF5);
  press(kKeyEsc);
  EXPECT_FALSE(key_pressed(ItemId::CutTrn));
  EXPECT_TRUE(key_pressed(ItemId::CutMov));
  EXPECT_EQ(area().outline.last_column, 1);
  press(kKeyEsc);
  EXPECT_FALSE(key_pressed(ItemId::CutMov));
  EXPECT_LT(area().outline.first_column, 0);
  EXPECT_EQ(area().pick.last_column, 1) << "the pick stays";
  EXPECT_EQ(journal(), (std::vector<std::string>{"Cut", "Esc", "Esc"}));
  EXPECT_EQ(cell(0, 0), "a");
}

TEST_F(CutCommands, JournalLinesCountFromTheReferenceCell) {
  lay({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
  app().journal.set_paste(1, 1);
  press(kKeyF7);
  pick(1, 0, 1, 2);
  press(kKeyF7);  // Ins: column B
  pick(0, 2, 3, 3, 1);
  press(kKeyF7);  // Ins: rows 3 and 4
  pick(1, 1, 2, 2);
  press(kKeyF9, "y");  // Del: a block, emptied in place
  press(kKeyEsc);
  press(kKeyF5);  // Fix
  pick(2, 0, 3, 4);
  press(kKeyF1, "y");  // Mrg: C and D
  pick(0, 0, 0, 4);
  press(kKeyF3);  // Div
  select_at(0, 0, 1);
  EXPECT_EQ(journal(), (std::vector<std::string>{"Cut", "Ins\tC 0 0", "Ins\tR 1 2", "Del\t0 0 1 1",
                                                 "Esc", "Fix", "Mrg\t1 2", "Div\t-1 1"}));
  EXPECT_FALSE(key_pressed(ItemId::FixDiv));
  expect_consistent();
}

// Each command shows its progress figure on a block of 100 x 100 cells.
TEST_F(CutCommands, LargeBlocksShowProgress) {
  for (int k = 0; k < 100; ++k) {
    for (int r = 0; r < 100; ++r) put(k, r, "c" + std::to_string(k * 100 + r));
  }
  recount();
  struct Case {
    const char* label;
    int menu;
    int key;
    const char* answers;
    PastePick pick;
    const char* shown;
  } const cases[] = {
      {"Ins", kKeyF7, kKeyF7, "", {0, 0, 0, 99, 0}, "100% transferred"},
      {"Del", kKeyF7, kKeyF9, "y", {10, 10, 60, 60, 0}, "100% deleted"},
      {"Mrg", kKeyF5, kKeyF1, "y", {1, 0, 2, 99, 0}, "100% merged"},
  };
  for (const Case& c : cases) {
    area().pick = c.pick;
    press(c.menu);
    watch_terminal();
    press(c.key, c.answers);
    EXPECT_TRUE(shown_once(c.shown)) << c.label;
    press(kKeyEsc);
  }
  pick(5, 0, 5, 99);
  press(kKeyF5);
  press(kKeyF3);
  watch_terminal();
  select_at(5, 0, 2);
  EXPECT_TRUE(shown_once("Dividing...100% divided"));
  pick(0, 0, 99, 99);
  watch_terminal();
  press(kKeyF5);  // Edt
  EXPECT_TRUE(shown_once("Creating backup...100% backed up"));
  watch_terminal();
  press(kKeyEsc, "y");
  EXPECT_TRUE(shown_once("Undoing edit...100% undone"));
  press(kKeyEsc);
  press(kKeyF7);
  press(kKeyF3);
  press(kKeyF5);
  select_at(0, 200);
  watch_terminal();
  press(kKeyF3);
  const std::string out = term_take_output();
  EXPECT_TRUE(shown_once_in(out, "Copying...100% transposed"));
  EXPECT_TRUE(shown_once_in(out, "Copying...100% transferred"));
  expect_consistent();
}

TEST_F(CutCommands, EditTypesOverInsertsAndDeletesInsideThePick) {
  lay({{"abc", "x"}, {"", "y"}});
  pick(0, 0, 0, 1);
  press(kKeyF5);
  press(kKeyF5);  // Edt
  EXPECT_TRUE(key_pressed(ItemId::FixEdt));
  edit_key_at(0, 1, 2, 'X');  // the third position of an empty cell
  EXPECT_EQ(cell(0, 1), "  X");
  edit_key_at(0, 0, 0, 2);  // Del on the first character
  EXPECT_EQ(cell(0, 0), "bc");
  edit_key_at(0, 0, 0, 1);  // Ins there
  EXPECT_EQ(cell(0, 0), " bc");
  edit_key_at(0, 0, 0, kKeyBackspace);  // at the column's first position: nothing
  EXPECT_EQ(cell(0, 0), " bc");
  edit_key_at(0, 0, 1, key_for_char(0x82));  // a typed non-ASCII character
  EXPECT_EQ(cell(0, 0),
            " \x82"
            "c");
  edit_key_at(0, 0, 8, 'Z');
  EXPECT_EQ(cell(0, 0),
            " \x82"
            "c     Z");
  EXPECT_EQ(app().areas.cursor.x, 8) << "the column's last position keeps the cursor";
  edit_key_at(1, 0, 0, 'Z');  // outside the pick: nothing
  EXPECT_EQ(cell(1, 0), "x");
  edit_key_at(0, 1, 0, kKeyEnter);
  EXPECT_EQ(app().areas.cursor.y, 1) << "Enter on the last picked cell stays";
  press(kKeyF1, "\r");  // Mrg while editing: refused
  press(kKeyF5);        // Edt again: the changes stay
  EXPECT_FALSE(key_pressed(ItemId::FixEdt));
  EXPECT_EQ(cell(0, 1), "  X");
  EXPECT_TRUE(journal().size() == 1) << "edits are not journalled";
}

TEST_F(CutCommands, EditWithoutMemoryForAWorkingCopySaysSoAndUndoStillWorks) {
  lay({{"abc"}, {"def"}});
  pick(0, 0, 0, 1);
  press(kKeyF5);
  press(kKeyF5);
  edit_key_at(0, 0, 0, 'Q');
  EXPECT_EQ(cell(0, 0), "Qbc");
  mem_fail_after(0);
  script().push_back(kKeyEnter);  // acknowledges the alert
  edit_key_at(0, 1, 0, 'Q');
  mem_fail_after(-1);
  EXPECT_TRUE(ops().memory_full);
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_NE(asked()[0].find("Memory full (Edt-F5 to exit, or Esc to undo EDIT)"),
            std::string::npos);
  EXPECT_EQ(cell(0, 1), "def");
  press(kKeyEsc, "y");
  EXPECT_EQ(cell(0, 0), "abc");
  EXPECT_FALSE(key_pressed(ItemId::FixEdt));
  EXPECT_FALSE(ops().memory_full);
}

// The scratch file refuses to grow: the backup fails with "Disk file full",
// editing does not start, and nothing changed.
TEST_F(CutCommands, EditWithAnUnwritableScratchFileDoesNotStart) {
  lay({{"abc"}, {"def"}});
  pick(0, 0, 0, 1);
  press(kKeyF5);
  bf_set_faults({.free_space = 0});
  press(kKeyF5, "\r", kErrQuiet);
  EXPECT_NE(asked().back().find("Disk file full"), std::string::npos);
  bf_set_faults({});
  EXPECT_FALSE(key_pressed(ItemId::FixEdt));
  EXPECT_EQ(cell(0, 0), "abc");
  EXPECT_EQ(escape_count(), 1);
}

// Esc and yes put back the exact bytes: leading blanks, a character of the
// run's table, a 2012-byte cell, a cell the edit emptied and one it filled.
TEST_F(CutCommands, EditUndoPutsBackExactlyTheBytesTheCellsHad) {
  const std::string long_cell = "  " + std::string(2009, 'w') + "e";
  lay({{"  12.50", long_cell}, {"x\x82y", ""}});
  pick(0, 0, 1, 1);
  press(kKeyF5);
  press(kKeyF5);
  edit_key_at(0, 0, 0, 'Q');
  edit_key_at(1, 0, 3, 'W');
  script().push_back(kKeyEnter);
  edit_key_at(1, 0, 3, 1);  // Ins in a cell of 2012 characters
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_NE(asked()[0].find("Can't insert - cell is too wide"), std::string::npos);
  for (int i = 0; i < 3; ++i) edit_key_at(0, 1, 0, 2);  // emptied
  edit_key_at(1, 1, 4, 'n');                            // filled
  ASSERT_EQ(cell(0, 1), "");
  ASSERT_EQ(cell(1, 1), "    n");
  press(kKeyEsc, "y");
  EXPECT_NE(asked().back().find("\"Undo\" editting changes? (Y/N) "), std::string::npos);
  EXPECT_EQ(cell(0, 0), "  12.50");
  EXPECT_TRUE(cell(1, 0) == long_cell);
  EXPECT_EQ(cell(0, 1),
            "x\x82"
            "y");
  EXPECT_EQ(cell(1, 1), "");
  EXPECT_FALSE(key_pressed(ItemId::FixEdt));
  expect_consistent();
}

// A copy that runs out of store in the middle: "Virtual memory full", and the
// grid, the pick and the keys as they were before the copy.
TEST_F(CutCommands, StoreFullInTheMiddleOfACopyChangesNothing) {
  const std::string big(2000, 'x');
  for (int k = 0; k < 20; ++k) {
    for (int r = 0; r < 20; ++r) put(k, r, std::to_string(k * 100 + r) + big);
  }
  int filler = 0;
  while (run_protected([&] { grid_write_cell(grid(), 600, filler, big); }) == 0) ++filler;
  for (int r = 0; r < 100; ++r) put(600, r, "");  // room for a part of the copy
  recount();
  pick(0, 0, 19, 19);
  press(kKeyF7);
  press(kKeyF3);
  select_at(100, 3000);
  press(kKeyF3, "\r", kErrQuiet);
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_NE(asked()[0].find("Virtual memory full"), std::string::npos) << asked()[0];
  EXPECT_FALSE(key_pressed(ItemId::CutCpy));
  EXPECT_LT(area().outline.first_column, 0);
  EXPECT_EQ(area().pick.first_column, 0);
  EXPECT_EQ(area().pick.last_row, 19);
  EXPECT_EQ(escape_count(), 1);
  EXPECT_EQ(grid_column(grid(), 100).rows, 0);
  EXPECT_EQ(cell(19, 19).substr(0, 4), "1919");
  expect_consistent();
}

// The target follows the mouse: a click on a cell puts its first cell there,
// a drag with the button held carries it along.
TEST_F(CutCommands, TheTargetFollowsClicksAndDrags) {
  lay({{"a", "b"}});
  pick(0, 0, 1, 0);
  press(kKeyF7);
  press(kKeyF1);
  const auto report = [](int b, int x, int y, char end) {
    const std::string bytes = "\x1b[<" + std::to_string(b) + ";" +
                              std::to_string(kPasteScreenLeft + x + 1) + ";" +
                              std::to_string(kPasteScreenTop + y + 1) + end;
    input_inject(bytes.data(), static_cast<int>(bytes.size()));
  };
  int select = 0;
  Window* window = nullptr;
  WindowItem* item = nullptr;
  const auto event = [&] {
    ASSERT_EQ(run_protected([&] {
                dispatch(&select, &window, &item);
                item->handler(select, window, item);
              }),
              0);
  };
  mouse_init();
  input_hooks().macro_executing = nullptr;  // the events come from the terminal
  const int c = grid_column(grid(), 2).start;
  report(0, c + 3, 4, 'M');  // press on C5
  event();
  EXPECT_EQ(area().outline.first_column, 2);
  EXPECT_EQ(area().outline.first_row, 4);
  report(32, c + 3, 6, 'M');  // dragged to C7
  event();
  EXPECT_EQ(area().outline.first_row, 6);
  EXPECT_EQ(area().outline.last_column, 3);
  report(0, c + 3, 6, 'm');
  event();
  press(kKeyF1);
  input_hooks().macro_executing = [] { return 1; };
  EXPECT_EQ(cell(2, 6) + cell(3, 6), "ab");
}

// Pressing a pick key of the Cut menu, INSERT or DELETE ends a pending MOVE;
// a pick key of the Fix menu or MERGE ends a pending DIVIDE.
TEST_F(CutCommands, OtherKeysEndThePendingCommands) {
  lay({{"a", "b"}, {"c", "d"}});
  pick(0, 0, 1, 1);
  press(kKeyF7);
  press(kKeyF1);
  press(kKeyF8);  // All
  EXPECT_FALSE(key_pressed(ItemId::CutMov));
  EXPECT_LT(area().outline.first_column, 0);
  press(kKeyF3);
  press(kKeyF7);  // Ins ends the COPY first
  EXPECT_FALSE(key_pressed(ItemId::CutCpy));
  EXPECT_LT(area().outline.first_column, 0);
  EXPECT_EQ(escape_count(), 1);
  press(kKeyEsc);
  press(kKeyF5);
  pick(0, 0, 0, 1);
  press(kKeyF3);  // Div
  press(kKeyF4);  // Row
  EXPECT_FALSE(key_pressed(ItemId::FixDiv));
  pick(0, 0, 0, 1);
  press(kKeyF3);
  press(kKeyF1, "\r");  // Mrg of one column: refused, and DIVIDE is over
  EXPECT_FALSE(key_pressed(ItemId::FixDiv));
  EXPECT_EQ(escape_count(), 1);
}

}  // namespace
