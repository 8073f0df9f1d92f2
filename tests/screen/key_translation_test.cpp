// read_event's key translation against a fake area, fake items and a fake
// macro, with keys injected as the terminal's bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.hpp"
#include "screen/input_hooks.hpp"
#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "support/charset.hpp"

namespace {

// The upper layers as far as the translation sees them.
struct Fake {
  int flags = 1;  // Report Area current
  int x = 0, y = 0;
  int first_x = 0, first_y = 0, last_x = 71, last_y = 22;
  int limit_x = 199, limit_y = 99;
  bool text_entry = false;
  bool column_line = false;
  std::vector<std::string> calls;
  std::vector<int> macro_keys;
};
Fake* fake = nullptr;

void install_fake_hooks() {
  InputHooks& h = input_hooks();
  h = InputHooks{};
  h.area_flags = [] { return fake->flags; };
  h.area_cursor = [](int* x, int* y) {
    *x = fake->x;
    *y = fake->y;
  };
  h.area_set_cursor = [](int x, int y) {
    fake->x = x < 0 ? 0 : x;
    fake->y = y < 0 ? 0 : y;
  };
  // Scrolls just enough to show (x, y).
  h.area_make_visible = [](int x, int y) {
    fake->calls.push_back("visible");
    int dx = x < fake->first_x ? x - fake->first_x : x > fake->last_x ? x - fake->last_x : 0;
    int dy = y < fake->first_y ? y - fake->first_y : y > fake->last_y ? y - fake->last_y : 0;
    fake->first_x += dx;
    fake->last_x += dx;
    fake->first_y += dy;
    fake->last_y += dy;
    return dx != 0 || dy != 0 ? 1 : 0;
  };
  h.area_view = [](int* fx, int* fy, int* lx, int* ly) {
    *fx = fake->first_x;
    *fy = fake->first_y;
    *lx = fake->last_x;
    *ly = fake->last_y;
  };
  h.area_limits = [](int* lx, int* ly) {
    *lx = fake->limit_x;
    *ly = fake->limit_y;
  };
  h.area_target = [](AreaTarget which, int* x, int* y) {
    switch (which) {
      case AreaTarget::End:
        *x = 50;
        *y = 40;
        break;
      case AreaTarget::CtrlRight:
        *x = 60;
        break;
      case AreaTarget::CtrlPgDn:
        *y = 70;
        break;
      case AreaTarget::Tab:
        *x += 10;
        break;
      case AreaTarget::BackTab:
        *x -= 10;
        break;
    }
  };
  h.text_entry = [] { return fake->text_entry ? 1 : 0; };
  h.column_line_current = [] { return fake->column_line ? 1 : 0; };
  h.item_for_key = [](int code) {
    fake->calls.push_back("item " + std::to_string(code));
    return 1;
  };
  h.home_end_done = [](const char* word) { fake->calls.push_back(word); };
  h.dos_shell = [] { fake->calls.push_back("shell"); };
  h.goto_prompt = [] { fake->calls.push_back("goto"); };
  h.macro_execute = [] { fake->calls.push_back("execute"); };
  h.redraw_windows = [] { fake->calls.push_back("redraw"); };
  h.macro_executing = [] { return fake->macro_keys.empty() ? 0 : 1; };
  h.macro_next_key = [](int* code) {
    *code = fake->macro_keys.front();
    fake->macro_keys.erase(fake->macro_keys.begin());
    return 1;
  };
}

struct Event {
  int happened, column, row, select, typed;
};

class KeyTranslation : public testing::Test {
 protected:
  void SetUp() override {
    output_method = 0;
    no_mouse = 0;
    term_capture(true);
    cursor_reset_for_test();
    screen_init();
    mouse_init();
    keyboard_init();
    char_table() = CharTable();
    fake = &fake_;
    install_fake_hooks();
    cursor_set(8, 2);  // the Report Area's first cell
    select_pending = 0;
  }
  void TearDown() override {
    input_hooks() = InputHooks{};
    fake = nullptr;
    screen_restore();
    keyboard_restore();
    term_capture(false);
    no_mouse = 0;
    output_method = 0;
  }
  // Injects the bytes and reads one event, keeping the select value from
  // call to call as the dispatcher does.
  Event next(const std::string& bytes = "") {
    input_inject(bytes.data(), static_cast<int>(bytes.size()));
    Event e{};
    e.happened = read_event(&e.column, &e.row, &select_);
    e.select = select_;
    e.typed = typed_char;
    return e;
  }
  Fake fake_;
  int select_ = 0;
};

TEST_F(KeyTranslation, EnterSelectsOnceAndTheNextEventReleases) {
  Event e = next("\r");
  EXPECT_EQ(e.happened, 1);
  EXPECT_EQ(e.select, 1);
  EXPECT_EQ(e.typed, 13);
  e = next("a");
  EXPECT_EQ(e.happened, 1);
  EXPECT_EQ(e.select, 0);
  EXPECT_EQ(e.typed, 0);
  e = next();  // the pending select was delivered once: nothing more
  EXPECT_EQ(e.happened, 0);
}

TEST_F(KeyTranslation, ArrowsMoveTheScreenCursorAndTheAreaFollows) {
  Event e = next("\x1b[C\x1b[C\x1b[B");
  EXPECT_EQ(e.happened, 1);
  next();
  e = next();
  EXPECT_EQ(e.column, 10);
  EXPECT_EQ(e.row, 3);
  EXPECT_EQ(fake_.x, 2);
  EXPECT_EQ(fake_.y, 1);
  EXPECT_EQ(e.select, 0);
}

TEST_F(KeyTranslation, ShiftFormsAndKeypadDigitsSelectWhileMoving) {
  struct Case {
    const char* label;
    std::string bytes;
    int method;
    int select, column, row;
  } cases[] = {
      {"Shift+Right", "\x1b[1;2C", 0, 1, 9, 2},
      {"Shift+Right with the DOS method is plain Right", "\x1b[1;2C", 2, 0, 9, 2},
      {"keypad 6 with Shift", "6", 0, 1, 9, 2},
      {"keypad 2 with Shift", "2", 0, 1, 8, 3},
      {"keypad 5 with Shift: an event, no move", "5", 0, 0, 8, 2},
  };
  for (const Case& c : cases) {
    output_method = c.method;
    keyboard_init();
    cursor_set(8, 2);
    select_ = 0;
    Event e = next(c.bytes);
    EXPECT_EQ(e.happened, 1) << c.label;
    EXPECT_EQ(e.select, c.select) << c.label;
    EXPECT_EQ(e.column, c.column) << c.label;
    EXPECT_EQ(e.row, c.row) << c.label;
  }
}

TEST_F(KeyTranslation, PageKeysMoveByTheAreasPage) {
  fake_.y = 30;
  next("\x1b[5~");
  EXPECT_EQ(fake_.y, 7);  // Report Area: 23 lines
  next("\x1b[5~");
  EXPECT_EQ(fake_.y, 0);  // not below 0
  fake_.flags = 2;        // the Paste Area: 22 rows
  fake_.last_x = 67;
  fake_.last_y = 21;
  cursor_set(12, 3);
  fake_.limit_y = 30;
  next("\x1b[6~");
  EXPECT_EQ(fake_.y, 22);
  next("\x1b[6~");
  EXPECT_EQ(fake_.y, 30);  // not beyond the last line
  int c, r, b;
  cursor_get(&c, &r, &b);
  EXPECT_EQ(c, 12);
  EXPECT_EQ(r, 24);  // the view scrolled to show row 30 on the last screen row
  EXPECT_EQ(fake_.first_y, 9);
}

TEST_F(KeyTranslation, JumpsGoThroughTheAreaAndTheMacroReference) {
  fake_.flags = 2;
  fake_.first_x = 40;
  fake_.first_y = 30;
  fake_.last_x = 107;
  fake_.last_y = 51;
  next("\x1b[F");  // End
  EXPECT_EQ(fake_.x, 50);
  EXPECT_EQ(fake_.y, 40);
  int c, r, b;
  cursor_get(&c, &r, &b);
  EXPECT_EQ(c, 12 + 50 - 40);
  EXPECT_EQ(r, 3 + 40 - 30);
  next("\x1b[1;5D");  // Ctrl+Left: column 0, same line (the view starts at 40: clamped)
  EXPECT_EQ(fake_.y, 40);
  next("\x1b[H");  // Home
  EXPECT_EQ(fake_.calls,
            (std::vector<std::string>{"visible", "End", "visible", "visible", "Home"}));
}

TEST_F(KeyTranslation, TabOnTheColumnLineGoesToTheMiddleOfTheView) {
  fake_.x = 5;
  fake_.y = 3;
  cursor_set(13, 5);
  next("\t");
  EXPECT_EQ(fake_.x, 15);
  EXPECT_EQ(fake_.y, 3);
  fake_.column_line = true;
  next("\x1b[Z");
  EXPECT_EQ(fake_.x, 5);
  EXPECT_EQ(fake_.y, 11);  // (0 + 22) / 2
}

TEST_F(KeyTranslation, TextEntryDeliversCharacters) {
  fake_.text_entry = true;
  struct Case {
    std::string bytes;
    int typed;
  } cases[] = {{"{", 123}, {"~", 126},     {" ", 32},     {"\x7f", 8},
               {"\r", 13}, {"\x1b[2~", 1}, {"\x1b[3~", 2}};
  for (const Case& c : cases) {
    Event e = next(c.bytes);
    EXPECT_EQ(e.happened, 1) << c.bytes;
    EXPECT_EQ(e.typed, c.typed) << c.bytes;
    EXPECT_EQ(e.select, 0) << c.bytes;
  }
  EXPECT_EQ(fake_.x, 0);     // nothing moved
  Event e = next("\x1b[C");  // cursor keys still move
  EXPECT_EQ(e.column, 9);
  EXPECT_EQ(e.typed, 0);
}

TEST_F(KeyTranslation, EnterOnThePasteAreaColumnLineSelectsEvenInTextEntry) {
  fake_.flags = 2;
  fake_.column_line = true;
  fake_.text_entry = true;
  Event e = next("\r");
  EXPECT_EQ(e.select, 1);
  EXPECT_EQ(e.typed, 13);
  e = next();  // the release
  EXPECT_EQ(e.happened, 1);
  EXPECT_EQ(e.select, 0);
  EXPECT_EQ(next().happened, 0);
}

TEST_F(KeyTranslation, FunctionKeysAndEscPressTheirItemWithoutAnEvent) {
  Event e = next("\x1b[18~");
  EXPECT_EQ(e.happened, 0);
  EXPECT_EQ(select_pending, 1);
  e = next(
      "\x1b"
      "0");                  // Alt+0: F10
  EXPECT_EQ(e.happened, 1);  // the release of the first
  EXPECT_EQ(e.select, 0);
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"item 188", "item 191"}));
}

// xterm's default Alt+digit is the digit with its eighth bit set, which
// arrives as "°", "±" ... "¹" (in UTF-8, or as a byte from an 8-bit
// terminal); the ESC form is the other test's.
TEST_F(KeyTranslation, AltDigitAsACharacterPressesTheFunctionKey) {
  next("\xc2\xb1");  // Alt+1
  next("\xc2\xb0");  // Alt+0
  next("\xc2\xb9");  // Alt+9
  next("\xb2");      // Alt+2 from an 8-bit terminal
  EXPECT_EQ(fake_.calls,
            (std::vector<std::string>{"item 182", "item 191", "item 190", "item 183"}));
}

TEST_F(KeyTranslation, TypedCharactersAreNoMovesAndTextInTextEntry) {
  fake_.x = 20;
  fake_.y = 5;
  cursor_set(28, 7);
  // In the PC character set è is Shift+Tab's code, ε Ctrl+Left's, the
  // no-break space Ctrl+PgUp's and ─ PgUp's: typed, each is an event at the
  // cursor and nothing else.
  for (const char* typed : {"\xc3\xa8", "\xce\xb5", "\xc2\xa0", "\xe2\x94\x80", "\xc5\xa0"}) {
    const Event e = next(typed);
    EXPECT_EQ(e.happened, 1) << typed;
    EXPECT_EQ(e.select, 0) << typed;
    EXPECT_EQ(e.column, 28) << typed;
    EXPECT_EQ(e.row, 7) << typed;
  }
  EXPECT_EQ(fake_.x, 20);
  EXPECT_EQ(fake_.y, 5);
  EXPECT_TRUE(fake_.calls.empty());
  fake_.text_entry = true;
  struct Case {
    const char* bytes;
    int typed;
  } cases[] = {{"\xc3\xa9", kKeyText + 0x82},
               {"\xc2\xb1", kKeyText + 0xF1},  // text here, not F1
               {"\xc5\xa0", kKeyText + 0xE0}};
  for (const Case& c : cases) {
    const Event e = next(c.bytes);
    EXPECT_EQ(e.typed, c.typed) << c.bytes;
    EXPECT_EQ(e.happened, 1) << c.bytes;
  }
  EXPECT_TRUE(fake_.calls.empty());
  EXPECT_EQ(char_table().check(), "");
}

TEST_F(KeyTranslation, InsAndDelOutsideTextEntryDoNothing) {
  EXPECT_EQ(next("\x1b[2~").happened, 0);
  EXPECT_EQ(next("\x1b[3~").happened, 0);
}

TEST_F(KeyTranslation, ControlKeysStartCommands) {
  screen_write("junk", 0, 10, 0x70);
  EXPECT_EQ(next("\x13").happened, 1);
  next("\x07");
  next("\x18");
  next("\x17");
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"shell", "goto", "execute", "redraw"}));
  EXPECT_EQ(video_cell(0, 10).ch, ' ');  // Ctrl+W blanked the screen
  EXPECT_EQ(video_cell(0, 10).attr, 7);
}

TEST_F(KeyTranslation, PlusMovesByHalfTheView) {
  fake_.x = 10;
  fake_.y = 10;
  next("+\x1b[C");
  EXPECT_EQ(fake_.x, 46);  // half of 72 columns
  Event e = next("+2");
  EXPECT_EQ(fake_.y, 21);  // half of 23 lines
  EXPECT_EQ(e.select, 1);  // the digit form selects
  next("+\x1b[A+\x1b[A");
  next();
  EXPECT_EQ(fake_.y, 0);  // not below 0
  fake_.limit_x = 50;
  next("+6");
  EXPECT_EQ(fake_.x, 50);  // not beyond the last column
  next("+a");              // any other key ends the mode
  EXPECT_EQ(fake_.x, 50);
  EXPECT_EQ(fake_.y, 0);
}

TEST_F(KeyTranslation, MacroKeysComeBeforeTheKeyboard) {
  fake_.macro_keys = {'x', kKeyEnter};
  input_inject("q", 1);
  int code = 0;
  ASSERT_EQ(key_read(&code), 1);
  EXPECT_EQ(code, 'x');
  Event e = next();
  EXPECT_EQ(e.select, 1);  // the macro's Enter
  ASSERT_EQ(key_read(&code), 1);
  EXPECT_EQ(code, 'q');  // the keyboard's key waited
}

TEST_F(KeyTranslation, KeysAndMouseReportsReadTogetherKeepTheirOrder) {
  // Down, Down, the pointer to (1, 13), Right: the cursor ends right of
  // the pointer, not three cells off it.
  std::string bytes = "\x1b[B\x1b[B\x1b[<35;2;14M\x1b[C";
  input_inject(bytes.data(), static_cast<int>(bytes.size()));
  Event e{};
  for (int i = 0; i < 4; ++i) e = next();
  EXPECT_EQ(e.column, 2);
  EXPECT_EQ(e.row, 13);
  EXPECT_EQ(next().happened, 0);
}

TEST_F(KeyTranslation, DrainDropsWaitingKeysAndMouseChanges) {
  std::string waiting = "abc\x1b[<0;30;10M";
  input_inject(waiting.data(), static_cast<int>(waiting.size()));
  input_drain();
  int code;
  EXPECT_EQ(key_typeahead(&code), 0);
  EXPECT_EQ(next().happened, 0);
  int c, r, b;
  cursor_get(&c, &r, &b);
  EXPECT_EQ(c, 29);  // the pointer is where the drained report put it
  EXPECT_EQ(r, 9);
}

TEST_F(KeyTranslation, MouseEvents) {
  ASSERT_EQ(mouse_present, 1);
  Event e = next("\x1b[<35;20;6M");  // motion without buttons
  EXPECT_EQ(e.happened, 1);
  EXPECT_EQ(e.column, 19);
  EXPECT_EQ(e.row, 5);
  EXPECT_EQ(e.select, 0);
  EXPECT_EQ(next("\x1b[<35;20;6M").happened, 0);  // same cell: no event
  e = next("\x1b[<0;20;6M");
  EXPECT_EQ(e.select, 1);
  EXPECT_EQ(e.typed, 13);
  e = next("\x1b[<2;20;6M");
  EXPECT_EQ(e.select, 3);  // both buttons
  next("\x1b[<0;20;6m");
  e = next("\x1b[<2;20;6m");
  EXPECT_EQ(e.select, 0);
  // Press and release in one read are two events: the click is not lost.
  e = next("\x1b[<0;21;6M\x1b[<0;21;6m");
  EXPECT_EQ(e.select, 1);
  e = next();
  EXPECT_EQ(e.select, 0);
  // A confined cursor stays in its cell whatever the pointer does: a click
  // far away is an event there, a motion none.
  cursor_confine(40, 0, 40, 0);
  e = next("\x1b[<0;70;20M");
  EXPECT_EQ(e.happened, 1);
  EXPECT_EQ(e.column, 40);
  EXPECT_EQ(e.row, 0);
  EXPECT_EQ(e.select, 1);
  e = next("\x1b[<0;70;20m");
  EXPECT_EQ(e.column, 40);
  EXPECT_EQ(e.select, 0);
  e = next("\x1b[<35;10;2M");
  EXPECT_EQ(e.happened, 0);
  cursor_confine(0, 0, 79, 24);
}

TEST_F(KeyTranslation, RestingPointerIsNoChangeAfterAConfinement) {
  ASSERT_EQ(mouse_present, 1);
  EXPECT_EQ(next("\x1b[<35;30;10M").happened, 1);  // the pointer rests at 29,9
  cursor_set(8, 2);                                // keys moved the cursor
  // A prompt confines the cursor to its cell and afterwards puts it back.
  cursor_confine(40, 0, 40, 0);
  EXPECT_EQ(next().happened, 0);
  cursor_confine(0, 0, 79, 24);
  cursor_set(8, 2);
  EXPECT_EQ(next().happened, 0);
  int c, r, b;
  cursor_get(&c, &r, &b);
  EXPECT_EQ(c, 8);
  EXPECT_EQ(r, 2);
  // The pointer moving again is a change as ever.
  const Event e = next("\x1b[<35;31;10M");
  EXPECT_EQ(e.happened, 1);
  EXPECT_EQ(e.column, 30);
}

}  // namespace
