// The message line: showing, appending, clearing, the line editor, yes/no
// questions, alerts and progress figures.

#include "ui/message_line.hpp"

#include <string>

#include "tests/ui/ui_fixture.hpp"
#include "ui/status_line.hpp"

namespace {

using MessageLine = UiTest;

TEST_F(MessageLine, LongMessageIsCutAt51Characters) {
  const std::string text(60, 'x');
  EXPECT_EQ(message_show(text), 51);
  EXPECT_EQ(cells(0, 8, 51), std::string(51, 'x'));
  EXPECT_EQ(cells(0, 59, 1), " ");
  EXPECT_EQ(message_end(), 59);
}

TEST_F(MessageLine, ShowBlanksTheRestOfTheLineButNotThePositionDisplay) {
  message_show(std::string(51, 'x'));
  screen_write("Col:", 60, 0, 7);
  message_show("short");
  EXPECT_EQ(cells(0, 8, 52), "short" + std::string(47, ' '));
  EXPECT_EQ(cells(0, 60, 4), "Col:");
  EXPECT_EQ(attr_at(8, 0), attr_table[13]);
}

TEST_F(MessageLine, ATabInAPromptTextIsABlank) {
  EXPECT_EQ(message_show("\tGoto position (column row): "), 29);
  EXPECT_EQ(cells(0, 8, 30), " Goto position (column row):  ");
  EXPECT_EQ(message_end(), 8 + 29);
}

TEST_F(MessageLine, EachAppendReplacesThePreviousOne) {
  message_show("Reading X page 1...");
  message_append("10% read");
  message_append("9% read");
  EXPECT_EQ(cells(0, 8, 30), "Reading X page 1...9% read    ");
  EXPECT_EQ(message_end(), 8 + 19);
}

TEST_F(MessageLine, AppendStopsBeforeColumn59) {
  message_show(std::string(45, 'm'));
  EXPECT_EQ(message_append("0123456789"), 6);
  EXPECT_EQ(cells(0, 53, 7), "012345 ");
}

TEST_F(MessageLine, ClearBlanksAndShowsNoStatusByItself) {
  message_show("something");
  message_clear();
  EXPECT_EQ(cells(0, 8, 52), std::string(52, ' '));
  EXPECT_EQ(message_end(), 9);
  EXPECT_EQ(status_text(), "Press the Hlp-F10 key for Help");
}

// ---- the line editor ----

struct LineCase {
  const char* label;
  const char* keys;   // as the terminal sends them
  int size;           // buffer size, the carriage return included
  int result;         // answer of read_line
  const char* text;   // the buffer's text before its carriage return
  const char* field;  // the 10 cells of the field afterwards (UTF-8)
  int end_key;        // the key that ended the line, 0 for none
  bool beeps;         // a key was refused
};

const LineCase kLineCases[] = {
    {"enter accepts", "abc\r", 20, 4, "abc", "abc       ", 0, false},
    {"esc cancels typed text", "abc\x1b", 20, 0, "", "abc       ", 0, false},
    {"twelve characters scroll", "abcdefghijkl\r", 20, 13, "abcdefghijkl", "cdefghijkl", 0, false},
    {"backspace brings earlier text back", "abcdefghijkl\x7f\x7f\r", 20, 11, "abcdefghij",
     "abcdefghij", 0, false},
    {"backspace inside the field", "abc\x7f\r", 20, 3, "ab", "ab        ", 0, false},
    {"backspace on nothing", "\x7f\x7fz\r", 20, 2, "z", "z         ", 0, false},
    {"ctrl-u empties, typing restarts", "abc\x15xy\r", 20, 3, "xy", "xy        ", 0, false},
    {"function key accepts", "ab\x1bOP", 20, 3, "ab", "ab        ", 0, false},
    {"right arrow ends, given back, not stored", "12\x1b[C", 20, 3, "12", "12        ", kKeyRight,
     false},
    {"left arrow ends, given back, not stored", "5\x1b[D", 20, 2, "5", "5         ", kKeyLeft,
     false},
    {"a key past the buffer's end is refused with a beep", "abcd\r", 3, 3, "ab", "ab        ", 0,
     true},
    {"braces are ordinary characters", "{a}|~\r", 20, 6, "{a}|~", "{a}|~     ", 0, false},
    // Characters that share their low byte with a key without one: è with
    // Shift+Tab (138), ± with Ctrl+PgDn (241), ╚ with Right (200).
    {"typed letters are text, never keys", "R\xc3\xa9sum\xc3\xa9 \xc3\xa8\xc2\xb1\xe2\x95\x9a\r",
     20, 11, "R\x82sum\x82 \x8a\xf1\xc8", "R\xc3\xa9sum\xc3\xa9 \xc3\xa8\xc2\xb1\xe2\x95\x9a", 0,
     false},
};

TEST_F(MessageLine, ReadLineEditsInItsField) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.label);
    screen_fill(0, 5, 79, 5, ' ', 7);
    screen_flush();
    (void)term_take_output();
    type(c.keys);
    char buffer[32] = {};
    int end_key = -1;
    const int n = read_line(buffer, c.size, 10, 20, 5, 7, &end_key);
    EXPECT_EQ(n, c.result);
    if (n > 0) {
      EXPECT_EQ(std::string(buffer, n - 1), c.text);
      EXPECT_EQ(buffer[n - 1], '\r');
    } else {
      EXPECT_EQ(buffer[0], '\r');
    }
    EXPECT_EQ(glyphs(5, 20, 10), c.field);
    EXPECT_EQ(end_key, c.end_key);
    screen_flush();
    EXPECT_EQ(term_take_output().find('\a') != std::string::npos, c.beeps);
  }
}

TEST_F(MessageLine, ReadLineAcceptsOnAMouseButtonAndRestoresTheCursor) {
  cursor_set(40, 12);
  type("ok");
  mouse(3, 3, 0);
  char buffer[8];
  EXPECT_EQ(read_line(buffer, 8, 10, 20, 5, 7), 3);
  int column = 0;
  int r = 0;
  cursor_get(&column, &r, nullptr);
  EXPECT_EQ(column, 40);
  EXPECT_EQ(r, 12);
}

TEST_F(MessageLine, PromptLineUsesTheRestOfTheMessageLine) {
  message_show("File: ");
  type(std::string(60, 'f') + "\r");
  char buffer[80];
  EXPECT_EQ(prompt_line(buffer, 80), 61);
  // 45 cells from column 14 to 58 show the tail; nothing spills past 59.
  EXPECT_EQ(cells(0, 14, 45), std::string(45, 'f'));
  EXPECT_EQ(cells(0, 59, 1), " ");
}

struct YesNoCase {
  const char* label;
  const char* keys;
  int answer;
};

TEST_F(MessageLine, YesNoTakesOnlyY) {
  // The character whose code is 0xF9: its key's low seven bits are those of
  // "y", and it is still no letter y.
  char utf8[4];
  const std::string low_bits_y(utf8,
                               static_cast<size_t>(utf8_encode(char_table().char_of(0xF9), utf8)));
  const YesNoCase cases[] = {
      {"lower y", "y", 1},
      {"capital Y", "Y", 1},
      {"enter", "\r", 0},
      {"esc", "\x1b", 0},
      {"n", "n", 0},
      {"other", "q", 0},
      {"a character whose key has the low bits of y", low_bits_y.c_str(), 0},
  };
  for (const YesNoCase& c : cases) {
    SCOPED_TRACE(c.label);
    message_show("Sure? (Y/N) ");
    type(c.keys);
    EXPECT_EQ(prompt_yes_no(), c.answer);
  }
}

TEST_F(MessageLine, YesNoByMouse) {
  mouse(10, 10, 2);
  EXPECT_EQ(ask_yes_no(20, 0), 1);
  mouse(10, 10, 2, true);
  mouse(11, 10, 0);
  EXPECT_EQ(ask_yes_no(20, 0), 0);
}

// A quick click reaches the program as a press and a release in one read:
// it answers like a held button, and so does a click in front of a key.
TEST_F(MessageLine, ClickWithPressAndReleaseTogetherAnswers) {
  mouse(10, 10, 2);
  mouse(10, 10, 2, true);
  EXPECT_EQ(ask_yes_no(20, 0), 1);
  type(mouse_report(11, 10, 0) + mouse_report(11, 10, 0, true) + "y");
  EXPECT_EQ(ask_yes_no(20, 0), 0);
  type("ok" + mouse_report(12, 10, 0) + mouse_report(12, 10, 0, true));
  char buffer[8];
  EXPECT_EQ(read_line(buffer, 8, 10, 20, 5, 7), 3);
  type_later(mouse_report(13, 10, 2) + mouse_report(13, 10, 2, true));
  EXPECT_EQ(wait_key(), 'y');
}

TEST_F(MessageLine, WaitKeyMapsButtonsToYAndN) {
  type("typed ahead");
  type_later(mouse_report(5, 5, 2));
  EXPECT_EQ(wait_key(), 'y');
  type_later(mouse_report(5, 5, 2, true) + mouse_report(5, 5, 0));
  EXPECT_EQ(wait_key(), 'n');
  type_later("q");
  EXPECT_EQ(wait_key(), 'q');
}

// ---- alerts and macros ----

struct FakeMacro {
  static int mode;
  static int cancels;
  static std::string modes_seen;
  static std::string line_seen;  // the message line at the last set_mode
};
int FakeMacro::mode = 0;
int FakeMacro::cancels = 0;
std::string FakeMacro::modes_seen;
std::string FakeMacro::line_seen;

MacroLink fake_macro_link() {
  MacroLink link;
  link.mode = [] { return FakeMacro::mode; };
  link.set_mode = [](int m) {
    FakeMacro::mode = m;
    FakeMacro::modes_seen += std::to_string(m) + " ";
    FakeMacro::line_seen = video_row_text(0).substr(8, 51);
  };
  link.name = [] { return std::string_view("monthly.tw"); };
  link.line_number = [] { return 7; };
  link.cancel_all = [] { ++FakeMacro::cancels; };
  return link;
}

TEST_F(MessageLine, AlertWithoutMacroWaitsForOneKeyAndClears) {
  type_later("x");
  EXPECT_EQ(message_alert("File nothing not found"), 'x');
  EXPECT_EQ(cells(0, 8, 52), std::string(52, ' '));
}

TEST_F(MessageLine, AlertCancelsAnExecutingMacroAfterTheSecondKey) {
  FakeMacro::mode = kMacroExecuting;
  FakeMacro::cancels = 0;
  FakeMacro::modes_seen.clear();
  macro_link_install(fake_macro_link());
  macro_answer() = [] { return FakeMacro::mode == kMacroExecuting ? 1 : 0; };
  input_hooks().macro_next_key = [](int*) {
    ADD_FAILURE() << "an alert took a key from the macro";
    return 0;
  };
  type_later("a");
  type_later("b");
  message_alert("Command x returned error status 2");
  // 0 for the first wait, 2 given back, 0 for good before the second wait,
  // which happens with the cancellation on the line.
  EXPECT_EQ(FakeMacro::modes_seen, "0 2 0 ");
  EXPECT_EQ(FakeMacro::line_seen.substr(0, 42), "monthly.tw 7: macro execution cancelled   ");
  EXPECT_EQ(FakeMacro::cancels, 1);
  EXPECT_EQ(cells(0, 8, 52), std::string(52, ' '));
}

TEST_F(MessageLine, ProgressRewritesOnlyWhenThePercentageChanges) {
  message_show("Writing out.txt...");
  Progress p = progress_start("%i%% written", 300);
  progress_update(p, 3);
  EXPECT_EQ(cells(0, 26, 11), "1% written ");
  screen_write("#", 26, 0, 7);  // a rewrite would overwrite this mark
  progress_update(p, 5);
  EXPECT_EQ(cells(0, 26, 1), "#");
  progress_update(p, 6);
  EXPECT_EQ(cells(0, 26, 11), "2% written ");
  progress_update(p, 300);
  EXPECT_EQ(cells(0, 26, 13), "100% written ");
}

TEST_F(MessageLine, AppendReachesTheTerminalWithoutWaitingForInput) {
  message_show("Reading X page 1...");
  term_take_output();
  message_append("42% read");
  EXPECT_NE(term_take_output().find("42% read"), std::string::npos);
}

TEST_F(MessageLine, ProgressOfNothingIsComplete) {
  message_show("Deleting...");
  Progress p = progress_start("%i%% deleted", 0);
  progress_update(p, 0);
  EXPECT_EQ(cells(0, 19, 12), "100% deleted");
}

}  // namespace
