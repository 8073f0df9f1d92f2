// The character table: code pages, the order codes are given in, round
// trips through UTF-8 and the 8-bit pages, the full table, invalid UTF-8,
// telling UTF-8 from 8-bit text.

#include "support/charset.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decodes each text in turn through one table and gives all codes.
std::string decode(CharTable& table, const std::vector<std::string>& texts,
                   CodePage fallback = CodePage::Cp437) {
  std::string codes;
  for (const std::string& t : texts) {
    // One code per byte is the most a text can give: a valid sequence of one to four bytes becomes
    // one code, and an invalid byte becomes one code by itself. A buffer as long as the text is
    // therefore big enough.
    std::string out(t.size(), '\0');
    const Utf8Decoded d = table.decode_utf8(t.data(), static_cast<int>(t.size()), out.data(),
                                            static_cast<int>(out.size()), true, fallback);
    // The texts are passed as complete (at_end is true), so a sequence cut off at the end is also
    // consumed and the byte count must equal the length.
    EXPECT_EQ(d.bytes, static_cast<int>(t.size())) << t;
    codes += out.substr(0, static_cast<size_t>(d.codes));
  }
  return codes;
}

std::string utf8(const CharTable& table, std::string_view codes) {
  std::string out;
  table.append_utf8(codes, &out);
  return out;
}

// Takes int values because braces around a char list would reject constants such as 0x82 as
// narrowing where char is signed. The cast keeps the bit pattern.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

TEST(CodePage, TablesAndTheirInverses) {
  // Only the upper half differs between the pages. Going from byte to character and back must give
  // the same byte for all 128 values in each page, so no two bytes of a page may share a
  // character. That includes bytes without an assigned character, such as 0x81 in Windows-1252,
  // which map to the control of the same number.
  for (int b = 0x80; b < 0x100; ++b) {
    for (CodePage page : {CodePage::Cp437, CodePage::Cp1252, CodePage::Latin1}) {
      const char32_t ch = codepage_char(page, static_cast<uint8_t>(b));
      EXPECT_EQ(codepage_byte(page, ch), b) << b;
    }
  }
  struct Case {
    CodePage page;
    int byte;
    char32_t ch;
  } cases[] = {
      {CodePage::Cp437, 0x82, U'é'},    {CodePage::Cp437, 0xB3, U'│'},
      {CodePage::Cp437, 0xB1, U'░'},    {CodePage::Cp437, 0xB2, U'▓'},
      {CodePage::Cp437, 0xFF, 0x00A0},  {CodePage::Cp437, 0x41, U'A'},
      {CodePage::Cp437, 0x10, 0x10},    {CodePage::Cp1252, 0x80, U'€'},
      {CodePage::Cp1252, 0x8A, U'Š'},   {CodePage::Cp1252, 0xE9, U'é'},
      {CodePage::Cp1252, 0x81, 0x0081},  // unassigned: its C1 control
      {CodePage::Latin1, 0x80, 0x0080}, {CodePage::Latin1, 0xE9, U'é'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codepage_char(c.page, static_cast<uint8_t>(c.byte)), c.ch) << c.byte;
  }
  // A character the page lacks gives -1, which cannot be mistaken for a byte value.
  EXPECT_EQ(codepage_byte(CodePage::Cp437, U'€'), -1);
  EXPECT_EQ(codepage_byte(CodePage::Cp1252, U'│'), -1);
  EXPECT_EQ(codepage_byte(CodePage::Latin1, U'€'), -1) << "Latin-1 has no euro";
  // The glyph lookup differs from codepage_char for control codes: 0x10 stays the control 0x10
  // there, as the table above expects, but is drawn as an arrow here.
  EXPECT_EQ(cp437_glyph(0x00), U' ');
  EXPECT_EQ(cp437_glyph(0x10), U'►');
  EXPECT_EQ(cp437_glyph(0x11), U'◄');
  EXPECT_EQ(cp437_glyph(0x7F), U'⌂');
}

TEST(CharTable, FreshTableIsCodePage437AndShowsControlsAsGlyphs) {
  CharTable table;
  EXPECT_EQ(table.check(), "");
  ByteMap map(CodePage::Cp437);
  std::string all;
  // All 256 values, zero included, so lengths are passed explicitly and nothing may stop at a NUL.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string codes(256, '\0');
  map.translate(table, all.data(), 256, codes.data());
  EXPECT_EQ(codes, all) << "a DOS print-out's bytes are its codes";
  EXPECT_EQ(table.check(), "");
  EXPECT_EQ(table.glyph_of(0x00), U' ');
  EXPECT_EQ(table.glyph_of(0x1A), U'→');
  EXPECT_EQ(table.glyph_of(0x7F), U'⌂');
  EXPECT_EQ(table.glyph_of('A'), U'A');
  EXPECT_EQ(table.glyph_of(kGlyphVertical), U'│');
  // glyph_of gives what is drawn in a cell, char_of what the code means as text. They part ways
  // for controls, so a line feed survives when text is written out again.
  EXPECT_EQ(table.char_of(0x0A), U'\n') << "as text a control is itself";
}

TEST(CharTable, CodesAreGivenInTheOrderCharactersAreMet) {
  struct Case {
    const char* label;
    std::vector<std::string> texts;
    std::string codes;
  } cases[] = {
      {"ASCII is itself", {"abc\t1"}, "abc\t1"},
      {"a code page 437 letter keeps its code", {"é", "ü"}, bytes({0x82, 0x81})},
      {"box drawing in UTF-8 is code page 437's", {"│─┘"}, bytes({0xB3, 0xC4, 0xD9})},
      {"new characters take E0, E1, ... in order", {"Š", "ě", "€"}, bytes({0xE0, 0xE1, 0xE2})},
      {"one character, one code", {"ŠxŠ"}, bytes({0xE0, 'x', 0xE0})},
      {"Štěpán", {"Štěpán"}, bytes({0xE0, 't', 0xE1, 'p', 0xA0, 'n'})},
      {"a Cyrillic name", {"Иван"}, bytes({0xE0, 0xE1, 0xE2, 0xE3})},
      {"Ørsted", {"Ørsted"}, bytes({0xE0, 'r', 's', 't', 'e', 'd'})},
      {"the Greek letters' codes go first, the letters' after them",
       {"ĀāĂăĄąĆćĈĉĊċČčĎďĐđĒēĔĕĖėĘęĚěĜĝĞğĠġĢ"},
       [] {
         std::string s;
         // The 35 letters use 31 codes from 0xE0 to 0xFF, because the middle dot's code is
         // skipped, and the remaining four go on from 0x80 to 0x83. This also means that the code
         // of é, 0x82, can be handed to another character.
         for (int c = 0xE0; c <= 0xFF; ++c) {
           if (c != kGlyphMiddleDot) s += static_cast<char>(c);
         }
         s += static_cast<char>(0x80);
         s += static_cast<char>(0x81);
         s += static_cast<char>(0x82);
         s += static_cast<char>(0x83);
         return s;
       }()},
  };
  for (const Case& c : cases) {
    // Each case needs its own table: codes are given on first meeting and kept, so letters from an
    // earlier case would shift the codes expected here.
    CharTable table;
    EXPECT_EQ(decode(table, c.texts), c.codes) << c.label;
    EXPECT_EQ(table.check(), "") << c.label;
  }
}

TEST(CharTable, TextSurvivesUtf8AndTheCodePagesBothWays) {
  const char* texts[] = {
      "José",        "Müller GmbH     13.75", "Ørsted",        "Štěpán",           "€ 12,50",
      "Иван Петров", "┌──┬──┐ │ ░▒▓ ·",       "tab\there\r\n", "Relatório – Março"};
  // One table serves all the texts, so each text adds its new characters to those already present.
  CharTable table;
  std::vector<std::string> codes;
  for (const char* t : texts) {
    codes.push_back(decode(table, {t}));
    EXPECT_EQ(utf8(table, codes.back()), t);
  }
  // Earlier texts keep their characters however many came after them.
  for (size_t k = 0; k < codes.size(); ++k) EXPECT_EQ(utf8(table, codes[k]), texts[k]);
  EXPECT_EQ(table.check(), "");

  // The same name in Windows-1252, code page 437 and UTF-8 gives one text.
  const std::string m1252 = bytes({'M', 0xFC, 'l', 'l', 'e', 'r', ' ', 0x80});
  // The question mark stands where the Windows-1252 text has the euro, since code page 437 has
  // none. The string thus also serves as the expected result of encoding to 437 below.
  const std::string m437 = bytes({'M', 0x81, 'l', 'l', 'e', 'r', ' ', '?'});
  ByteMap map1252(CodePage::Cp1252);
  ByteMap map437(CodePage::Cp437);
  std::string from1252(m1252.size(), '\0');
  std::string from437(m437.size(), '\0');
  map1252.translate(table, m1252.data(), static_cast<int>(m1252.size()), from1252.data());
  map437.translate(table, m437.data(), static_cast<int>(m437.size()), from437.data());
  EXPECT_EQ(from1252, decode(table, {"Müller €"}));
  // Only the seven characters of "Müller " are compared, as the eighth is a question mark in one
  // text and a euro in the other.
  EXPECT_EQ(from437.substr(0, 7), from1252.substr(0, 7));
  std::string back(from1252.size(), '\0');
  EXPECT_EQ(table.encode_8bit(CodePage::Cp1252, from1252, back.data()), 0);
  EXPECT_EQ(back, m1252);
  // The return value counts the characters the page cannot hold. Each is written as a question
  // mark, so the output keeps its length.
  EXPECT_EQ(table.encode_8bit(CodePage::Cp437, from1252, back.data()), 1) << "no € in 437";
  EXPECT_EQ(back, m437);
}

TEST(CharTable, AnEightBitFileKeepsItsCharactersAfterItsCodesWereTaken) {
  CharTable table;
  const std::string sh = decode(table, {"Š"});  // takes 0xE0, code page 437's α
  ASSERT_EQ(sh, bytes({0xE0}));
  ByteMap map(CodePage::Cp437);
  const std::string dos = bytes({0xE0, 0xE1, 'x', 0xE0});  // "αßxα"
  std::string codes(dos.size(), '\0');
  // Byte 0xE0 means α in this file, but the table now uses code 0xE0 for Š. The map must therefore
  // give α a different code instead of passing the byte through, and give the same one at both
  // places.
  map.translate(table, dos.data(), static_cast<int>(dos.size()), codes.data());
  EXPECT_EQ(utf8(table, codes), "αßxα");
  EXPECT_EQ(codes[3], codes[0]);
  EXPECT_NE(codes[0], sh[0]);
  // The map keeps what it gave, whatever the table assigns later.
  decode(table, {"ĀāĂă"});
  std::string again(dos.size(), '\0');
  map.translate(table, dos.data(), static_cast<int>(dos.size()), again.data());
  EXPECT_EQ(again, codes);
  std::string back(codes.size(), '\0');
  EXPECT_EQ(table.encode_8bit(CodePage::Cp437, codes, back.data()), 0);
  EXPECT_EQ(back, dos);
  EXPECT_EQ(utf8(table, sh), "Š");
  EXPECT_EQ(table.check(), "");
}

TEST(CharTable, FullTableGivesTheMarkAndSaysSoOnce) {
  CharTable table;
  EXPECT_EQ(table.soft_codes(), 121);  // 128 less the seven glyphs
  // 120 new characters fill every Soft code but the one kept for the mark.
  std::string many;
  // U+0100 to U+0177 are 120 letters that code page 437 does not have, so each one needs a new
  // code: 121 less 120 leaves the single reserve checked below. The buffer has no terminator,
  // hence the explicit length from utf8_encode.
  for (char32_t ch = 0x0100; ch < 0x0100 + 120; ++ch) {
    char buf[4];
    many.append(buf, static_cast<size_t>(utf8_encode(ch, buf)));
  }
  const std::string codes = decode(table, {many});
  EXPECT_EQ(table.soft_codes(), 1);
  EXPECT_EQ(table.take_notice(), CharNotice::None);
  EXPECT_EQ(table.check(), "");

  // Three decodes give four codes in all: Ω, ж twice, and é. All become the mark, because a full
  // table gives no character a code of its own any more.
  const std::string more = decode(table, {"Ωж", "ж", "é"});
  const char mark = static_cast<char>(0xDF);  // the last code in reclaim order
  EXPECT_EQ(more, std::string(4, mark)) << "é lost its code page 437 code to a new letter";
  // The mark reads back as U+FFFD, so what was lost cannot be recovered from the codes.
  EXPECT_EQ(utf8(table, more), "����");
  // Reading the notice clears it, and a further character that finds the table full does not raise
  // it again.
  EXPECT_EQ(table.take_notice(), CharNotice::TableFull);
  EXPECT_EQ(table.take_notice(), CharNotice::None) << "told once";
  decode(table, {"ж"});
  EXPECT_EQ(table.take_notice(), CharNotice::None);
  EXPECT_EQ(utf8(table, codes), many) << "what had codes keeps them";
  // A full table still finds characters that hold a code: │ keeps its fixed 0xB3 and Ā the code it
  // was given first.
  EXPECT_EQ(decode(table, {"│Ā"}), bytes({0xB3, static_cast<unsigned char>(codes[0])}));
  EXPECT_EQ(table.check(), "");
}

TEST(CharTable, CharactersThatDoNotTakeOneCellBecomeTheMark) {
  struct Case {
    const char* label;
    std::string text;
  } cases[] = {
      {"a wide ideograph", "中"},
      {"a combining accent", "\xcc\x81"},
      {"a C1 control in UTF-8", "\xc2\x85"},
      {"an emoji", "\xf0\x9f\x98\x80"},
      {"a zero-width space", "\xe2\x80\x8b"},
  };
  for (const Case& c : cases) {
    CharTable table;
    const std::string codes = decode(table, {"a" + c.text});
    // The whole sequence becomes one mark, however many bytes it has, so the emoji's four bytes
    // still fill one cell.
    EXPECT_EQ(codes, bytes({'a', 0xDF})) << c.label;
    EXPECT_EQ(table.take_notice(), CharNotice::NotShown) << c.label;
    EXPECT_EQ(table.take_notice(), CharNotice::None) << c.label;
    // The count drops from 121 to 120 because the mark now holds its reserved code. That code is
    // the last in the order, so the next new letter still starts at 0xE0.
    EXPECT_EQ(table.soft_codes(), 120) << c.label << ": the mark took the reserve";
    EXPECT_EQ(decode(table, {"Š"}), bytes({0xE0})) << c.label;
    EXPECT_EQ(table.check(), "") << c.label;
  }
}

TEST(CharTable, InvalidUtf8BytesAreTheFallbackPagesCharacters) {
  struct Case {
    const char* label;
    std::string in;
    bool at_end;
    CodePage fallback;
    std::string codes;
    int consumed;
    int invalid;
  } cases[] = {
      {"a stray continuation byte", "a\x80z", true, CodePage::Cp437, "a\x80z", 3, 1},
      {"a lead byte without its continuation", "\xc3(", true, CodePage::Cp437, "\xc3(", 2, 1},
      {"an overlong slash", "\xc0\xaf", true, CodePage::Cp437, "\xc0\xaf", 2, 2},
      {"a surrogate", "\xed\xa0\x80", true, CodePage::Cp437, "\xed\xa0\x80", 3, 3},
      {"above U+10FFFF", "\xf4\x90\x80\x80", true, CodePage::Cp437, "\xf4\x90\x80\x80", 4, 4},
      {"cut off at the end of the text", "ab\xe2\x94", true, CodePage::Cp437, "ab\xe2\x94", 4, 2},
      {"cut off with more to come", "ab\xe2\x94", false, CodePage::Cp437, "ab", 2, 0},
      {"Latin-1 bytes with the 1252 fallback", "Jos\xe9", true, CodePage::Cp1252, "Jos\x82", 4, 1},
      {"valid UTF-8 counts nothing", "Jos\xc3\xa9", true, CodePage::Cp437, "Jos\x82", 5, 0},
      {"a byte order mark is dropped",
       "\xef\xbb\xbf"
       "abc",
       true, CodePage::Cp437, "abc", 6, 0},
  };
  for (const Case& c : cases) {
    CharTable table;
    std::string out(c.in.size(), '\0');
    // Invalid input is taken byte by byte: the three bytes of a surrogate give three codes and
    // count as three invalid. An incomplete tail is treated so only when at_end is true. Otherwise
    // decoding stops before its lead byte, so "ab" plus two bytes consumes 2 and the caller must
    // pass the tail again with what follows.
    const Utf8Decoded d = table.decode_utf8(c.in.data(), static_cast<int>(c.in.size()), out.data(),
                                            static_cast<int>(out.size()), c.at_end, c.fallback);
    EXPECT_EQ(out.substr(0, static_cast<size_t>(d.codes)), c.codes) << c.label;
    EXPECT_EQ(d.bytes, c.consumed) << c.label;
    EXPECT_EQ(d.invalid, c.invalid) << c.label;
    EXPECT_EQ(table.check(), "") << c.label;
  }
}

TEST(CharTable, DecodingStopsAtTheCodeLimit) {
  CharTable table;
  const std::string in = "éééé and more";
  char out[3];
  const Utf8Decoded d =
      table.decode_utf8(in.data(), static_cast<int>(in.size()), out, 3, true, CodePage::Cp437);
  // Each é takes two bytes, so three codes use up six bytes and the fourth é stays unread. The
  // limit counts codes, not bytes, and the byte count tells the caller where to resume.
  EXPECT_EQ(d.codes, 3);
  EXPECT_EQ(d.bytes, 6);
  const std::string ascii(100, 'x');
  char many[10];
  // A plain ASCII run must obey the same limit: 10 of the 100 bytes are taken.
  EXPECT_EQ(table.decode_utf8(ascii.data(), 100, many, 10, true, CodePage::Cp437).bytes, 10);
}

TEST(CharTable, ClassesFollowTheCharacters) {
  CharTable table;
  // The em space is not in code page 437 and gets a reassigned code, so its Blank class below
  // shows that the class follows the character now held, not the code's original one.
  const uint8_t em_space = decode(table, {"\xe2\x80\x83"})[0];
  struct Case {
    int code;
    CharClass cls;
  } cases[] = {
      {' ', CharClass::Blank},
      {0xFF, CharClass::Blank},  // no-break space
      {em_space, CharClass::Blank},
      {'\t', CharClass::Control},
      {0x7F, CharClass::Control},
      {0x00, CharClass::Control},
      {kGlyphVertical, CharClass::Box},
      {kGlyphShadeLight, CharClass::Box},
      {0xDB, CharClass::Box},  // █
      {0x82, CharClass::Text},
      {'a', CharClass::Text},
      {kGlyphMiddleDot, CharClass::Text},
      {table.mark(), CharClass::Text},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.class_of(static_cast<uint8_t>(c.code)), c.cls) << c.code;
  }
  EXPECT_EQ(table.check(), "");
}

TEST(Utf8, OneCharacterAtATime) {
  // The values sit on both sides of the points where the encoded length changes: 0x7F and 0x80,
  // 0x7FF and 0x800, 0xFFFD and 0x10000, up to the highest code point.
  for (uint32_t value : {0x00u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
    const auto ch = static_cast<char32_t>(value);
    char buf[4];
    const int n = utf8_encode(ch, buf);
    char32_t back = 0;
    EXPECT_EQ(utf8_decode_one(buf, n, &back), n) << value;
    EXPECT_EQ(static_cast<uint32_t>(back), value);
    if (n > 1) {
      // Zero means that the bytes so far are a valid beginning and more are needed, whereas -1
      // below means that no further byte could make them valid. A caller reading in pieces depends
      // on the difference.
      EXPECT_EQ(utf8_decode_one(buf, n - 1, &back), 0) << value << " cut short";
    }
  }
  char32_t ch;
  EXPECT_EQ(utf8_decode_one("\xc3x", 2, &ch), -1);
  EXPECT_EQ(utf8_decode_one("\xff", 1, &ch), -1);
}

TEST(Utf8Sniffer, TellsUtf8FromEightBitText) {
  using V = Utf8Sniffer::Verdict;
  struct Case {
    const char* label;
    std::vector<std::string> pieces;
    V verdict;
  } cases[] = {
      {"ASCII", {"plain\r\n", "text"}, V::Ascii},
      {"UTF-8", {"Jos\xc3\xa9"}, V::Utf8},
      {"a sequence split over two pieces", {"Jos\xc3", "\xa9!"}, V::Utf8},
      {"a three-byte sequence split twice", {"\xe2", "\x94", "\x82"}, V::Utf8},
      {"Latin-1", {"Jos\xe9"}, V::EightBit},
      {"code page 437 box drawing", {"\xda\xc4\xbf"}, V::EightBit},
      {"valid, then one bad byte", {"\xc3\xa9", "ok", "\xff"}, V::EightBit},
      {"cut off by the end", {"ok\xc3"}, V::EightBit},
      {"an overlong form", {"\xc0\xaf"}, V::EightBit},
      {"a bad byte after a long ASCII run", {std::string(1000, 'x') + "\x82" + "yz"}, V::EightBit},
      {"a sequence after a long ASCII run", {std::string(1001, 'x') + "\xc3\xa9"}, V::Utf8},
  };
  for (const Case& c : cases) {
    Utf8Sniffer s;
    // One sniffer takes all pieces of a case, so it must remember a half-read sequence between
    // calls. With "\xe2", "\x94", "\x82" it is still inside the same character after the second
    // piece.
    for (const std::string& p : c.pieces) s.feed(p.data(), static_cast<int>(p.size()));
    // The verdict is only known at the end: a sequence still open then makes the text EightBit, as
    // in "ok\xc3". One bad byte also outweighs valid sequences before it.
    EXPECT_EQ(s.finish(), c.verdict) << c.label;
  }
}

}  // namespace
