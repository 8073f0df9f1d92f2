// What reaches the terminal for a change of video memory: the diffed flush
// of the BIOS and hardware methods and the console sequences of the DOS
// method, read back from the capture sink.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/settings.hpp"
#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "support/charset.hpp"

namespace {

// The codes of UTF-8 text in the run's character table.
std::string codes_of(const std::string& text) {
  std::string codes(text.size(), '\0');
  const Utf8Decoded d =
      char_table().decode_utf8(text.data(), static_cast<int>(text.size()), codes.data(),
                               static_cast<int>(codes.size()), true, CodePage::Cp437);
  codes.resize(static_cast<size_t>(d.codes));
  return codes;
}

class ScreenTest : public testing::Test {
 protected:
  void start(int method) {
    output_method = method;
    display_mode = 1;
    no_mouse = 1;
    term_capture(true);
    cursor_reset_for_test();
    screen_init();
    mouse_init();
    screen_flush();
    init_output = term_take_output();
  }
  void TearDown() override {
    screen_restore();
    term_capture(false);
    output_method = 0;
  }
  // What a flush sends now.
  std::string flushed() {
    screen_flush();
    return term_take_output();
  }
  std::string init_output;
};

using FlushTest = ScreenTest;

TEST_F(FlushTest, InitEntersAlternateScreenAndPaintsEveryCell) {
  start(0);
  EXPECT_EQ(init_output.rfind("\x1b[?1049h", 0), 0u) << init_output;
  EXPECT_NE(init_output.find("\x1b[?7l"), std::string::npos);  // no line wrap
  EXPECT_NE(init_output.find("\x1b[4 q"), std::string::npos);  // underline cursor
  EXPECT_NE(init_output.find("\x1b[1;1H\x1b[0;37;40m" + std::string(80, ' ')), std::string::npos)
      << init_output.size();
  EXPECT_NE(init_output.find("\x1b[25;1H" + std::string(80, ' ')), std::string::npos);
  EXPECT_EQ(flushed(), "");  // nothing changed since
}

TEST_F(FlushTest, MouseReportingIsOnUnlessNmAndOffWithTheKeyboard) {
  start(0);  // no_mouse set
  EXPECT_EQ(init_output.find("\x1b[?1003h"), std::string::npos);
  EXPECT_EQ(mouse_present, 0);
  screen_restore();
  term_capture(false);
  no_mouse = 0;
  term_capture(true);
  cursor_reset_for_test();
  screen_init();
  mouse_init();
  EXPECT_EQ(mouse_present, 1);
  EXPECT_NE(term_take_output().find("\x1b[?1003h\x1b[?1006h"), std::string::npos);
  keyboard_restore();
  EXPECT_EQ(term_take_output(), "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l");
  mouse_init();  // after a child process: on again
  EXPECT_NE(term_take_output().find("\x1b[?1003h"), std::string::npos);
  terminal_restore();
  EXPECT_EQ(term_take_output().rfind("\x1b[?1006l", 0), 0u);
}

TEST(VideoProbe, ColourUnlessNoColorOrNoTerminalKind) {
  struct Case {
    const char* term;  // null: unset
    const char* no_color;
    int colour;
  } cases[] = {
      {"xterm-256color", nullptr, 1}, {"linux", "", 1},      {"xterm", "1", 0},
      {"dumb", nullptr, 0},           {nullptr, nullptr, 0},
  };
  std::string saved_term = getenv("TERM") ? getenv("TERM") : "";
  bool had_term = getenv("TERM") != nullptr;
  std::string saved_nc = getenv("NO_COLOR") ? getenv("NO_COLOR") : "";
  bool had_nc = getenv("NO_COLOR") != nullptr;
  for (const Case& c : cases) {
    c.term ? setenv("TERM", c.term, 1) : unsetenv("TERM");
    c.no_color ? setenv("NO_COLOR", c.no_color, 1) : unsetenv("NO_COLOR");
    EXPECT_EQ(video_probe(0, 0xB800), c.colour) << (c.term ? c.term : "(unset)");
    EXPECT_EQ(video_probe(0x3DA, 0xB000), 1);  // the hardware method is always there
  }
  had_term ? setenv("TERM", saved_term.c_str(), 1) : unsetenv("TERM");
  had_nc ? setenv("NO_COLOR", saved_nc.c_str(), 1) : unsetenv("NO_COLOR");
}

TEST_F(FlushTest, SendsOnlyTheChangedRunThenPutsTheCursorBack) {
  start(0);
  screen_write("AB", 10, 3, 0x07);
  EXPECT_EQ(flushed(), "\x1b[?25l\x1b[4;11HAB\x1b[1;1H\x1b[?25h");
  // The same cells again: nothing to send.
  screen_write("AB", 10, 3, 0x07);
  EXPECT_EQ(flushed(), "");
  // Two runs on one row: one cursor move each, unchanged cells skipped.
  screen_write("xAy", 9, 3, 0x07);
  EXPECT_EQ(flushed(), "\x1b[?25l\x1b[4;10Hx\x1b[4;12Hy\x1b[1;1H\x1b[?25h");
}

TEST_F(FlushTest, PcCharactersGoOutAsUtf8) {
  start(0);
  screen_write("\xB3\xC4\xD9\xC5\xFA\x10\x1A", 0, 24, 0x07);
  EXPECT_EQ(flushed(), "\x1b[?25l\x1b[25;1H│─┘┼·►→\x1b[1;1H\x1b[?25h");
}

TEST_F(FlushTest, TextOfAnyScriptGoesOutAsUtf8OneCellACharacter) {
  start(0);
  char_table() = CharTable();
  const std::string names = codes_of("José/Štěpán/€/Иван");  // no blank: blanks are unchanged
  ASSERT_EQ(names.size(), 18u);
  screen_write(names, 0, 24, 0x07);
  screen_write("x", 18, 24, 0x07);  // the cell right after the last letter
  EXPECT_EQ(flushed(), "\x1b[?25l\x1b[25;1HJosé/Štěpán/€/Иванx\x1b[1;1H\x1b[?25h");
  EXPECT_EQ(video_row_text(24).substr(0, 19), names + "x");
  EXPECT_EQ(video_cell(17, 24).ch, U'н');
}

// Video memory holds characters: a code given a new character later does
// not change what was drawn with it.
TEST_F(FlushTest, DrawnCellsKeepTheirCharacterWhenTheTableChanges) {
  start(0);
  char_table() = CharTable();
  screen_write("\xE0", 0, 24, 0x07);  // code page 437's alpha, no text holds it
  EXPECT_EQ(flushed(), "\x1b[?25l\x1b[25;1Hα\x1b[1;1H\x1b[?25h");
  ASSERT_EQ(codes_of("Š"), "\xE0");  // the code now stands for Š
  EXPECT_EQ(flushed(), "");
  EXPECT_EQ(video_cell(0, 24).ch, U'α');
  screen_write("\xE0", 1, 24, 0x07);
  EXPECT_EQ(flushed(), "\x1b[?25l\x1b[25;2HŠ\x1b[1;1H\x1b[?25h");
}

TEST_F(FlushTest, AttributesBecomeSgrInTheAnsiColourOrder) {
  start(0);
  struct Case {
    const char* label;
    int attr;
    const char* sgr;
  } cases[] = {
      {"bright white on black", attr_bright(0x07), "\x1b[0;1;37;40m"},
      {"reverse of cyan", attr_reverse(0x03), "\x1b[0;30;46m"},
      {"red on blue (PC 4 on 1)", 0x14, "\x1b[0;31;44m"},
      {"yellow (PC 6 bright) on green", 0x2E, "\x1b[0;1;33;42m"},
      {"blink dropped", 0x87, "\x1b[0;37;40m"},
      {"magenta on cyan", 0x35, "\x1b[0;35;46m"},
  };
  for (const Case& c : cases) {
    screen_write("Q", 0, 0, 0x70);  // a different attribute first
    flushed();
    screen_write("Z", 0, 0, c.attr);
    EXPECT_EQ(flushed(), std::string("\x1b[?25l\x1b[1;1H") + c.sgr + "Z\x1b[1;1H\x1b[?25h")
        << c.label;
  }
}

TEST_F(FlushTest, AttributeSentOncePerChangeWithinARun) {
  start(0);
  screen_write("ab", 0, 5, 0x70);
  screen_write("cd", 2, 5, 0x70);
  screen_write("e", 4, 5, 0x07);
  EXPECT_EQ(flushed(), "\x1b[?25l\x1b[6;1H\x1b[0;30;47mabcd\x1b[0;37;40me\x1b[1;1H\x1b[?25h");
}

TEST_F(FlushTest, FillAndClipping) {
  start(0);
  screen_fill(78, 1, 85, 2, '#', 0x07);  // clipped at column 79
  screen_write("xyz", 78, 4, 0x07);      // cut at column 79
  screen_fill(5, 5, 4, 9, '#', 0x07);    // empty: nothing
  EXPECT_EQ(flushed(), "\x1b[?25l\x1b[2;79H##\x1b[3;79H##\x1b[5;79Hxy\x1b[1;1H\x1b[?25h");
  EXPECT_EQ(video_cell(79, 4).ch, 'y');
}

TEST_F(FlushTest, CursorMovesAndHidesWithTheNestingCount) {
  start(0);
  cursor_set(20, 5);
  EXPECT_EQ(flushed(), "\x1b[6;21H");
  cursor_hide();
  cursor_hide();
  EXPECT_EQ(flushed(), "\x1b[?25l");
  cursor_show();  // still hidden: one hide is left
  EXPECT_TRUE(cursor_hidden());
  EXPECT_EQ(flushed(), "");
  cursor_show();
  EXPECT_EQ(flushed(), "\x1b[?25h");
  cursor_show();  // a third show changes nothing
  EXPECT_FALSE(cursor_hidden());
  cursor_hide();
  EXPECT_TRUE(cursor_hidden());
  cursor_show();
  EXPECT_EQ(flushed(), "");
}

TEST_F(FlushTest, CursorStaysInsideTheConfinement) {
  start(0);
  cursor_confine(30, 0, 10, 0);  // pairs are ordered
  cursor_set(50, 7);
  int c, r, b;
  cursor_get(&c, &r, &b);
  EXPECT_EQ(c, 30);
  EXPECT_EQ(r, 0);
  cursor_park();
  cursor_get(&c, &r, &b);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 24);
  cursor_show();
}

TEST_F(FlushTest, SmallTerminalGetsARequestAndAResizeRepaintsEverything) {
  start(0);
  screen_write("hello", 0, 0, 0x07);
  term_capture_resize(60, 20);
  std::string request = flushed();
  EXPECT_NE(request.find("Please enlarge the terminal to 80x25 (it is 60x20)"), std::string::npos)
      << request;
  EXPECT_EQ(request.find("hello"), std::string::npos);
  screen_write("world", 0, 1, 0x07);
  EXPECT_EQ(flushed(), "");  // nothing is drawn while too small
  term_capture_resize(100, 30);
  std::string repaint = flushed();
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(repaint.find("hello"), std::string::npos);
  EXPECT_NE(repaint.find("world"), std::string::npos);
}

TEST_F(FlushTest, RestoreGivesTheTerminalBack) {
  start(0);
  screen_restore();
  EXPECT_EQ(term_take_output(), "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l");
  terminal_restore();  // already given back: nothing more
  EXPECT_EQ(term_take_output(), "");
}

// Ctrl+Z gives the terminal back at once (mouse off, normal screen, the
// modes found; keys after it wait), and the resume takes all of it again and
// repaints every cell before the next key is read.
TEST_F(FlushTest, CtrlZGivesTheTerminalBackAndTheResumeRepaintsAll) {
  start(0);
  no_mouse = 0;
  cursor_reset_for_test();
  mouse_init();
  keyboard_init();
  screen_write("hello", 0, 0, 0x07);
  EXPECT_NE(flushed().find("hello"), std::string::npos);
  input_inject(
      "\x1a"
      "a",
      2);
  int key = 0;
  ASSERT_EQ(key_read(&key), 1);
  EXPECT_EQ(key, 'a') << "Ctrl+Z is no key";
  const std::string out = term_take_output() + flushed();
  const size_t off = out.find("\x1b[?1003l");
  const size_t back = out.find("\x1b[?1049l");
  const size_t again = out.find("\x1b[?1049h");
  ASSERT_NE(off, std::string::npos) << out;
  ASSERT_NE(back, std::string::npos) << out;
  ASSERT_NE(again, std::string::npos) << out;
  EXPECT_LT(off, back);
  EXPECT_LT(back, again) << "given back before it is taken again";
  EXPECT_NE(out.find("\x1b[?1003h", again), std::string::npos) << "the mouse again";
  EXPECT_NE(out.find("hello", again), std::string::npos) << "every cell repainted";
  EXPECT_EQ(flushed(), "");
  keyboard_restore();
}

using DosMethodTest = ScreenTest;

TEST_F(DosMethodTest, InitSendsTheModeSequence) {
  start(2);
  EXPECT_NE(init_output.find("\x1b[=3h\x1b[?7l\r"), std::string::npos) << init_output;
}

TEST_F(DosMethodTest, CursorMovesTakeTheShortestSequence) {
  start(2);
  struct Step {
    int column, row;
    const char* sent;
  } steps[] = {
      {5, 3, "\x1b[4;6f"},  // anywhere else: both coordinates
      {5, 3, ""},           // already there
      {0, 3, "\r"},         // column 0 of the same row
      {0, 4, "\r\n"},       // start of the next row
      {0, 1, "\x1b[3A"},   {0, 6, "\x1b[5B"},       {9, 6, "\x1b[9C"},
      {2, 6, "\x1b[7D"},   {40, 20, "\x1b[21;41f"},
  };
  for (const Step& s : steps) {
    ansi_goto(s.column, s.row);
    EXPECT_EQ(flushed(), s.sent) << s.column << "," << s.row;
  }
}

TEST_F(DosMethodTest, SameAttributeTwiceIsSentOnce) {
  start(2);
  cursor_hide();
  screen_write("ab", 10, 3, 0x07);
  screen_write("cd", 12, 3, 0x07);
  screen_write("e", 14, 3, 0x8F);
  EXPECT_EQ(flushed(), "\x1b[4;11f\x1b[0;37;40mabcd\x1b[0;1;5;37;40me");
  cursor_show();
  EXPECT_EQ(flushed(), "\x1b[1;1f");  // the cursor back where it is kept
}

TEST_F(DosMethodTest, FullWidthBlankFillInAttribute7ErasesTheLine) {
  start(2);
  cursor_hide();
  screen_fill(0, 5, 79, 6, ' ', 7);
  EXPECT_EQ(flushed(), "\x1b[0;37;40m\x1b[5B\x1b[K\r\n\x1b[K");
  // Not in attribute 7, or not to column 79: the characters are sent.
  screen_fill(70, 8, 79, 8, ' ', 0x70);
  EXPECT_EQ(flushed(), "\x1b[0;30;47m\x1b[9;71f          ");
  screen_fill(2, 9, 4, 9, '-', 7);
  EXPECT_EQ(flushed(), "\x1b[0;37;40m\x1b[10;3f---");
  // A fill with another character is drawn, not erased.
  screen_fill(0, 10, 79, 10, ':', 7);
  EXPECT_EQ(flushed(), "\r\n" + std::string(80, ':'));
  cursor_show();
}

TEST_F(DosMethodTest, EscInTextShowsAsCharacter17AndLeavesTheCallersText) {
  start(2);
  cursor_hide();
  const std::string text = "a\x1b[2Jb";
  screen_write(text, 0, 2, 7);
  EXPECT_EQ(flushed(), "\x1b[2B\x1b[0;37;40ma◄[2Jb");
  EXPECT_EQ(video_cell(1, 2).ch, U'◄');
  EXPECT_EQ(video_row_text(2)[1], '\x11');
  EXPECT_EQ(text, "a\x1b[2Jb");
  cursor_show();
}

// A report's control bytes would move the console cursor: they go out as
// their glyphs, as the other methods show them.
TEST_F(DosMethodTest, ControlBytesInTextGoOutAsGlyphs) {
  start(2);
  cursor_hide();
  screen_write("a\r\nb\a\b\tc", 0, 2, 7);
  EXPECT_EQ(flushed(), "\x1b[2B\x1b[0;37;40ma♪◙b•◘○c");
  screen_fill(0, 3, 3, 3, '\n', 7);
  EXPECT_EQ(flushed(), "\r\n◙◙◙◙");
  cursor_show();
}

TEST_F(DosMethodTest, TextOfAnyScriptGoesOutAsUtf8) {
  start(2);
  char_table() = CharTable();
  cursor_hide();
  screen_write(codes_of("Ørsted € 12,50"), 0, 0, 7);
  EXPECT_EQ(flushed(), "\x1b[0;37;40mØrsted € 12,50");
  cursor_show();
}

TEST_F(DosMethodTest, RestoreSendsTheDosModeSequenceFirst) {
  start(2);
  screen_restore();
  EXPECT_EQ(flushed().rfind("\x1b[0m\x1b[=2h\x1b[?7h", 0), 0u);
}

TEST(ScreenDump, RowsAsUtf8WithoutTrailingBlanks) {
  term_capture(false);
  screen_init();  // headless: video memory only
  screen_write("  Report \xB3 x  ", 3, 0, 7);
  screen_write("\xC4\xC4\xD9", 77, 24, 7);
  char_table() = CharTable();
  screen_write(codes_of("Müller GmbH     13.75 Иван"), 0, 12, 7);
  std::string dump = screen_dump_text();
  std::string rows[25];
  size_t start = 0;
  for (int r = 0; r < 25; ++r) {
    size_t nl = dump.find('\n', start);
    ASSERT_NE(nl, std::string::npos) << "row " << r;
    rows[r] = dump.substr(start, nl - start);
    start = nl + 1;
  }
  EXPECT_EQ(start, dump.size());
  EXPECT_EQ(rows[0], "     Report │ x");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[24], std::string(77, ' ') + "──┘");
  EXPECT_EQ(rows[12], "Müller GmbH     13.75 Иван");
  screen_restore();
}

}  // namespace
