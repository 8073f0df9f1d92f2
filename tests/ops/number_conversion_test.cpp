/*
 * Checks how cell texts become plain numbers under the US, European and Metric notations, whose
 * grouping and decimal marks differ. Most cases go through number_recognise, which writes the
 * number into the caller's buffer and returns its length with a format code; the tests build their
 * strings from that length and do not count on a terminator. The scan for digit groups and the
 * looser digit filter are tested on their own. Last comes the vote, an object that keeps state
 * from one text to the next and settles on one notation for them.
 */
#include "ops/number_conversion.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/charset.hpp"

namespace {

struct RecogniseCase {
  const char* label;
  const char* text;
  Notation notation;
  const char* number;  // expected number text; "" = not a number
  // The high hex digit gives the kind of number and the low one its decimals, capped at 15:
  // "1,234.56" is grouped with two decimals, 0xC2, and "$12.50" is currency with two, 0xA2. 0xF5
  // is the exception: it marks text, and its 5 counts nothing.
  int code;
};

std::string notation_name(Notation n) { return notation_letter(n); }

// Every example of the conversion rules, then the cases around them that a
// report really prints: credit marks, mixed signs, grouping in the three
// notations, exponents and texts that only look like numbers.
const RecogniseCase kRecognise[] = {
    // US notation
    {"grouped with decimals", "1,234.56", Notation::US, "1234.56", 0xC2},
    {"plain with decimals", "1234.56", Notation::US, "1234.56", 0x82},
    {"parentheses negate", "(1,234.56)", Notation::US, "-1234.56", 0xC2},
    {"trailing minus", "1,234.56-", Notation::US, "-1234.56", 0xC2},
    {"currency", "$12.50", Notation::US, "12.50", 0xA2},
    {"currency beats grouping", "$1,234", Notation::US, "1234", 0xA0},
    {"percent", "12.5%", Notation::US, "12.5", 0xB1},
    {"exponent", "1.5E3", Notation::US, "1.5E3", 0x91},
    {"exponent with sign", "2.25e-12", Notation::US, "2.25e-12", 0x92},
    {"exponent beats currency", "$1.5E+3", Notation::US, "1.5E+3", 0x91},
    {"exponent without digits is junk", "1.5E", Notation::US, "1.5", 0xF5},
    {"exponent with junk", "1.5E3x", Notation::US, "1.5E3", 0xF5},
    {"short group after separator", "1,23", Notation::US, "", 0xF5},
    {"nothing before separator", ",123", Notation::US, "", 0xF5},
    {"two decimal points", "12.3.4", Notation::US, "", 0xF5},
    {"group of two in the middle", "1,23,456", Notation::US, "", 0xF5},
    {"group of three after the point", "1,234.567", Notation::US, "1234.567", 0xC3},
    {"leading zeros are extra characters", "007", Notation::US, "7", 0xF5},
    {"a lone zero", "0", Notation::US, "0", 0x80},
    {"zero before the point", "0.25", Notation::US, "0.25", 0x82},
    {"point first", ".5", Notation::US, ".5", 0x81},
    {"unit after the number", "12 kg", Notation::US, "12", 0xF5},
    {"credit mark", "12CR", Notation::US, "-12", 0xF5},
    {"credit mark on a report amount", "45.10CR", Notation::US, "-45.10", 0xF5},
    {"credit mark in lower case", "45.10cr", Notation::US, "-45.10", 0xF5},
    {"credit mark and trailing minus cancel", "12CR-", Notation::US, "12", 0x80},
    {"parentheses and trailing minus cancel", "(12)-", Notation::US, "12", 0x80},
    {"minus inside parentheses cancels", "(-5)", Notation::US, "5", 0x80},
    {"plus sign", "+7", Notation::US, "7", 0x80},
    {"blanks around", "   3,318.34  ", Notation::US, "3318.34", 0xC2},
    {"blank between sign and number", "- 5", Notation::US, "-5", 0x80},
    {"currency then negative", "$(1,000.00)", Notation::US, "-1000.00", 0xA2},
    {"decimals capped at 15", "0.12345678901234567", Notation::US, "0.12345678901234567", 0x8F},
    {"no digit at all", "N/A", Notation::US, "", 0xF5},
    {"only signs", "-", Notation::US, "", 0xF5},
    {"empty", "", Notation::US, "", 0xF5},
    {"letters inside", "12a34", Notation::US, "", 0xF5},
    {"date is not a number", "11/01/26", Notation::US, "", 0xF5},
    {"C without R is junk", "12C", Notation::US, "12", 0xF5},
    {"credit mark after a blank", "45.10 CR", Notation::US, "-45.10", 0xF5},
    {"letters after a blank are junk", "12 abc", Notation::US, "12", 0xF5},
    // European notation
    {"European grouped", "1.234,56", Notation::European, "1234.56", 0xC2},
    {"European plain decimals", "12,5", Notation::European, "12.5", 0x81},
    {"European US text is not valid", "1,234.56", Notation::European, "", 0xF5},
    {"European trailing minus", "1.234,56-", Notation::European, "-1234.56", 0xC2},
    {"European zero before comma", "0,5", Notation::European, "0.5", 0x81},
    // Metric notation
    {"Metric grouped", "1 234.56", Notation::Metric, "1234.56", 0xC2},
    {"Metric grouped integer", "12 345 678", Notation::Metric, "12345678", 0xC0},
    {"Metric short last group", "12 34", Notation::Metric, "", 0xF5},
    {"Metric blanks after the point", "1.234 5", Notation::Metric, "1.2345", 0xC4},
};

// Number and code are checked separately because one does not follow from the other: "12 kg" still
// yields "12" although its code is 0xF5, while "1,23" has the same code and yields nothing.
TEST(NumberRecognise, Table) {
  for (const RecogniseCase& c : kRecognise) {
    char out[64];
    const Recognised r = number_recognise(c.text, out, sizeof out, c.notation);
    EXPECT_EQ(std::string(out, r.length), c.number)
        << c.label << " (" << c.text << ", " << notation_name(c.notation) << ")";
    EXPECT_EQ(r.format_code, c.code) << c.label << " (" << c.text << ")";
  }
}

// A character outside ASCII is a blank only when it is one (a no-break
// space); a currency sign or a letter of another script is junk, so that
// "€ 12,50" stays text, as "DM 12,50" does.
TEST(NumberRecognise, OnlyBlanksOfAnyScriptAreSkipped) {
  // Turns Unicode text into the one-byte codes of the character table, the form in which
  // number_recognise gets its text; a UTF-8 literal would present several bytes for one character.
  const auto codes = [](std::u32string_view text) {
    std::string out;
    for (char32_t ch : text) out += static_cast<char>(char_table().code_for(ch));
    return out;
  };
  struct Case {
    const char* label;
    // Owns its text, since codes returns a temporary string that a plain pointer would outlive.
    std::string text;
    Notation notation;
    const char* number;
    int code;
  } const cases[] = {
      {"euro sign is junk", codes(U"\u20ac 12,50"), Notation::European, "12.50", 0xF5},
      {"a letter after the number is junk", codes(U"12,50 \u00e9"), Notation::European, "12.50",
       0xF5},
      {"a Cyrillic word is no number", codes(U"\u0418\u0432\u0430\u043d"), Notation::US, "", 0xF5},
      {"no-break spaces around are blanks", codes(U"\u00a012.50\u00a0"), Notation::US, "12.50",
       0x82},
  };
  for (const Case& c : cases) {
    char out[64];
    const Recognised r = number_recognise(c.text, out, sizeof out, c.notation);
    EXPECT_EQ(std::string(out, r.length), c.number) << c.label;
    EXPECT_EQ(r.format_code, c.code) << c.label;
  }
}

TEST(NumberRecognise, OutputIsCutAtSizeAfterSeparatorsGo) {
  // The buffer is exactly as large as the size passed, so a full result leaves no room for a
  // terminator. Parentheses add a minus sign, which takes one of the 8 places, and the last two
  // decimals are lost.
  char out[8];
  // 8 characters of "-1,234.5678" without the separator: "-1234.56".
  Recognised r = number_recognise("(1,234.5678)", out, 8, Notation::US);
  EXPECT_EQ(std::string(out, r.length), "-1234.56");
  // Size 0 is not a number; nothing is written.
  r = number_recognise("12", out, 0, Notation::US);
  EXPECT_EQ(r.length, 0);
}

TEST(NumberGroups, SetsThousandsCodeAndCountsDecimals) {
  // The code goes in and comes out: number_groups replaces kNumberText when it finds a thousands
  // separator, but keeps a code already set.
  uint8_t code = kNumberText;
  NumberGroups g = number_groups("  1,234.5", Notation::US, code);
  // The two leading blanks are not counted, while the separator and the point are: "1,234.5" has 7
  // characters.
  EXPECT_EQ(g.chars, 7);
  EXPECT_EQ(g.decimals, 1);
  // The one decimal is reported in g.decimals only; it is not added to the code here.
  EXPECT_EQ(code, kNumberThousands);
  code = kNumberCurrency;
  g = number_groups("1,234", Notation::US, code);
  EXPECT_EQ(g.chars, 5);
  EXPECT_EQ(code, kNumberCurrency) << "an earlier code stays";
  code = kNumberText;
  g = number_groups("1.5e3", Notation::US, code);
  EXPECT_EQ(g.chars, 3) << "the scan stops at the exponent";
  EXPECT_EQ(number_groups("   ", Notation::US, code).chars, 0);
}

// Unlike number_recognise, this filter takes digits out of any surrounding text and drops signs
// and grouping. The point survives only if it is the single one and has a digit after it: "1.2.3"
// gives "123" and "total 40." gives "40". The European decimal comma comes out as a point.
TEST(DigitsOnly, KeepsDigitsAndASinglePoint) {
  struct Case {
    const char* text;
    Notation notation;
    const char* expected;
  } const cases[] = {
      {"N/A", Notation::US, ""},         {"abc12.5xyz", Notation::US, "12.5"},
      {"1.2.3", Notation::US, "123"},    {"12,5 EUR", Notation::European, "12.5"},
      {"total 40.", Notation::US, "40"}, {"(1,234.56)", Notation::US, "1234.56"},
  };
  for (const Case& c : cases) {
    char out[16];
    const int n = digits_only(c.text, out, sizeof out, c.notation);
    EXPECT_EQ(std::string(out, n), c.expected) << c.text;
  }
  // With room for 3 characters the first three digits are kept and the rest dropped.
  char small[3];
  EXPECT_EQ(std::string(small, digits_only("12345", small, 3, Notation::US)), "123");
}

// Each block starts a fresh vote, because earlier texts affect what later ones return. add tells
// whether the texts so far still agree on a notation.
TEST(NotationVote, ChoosesTheAgreedNotation) {
  {
    NotationVote v;
    EXPECT_TRUE(v.add("1,234.56"));
    // A plain integer reads the same in each notation, so it leaves the US choice standing.
    EXPECT_TRUE(v.add("7"));
    EXPECT_TRUE(v.consistent());
    EXPECT_EQ(v.result(), Notation::US);
  }
  {
    NotationVote v;  // three decimals in US, none in European
    // One text can break the vote by itself: it is 1.234 in US notation but 1234 in European, and
    // nothing in it decides between them.
    EXPECT_FALSE(v.add("1.234"));
    EXPECT_FALSE(v.consistent());
  }
  {
    NotationVote v;  // plain integers vote for nothing: US
    v.add("12");
    v.add("345");
    EXPECT_TRUE(v.consistent());
    EXPECT_EQ(v.result(), Notation::US);
  }
  {
    NotationVote v;
    EXPECT_TRUE(v.add("1.234,56"));
    // The result can be read between two adds; the vote goes on afterwards.
    EXPECT_EQ(v.result(), Notation::European);
    EXPECT_TRUE(v.add("CR"));  // valid in none: ignored
    // The European vote must have outlasted the ignored "CR" for this text to clash with it.
    EXPECT_FALSE(v.add("1,234.56")) << "a US vote after a European one";
  }
}

}  // namespace
