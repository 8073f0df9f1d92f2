// The escape-sequence decoder: what each terminal family sends, split
// reads, the lone ESC, UTF-8 and mouse reports.

#include "screen/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keyboard.hpp"
#include "support/charset.hpp"

namespace {

// Feeds `bytes` in one read at time 0 and collects the keys complete at
// time `at_ms` (mouse reports are left out).
std::vector<int> keys_of(const std::string& bytes, KeyDecoder::Options o = {}, int64_t at_ms = 0) {
  // Each call builds its own decoder, so a half-read sequence of one case can't run into the next
  // one.
  KeyDecoder d(o);
  d.feed(bytes.data(), static_cast<int>(bytes.size()), 0);
  std::vector<int> keys;
  InputToken t;
  // The loop ends at the first false from next(), which also means "still waiting". With the
  // default at_ms of 0 no time has passed since the feed, so a timed lone ESC or open sequence
  // gives no key. To see such bytes resolved, pass at least KeyDecoder::kEscWaitMs.
  while (d.next(&t, at_ms)) {
    if (t.kind == InputToken::Kind::Key) keys.push_back(t.key);
  }
  return keys;
}

// The label is used twice: in failure messages and, with punctuation replaced, as the name of the
// generated test. Labels must therefore stay distinct after that replacement.
struct SequenceCase {
  const char* label;
  std::string bytes;
  int key;
};

class SequenceTable : public testing::TestWithParam<SequenceCase> {};

// Comparing whole vectors demands exactly one key per row, so a sequence that is dropped, or one
// whose tail leaks out as text, fails as well as a wrong code does.
TEST_P(SequenceTable, GivesItsKeyCode) {
  const SequenceCase& c = GetParam();
  EXPECT_EQ(keys_of(c.bytes), std::vector<int>{c.key}) << c.label;
  // The same in headless mode, where there is no lone-ESC wait.
  EXPECT_EQ(keys_of(c.bytes, {.timed = false, .shift_keys = true}), std::vector<int>{c.key})
      << c.label << " (untimed)";
}

// In the xterm forms the number after the semicolon is 1 plus the modifier bits, Shift 1, Alt 2
// and Ctrl 4. So "1;2" is Shift, "1;3" Alt, "1;5" Ctrl and "1;6" Ctrl with Shift, where the rows
// expect Ctrl to win.
INSTANTIATE_TEST_SUITE_P(
    Terminals, SequenceTable,
    testing::Values(
        // xterm function keys
        SequenceCase{"xterm F1", "\x1bOP", kKeyF1}, SequenceCase{"xterm F2", "\x1bOQ", kKeyF2},
        SequenceCase{"xterm F3", "\x1bOR", kKeyF3}, SequenceCase{"xterm F4", "\x1bOS", kKeyF4},
        SequenceCase{"xterm F5", "\x1b[15~", kKeyF5}, SequenceCase{"F6", "\x1b[17~", kKeyF6},
        SequenceCase{"F7", "\x1b[18~", kKeyF7}, SequenceCase{"F8", "\x1b[19~", kKeyF8},
        SequenceCase{"F9", "\x1b[20~", kKeyF9}, SequenceCase{"F10", "\x1b[21~", kKeyF10},
        SequenceCase{"xterm Shift+F1 is F1", "\x1b[1;2P", kKeyF1},
        // VT220 / rxvt function keys
        SequenceCase{"vt220 F1", "\x1b[11~", kKeyF1}, SequenceCase{"vt220 F4", "\x1b[14~", kKeyF4},
        // Linux console function keys
        SequenceCase{"linux F1", "\x1b[[A", kKeyF1}, SequenceCase{"linux F5", "\x1b[[E", kKeyF5},
        // cursor keys, normal and application mode
        SequenceCase{"Up", "\x1b[A", kKeyUp}, SequenceCase{"Down", "\x1b[B", kKeyDown},
        SequenceCase{"Right", "\x1b[C", kKeyRight}, SequenceCase{"Left", "\x1b[D", kKeyLeft},
        SequenceCase{"app Up", "\x1bOA", kKeyUp}, SequenceCase{"app Left", "\x1bOD", kKeyLeft},
        // Home / End in every form
        SequenceCase{"xterm Home", "\x1b[H", kKeyHome},
        SequenceCase{"xterm End", "\x1b[F", kKeyEnd}, SequenceCase{"app Home", "\x1bOH", kKeyHome},
        SequenceCase{"app End", "\x1bOF", kKeyEnd}, SequenceCase{"vt220 Home", "\x1b[1~", kKeyHome},
        SequenceCase{"vt220 End", "\x1b[4~", kKeyEnd},
        SequenceCase{"rxvt Home", "\x1b[7~", kKeyHome},
        SequenceCase{"rxvt End", "\x1b[8~", kKeyEnd},
        // editing keypad
        SequenceCase{"Ins", "\x1b[2~", kKeyIns}, SequenceCase{"Del", "\x1b[3~", kKeyDel},
        SequenceCase{"PgUp", "\x1b[5~", kKeyPgUp}, SequenceCase{"PgDn", "\x1b[6~", kKeyPgDn},
        // Shift forms: code + 123
        SequenceCase{"Shift+Right", "\x1b[1;2C", kKeyShiftRight},
        SequenceCase{"Shift+Up", "\x1b[1;2A", kKeyShiftUp},
        SequenceCase{"Shift+Home", "\x1b[1;2H", kKeyShiftHome},
        SequenceCase{"Shift+End", "\x1b[1;2F", kKeyShiftEnd},
        SequenceCase{"Shift+PgDn", "\x1b[6;2~", kKeyShiftPgDn},
        SequenceCase{"app Shift+Left", "\x1bO2D", kKeyShiftLeft},
        SequenceCase{"rxvt Shift+Down", "\x1b[b", kKeyShiftDown},
        SequenceCase{"rxvt Shift+PgUp", "\x1b[5$", kKeyShiftPgUp},
        SequenceCase{"Shift+Del stays Del", "\x1b[3;2~", kKeyDel},
        // Ctrl forms
        SequenceCase{"Ctrl+Left", "\x1b[1;5D", kKeyCtrlLeft},
        SequenceCase{"Ctrl+Right", "\x1b[1;5C", kKeyCtrlRight},
        SequenceCase{"Ctrl+PgUp", "\x1b[5;5~", kKeyCtrlPgUp},
        SequenceCase{"Ctrl+PgDn", "\x1b[6;5~", kKeyCtrlPgDn},
        SequenceCase{"Ctrl+Shift+Right is Ctrl", "\x1b[1;6C", kKeyCtrlRight},
        SequenceCase{"rxvt Ctrl+Left", "\x1bOd", kKeyCtrlLeft},
        SequenceCase{"rxvt Ctrl+PgDn", "\x1b[6^", kKeyCtrlPgDn},
        SequenceCase{"Alt+Right is Right", "\x1b[1;3C", kKeyRight},
        // plain keys
        SequenceCase{"Shift+Tab", "\x1b[Z", kKeyShiftTab}, SequenceCase{"DEL byte", "\x7f", 8},
        SequenceCase{"BS byte", "\x08", 8}, SequenceCase{"Enter", "\r", 13},
        SequenceCase{"Tab", "\t", 9}, SequenceCase{"Ctrl+S", "\x13", 19},
        SequenceCase{"Ctrl+Q", "\x11", 17}, SequenceCase{"brace", "{", 123}),
    [](const testing::TestParamInfo<SequenceCase>& info) {
      // Test names may hold only letters, digits and underscores, so "Shift+Right" becomes
      // "Shift_Right". The cast keeps isalnum defined for bytes above 0x7F where char is signed.
      std::string name;
      for (const char* p = info.param.label; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// Typed characters are kKeyText + their code in the character table, so
// none is a key code: è is not Shift+Tab (138), ± not Ctrl+PgDn (241).
TEST(KeyDecoder, TypedCharactersAreTextKeysOfTheirCodes) {
  // With timed false the case is run as input that ends, and finish() is called after the feed.
  // With timed true the keys are read at 1000 ms instead. The lone byte 0xE9 needs this: it could
  // start a three-byte UTF-8 character, so it is taken as Latin-1 only once the wait is over.
  struct Case {
    const char* label;
    std::string bytes;
    bool timed;
    std::vector<int> keys;
  } cases[] = {
      {"e acute keeps its code page 437 code", "\xc3\xa9", true, {kKeyText + 0x82}},
      {"e grave is no Shift+Tab", "\xc3\xa8", true, {kKeyText + 0x8A}},
      {"plus-minus is no Ctrl+PgDn", "\xc2\xb1", true, {kKeyText + 0xF1}},
      {"box drawing", "\xe2\x94\x82", true, {kKeyText + 0xB3}},
      {"letters outside code page 437 take codes in order",
       "\xc5\xa0\xe2\x82\xac\xc5\xa0",
       true,
       {kKeyText + 0xE0, kKeyText + 0xE1, kKeyText + 0xE0}},
      {"a Latin-1 byte from an 8-bit terminal", "\xe9", true, {kKeyText + 0x82}},
      {"Alt+1 as an 8-bit byte is the character it stands for", "\xb1", true, {kKeyText + 0xF1}},
      {"a lead byte alone at the end of input", "a\xc3", false, {'a', kKeyText + 0xE0}},
      {"C1 controls are dropped",
       "\x85\xc2\x9b"
       "b",
       true,
       {'b'}},
      {"a wide character is the mark", "\xe4\xb8\xad", true, {kKeyText + 0xDF}},
      {"Alt+e acute sent with ESC", "\x1b\xc3\xa9", true, {kKeyEsc, kKeyText + 0x82}},
  };
  for (const Case& c : cases) {
    // A new table per case keeps the expected codes independent of case order, since letters
    // outside code page 437 take the next free code. In the row with three such letters the first
    // gets 0xE0, the second 0xE1, and the repeated first one 0xE0 again.
    CharTable table;
    KeyDecoder d({.timed = c.timed, .shift_keys = true, .table = &table});
    d.feed(c.bytes.data(), static_cast<int>(c.bytes.size()), 0);
    // Without a clock only the end of input can settle an unfinished character, here the 0xC3
    // after "a".
    if (!c.timed) d.finish();
    std::vector<int> keys;
    InputToken t;
    while (d.next(&t, 1000)) keys.push_back(t.key);
    EXPECT_EQ(keys, c.keys) << c.label;
    for (int k : c.keys) {
      // Esc is the one expected key in these rows that isn't a character. A row that expects
      // another special key has to extend this condition.
      const bool special = k == kKeyEsc;
      EXPECT_EQ(key_char(k) >= 0, !special) << c.label << ": " << k;
    }
    EXPECT_EQ(table.check(), "") << c.label;
  }
}

TEST(KeyDecoder, LeadByteWithoutContinuationResolvesAfterTheWait) {
  CharTable table;
  KeyDecoder d({.timed = true, .shift_keys = true, .table = &table});
  InputToken t;
  d.feed("\xc3", 1, 100);
  EXPECT_FALSE(d.next(&t, 100));
  ASSERT_TRUE(d.next(&t, 100 + KeyDecoder::kEscWaitMs));
  // The byte 0xC3 read as Latin-1 is U+00C3. The expected key is looked up in the same table the
  // decoder used, so the test doesn't depend on which code was given out.
  EXPECT_EQ(t.key, key_for_char(table.code_for(U'Ã')));
  EXPECT_FALSE(d.next(&t, 1000));
}

// Without shift_keys the Shift modifier is ignored, not the whole sequence: "1;2C" still gives
// plain Right. Ctrl forms are unaffected.
TEST(KeyDecoder, DosMethodHasNoShiftDetection) {
  KeyDecoder::Options dos{.timed = true, .shift_keys = false};
  EXPECT_EQ(keys_of("\x1b[1;2C", dos), std::vector<int>{kKeyRight});
  EXPECT_EQ(keys_of("\x1b[1;5C", dos), std::vector<int>{kKeyCtrlRight});
}

TEST(KeyDecoder, SequenceSplitOverTwoReadsIsCompletedByTheSecond) {
  // Every split point of a long sequence, and of a UTF-8 character.
  for (std::string seq :
       {std::string("\x1b[6;5~"), std::string("\x1b[15~"), std::string("\xe2\x94\x82")}) {
    // Both parts are never empty: the six bytes of the first sequence are cut after 1 to 5 bytes,
    // the three of the character after 1 and 2.
    for (size_t cut = 1; cut < seq.size(); ++cut) {
      for (bool timed : {true, false}) {
        KeyDecoder d({.timed = timed, .shift_keys = true});
        InputToken t;
        d.feed(seq.data(), static_cast<int>(cut), 0);
        // The first part must stay pending in both modes. For the timed one this holds only while
        // 5 ms is less than the wait.
        EXPECT_FALSE(d.next(&t, 5)) << "cut " << cut;
        d.feed(seq.data() + cut, static_cast<int>(seq.size() - cut), 10);
        ASSERT_TRUE(d.next(&t, 10)) << "cut " << cut;
        // The expected key comes from decoding the same bytes in one read, so each sequence listed
        // above must give at least one key.
        EXPECT_EQ(t.key, keys_of(seq)[0]) << "cut " << cut;
        EXPECT_FALSE(d.next(&t, 1000));
      }
    }
  }
}

TEST(KeyDecoder, LoneEscResolvesAfterTheWaitThenTheNextKeyFollows) {
  KeyDecoder d;
  InputToken t;
  d.feed("\x1b", 1, 100);
  EXPECT_FALSE(d.next(&t, 100));
  // The two checks around this pin the limit exactly: one millisecond before the wait is over
  // there is no key, and at the full wait there is.
  EXPECT_FALSE(d.next(&t, 100 + KeyDecoder::kEscWaitMs - 1));
  // The ESC arrived at 100, so at 110 ten milliseconds of the wait are used up.
  EXPECT_EQ(d.wait_ms(110), KeyDecoder::kEscWaitMs - 10);
  ASSERT_TRUE(d.next(&t, 100 + KeyDecoder::kEscWaitMs));
  EXPECT_EQ(t.key, kKeyEsc);
  d.feed("x", 1, 200);
  ASSERT_TRUE(d.next(&t, 200));
  EXPECT_EQ(t.key, 'x');
}

TEST(KeyDecoder, EscFollowedByOtherBytes) {
  struct Case {
    const char* label;
    std::string bytes;
    bool timed;
    std::vector<int> keys;
  } cases[] = {
      {"Esc then a letter", "\x1bx", true, {kKeyEsc, 'x'}},
      {"Esc Esc then Up", "\x1b\x1b[A", true, {kKeyEsc, kKeyUp}},
      {"Alt+1 is F1",
       "\x1b"
       "1",
       true,
       {kKeyF1}},
      {"Alt+0 is F10",
       "\x1b"
       "0",
       true,
       {kKeyF10}},
      {"headless: ESC digit is Esc and the digit",
       "\x1b"
       "1",
       false,
       {kKeyEsc, '1'}},
      {"headless: ESC NUL is a lone Esc", std::string("\x1b\0[A", 4), false, {kKeyEsc, '[', 'A'}},
      {"unknown sequence is dropped", "\x1b[99~a", true, {'a'}},
      {"private sequence is dropped", "\x1b[?1;2cb", true, {'b'}},
  };
  // The options are given by position, timed first and shift_keys second, so this line depends on
  // the order of those fields. Keys are read at time 0, which shows that the byte after ESC
  // decides at once, without the wait. In the NUL row the NUL ends the Esc and gives no key
  // itself, so "[A" comes out as two characters and not as Up.
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.bytes, {c.timed, true}), c.keys) << c.label;
}

TEST(KeyDecoder, IncompleteSequenceResolves) {
  // Esc then "[" typed by hand (timed), or the end of standard input in the
  // middle of a sequence (untimed): the bytes stand for themselves.
  EXPECT_EQ(keys_of("\x1b[", {}, KeyDecoder::kEscWaitMs), (std::vector<int>{kKeyEsc, '['}));
  KeyDecoder d({.timed = false, .shift_keys = true});
  d.feed("\x1b[1", 3, 0);
  InputToken t;
  // However late the clock, an untimed decoder keeps the open sequence; only finish() below
  // releases it.
  EXPECT_FALSE(d.next(&t, 1000000));
  d.finish();
  std::vector<int> keys;
  while (d.next(&t, 0)) keys.push_back(t.key);
  EXPECT_EQ(keys, (std::vector<int>{kKeyEsc, '[', '1'}));
}

// A report holds button, column and row, the last two counted from 1, while the token counts from
// 0: "10;5" becomes column 9, row 4. A final "M" is a press or motion, "m" a release. In the
// button number 32 marks motion and 64 the wheel.
TEST(KeyDecoder, MouseReports) {
  KeyDecoder d;
  std::string bytes =
      "\x1b[<0;10;5M"
      "\x1b[<32;11;5M"
      "\x1b[<0;11;5m"
      "\x1b[<2;1;1M"
      "\x1b[<64;3;3M"
      "q";
  d.feed(bytes.data(), static_cast<int>(bytes.size()), 0);
  InputToken t;
  ASSERT_TRUE(d.next(&t, 0));
  EXPECT_EQ(t.kind, InputToken::Kind::Mouse);
  EXPECT_EQ(t.column, 9);
  EXPECT_EQ(t.row, 4);
  EXPECT_TRUE(t.press);
  ASSERT_TRUE(d.next(&t, 0));  // drag
  EXPECT_TRUE(t.motion);
  // A drag report ends in "M" like a press, but must not count as a second click.
  EXPECT_FALSE(t.press);
  EXPECT_EQ(t.column, 10);
  ASSERT_TRUE(d.next(&t, 0));
  EXPECT_TRUE(t.release);
  ASSERT_TRUE(d.next(&t, 0));
  EXPECT_EQ(t.button, 2);
  EXPECT_TRUE(t.press);
  ASSERT_TRUE(d.next(&t, 0));
  EXPECT_TRUE(t.wheel);
  // The key behind five reports shows that each was consumed whole and that keys and mouse events
  // come out in the order they arrived.
  ASSERT_TRUE(d.next(&t, 0));
  EXPECT_EQ(t.kind, InputToken::Kind::Key);
  EXPECT_EQ(t.key, 'q');
}

}  // namespace
