// Text as characters through the real program: reports in UTF-8, Latin-1
// and code page 437 are cut, shown and written back by characters; names
// are shown as characters and opened by their bytes; bad input and a run
// with more characters than the program's table holds are told.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/charset.hpp"
#include "tests/harness/harness.hpp"
#include "tests/paste/csv_text.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// ---- characters of UTF-8 texts ----

std::u32string chars_of(const std::string& utf8) {
  std::u32string out;
  for (size_t k = 0; k < utf8.size();) {
    char32_t ch = 0;
    const int n = utf8_decode_one(utf8.data() + k, static_cast<int>(utf8.size() - k), &ch);
    out += n > 0 ? ch : U'\uFFFD';
    k += static_cast<size_t>(n > 0 ? n : 1);
  }
  return out;
}

std::string utf8_of(const std::u32string& chars) {
  std::string out;
  for (char32_t ch : chars) {
    char buf[4];
    out.append(buf, static_cast<size_t>(utf8_encode(ch, buf)));
  }
  return out;
}

// The bytes of a UTF-8 text in an 8-bit page. Requires: the page has every
// character.
std::string in_page(const std::string& utf8, CodePage page) {
  std::string out;
  for (char32_t ch : chars_of(utf8)) {
    const int byte = codepage_byte(page, ch);
    EXPECT_GE(byte, 0) << "U+" << std::hex << static_cast<unsigned>(ch);
    out += static_cast<char>(byte);
  }
  return out;
}

// Characters `from` .. `from + count - 1` of a row of the screen dump, as
// UTF-8, trailing blanks dropped.
std::string screen_part(const TrawlexResult& r, int row, int from, int count = 80) {
  const std::u32string line = chars_of(r.line(row));
  if (static_cast<int>(line.size()) <= from) return "";
  std::u32string part = line.substr(static_cast<size_t>(from), static_cast<size_t>(count));
  while (!part.empty() && part.back() == U' ') part.pop_back();
  return utf8_of(part);
}

TrawlexResult run_in(const ScratchDir& dir, const std::vector<std::string>& args,
                     const std::string& keys) {
  TrawlexRun r;
  r.cwd = dir.path();
  r.args = args;
  r.keys = keys;
  return run_trawlex(r);
}

// ---- a print-out in tight columns ----

// Name left-justified in 13 characters, a blank, city in 9, a blank, the
// amount right-justified in 6: one blank between the columns, so a letter
// counted as two positions would push the rest of its line into the next
// column.
struct Entry {
  const char* name;
  const char* city;
  const char* amount;
};

std::string pad_right(const std::string& text, size_t width) {
  const size_t n = chars_of(text).size();
  return text + std::string(n < width ? width - n : 0, ' ');
}

std::string pad_left(const std::string& text, size_t width) {
  const size_t n = chars_of(text).size();
  return std::string(n < width ? width - n : 0, ' ') + text;
}

std::string line_of(const Entry& e) {
  return pad_right(e.name, 13) + " " + pad_right(e.city, 9) + " " + pad_left(e.amount, 6);
}

std::string report_of(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) text += line_of(e) + "\r\n";
  return text;
}

// What the CSV writer makes of the rows: names and cities quoted, the
// amounts plain, every value its source text.
std::string csv_of(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) {
    text += std::string("\"") + e.name + "\",\"" + e.city + "\"," + e.amount + "\r\n";
  }
  return text;
}

const std::vector<Entry> kEuropeans = {
    {"Jos\u00e9 \u00d1\u00fa\u00f1ez", "M\u00e1laga", "12.50"},
    {"M\u00fcller GmbH", "K\u00f6ln", "13.75"},
    {"\u00d8rsted A/S", "K\u00f8benhavn", "110.00"},
    {"\u0160t\u011bp\u00e1n Dvo\u0159\u00e1k", "Brno", "7.05"},
    {"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432",
     "\u041c\u043e\u0441\u043a\u0432\u0430", "999.99"},
    {"\u20ac 12,50 Ltd", "Z\u00fcrich", "1.00"},
    {"\u00c5sa Str\u00f6m", "Malm\u00f6", "42.00"},
    {"Zo\u00eb Bront\u00eb", "Haworth", "3.10"},
};

// All, Pst, then Out Csv to out.csv.
constexpr const char* kPasteAllToCsv = "<F8><F1><F3><F7>out.csv<Enter><Enter>";

TEST(Characters, Utf8PrintOutInTightColumnsIsCutShownAndWrittenBackByCharacters) {
  ScratchDir dir;
  dir.write("u.prn", report_of(kEuropeans));
  TrawlexResult r = run_in(dir, {"u.prn"}, "");
  EXPECT_THAT(r.line(0), HasSubstr("u.prn (flat:66:utf8), Page 1"));
  for (size_t i = 0; i < kEuropeans.size(); ++i) {
    EXPECT_EQ(screen_part(r, 2 + static_cast<int>(i), 8), line_of(kEuropeans[i])) << "line " << i;
  }
  // The column markers stand at the characters where the columns begin.
  const std::u32string ruler = chars_of(r.line(1));
  ASSERT_GE(ruler.size(), 40u);
  for (int position = 0; position < 30; ++position) {
    const bool marker = position == 0 || position == 14 || position == 24;
    EXPECT_EQ(ruler[8 + static_cast<size_t>(position)] == U'\u25ba', marker)
        << "position " << position;
  }

  r = run_in(dir, {"u.prn"}, kPasteAllToCsv);
  EXPECT_EQ(dir.read("out.csv"), csv_of(kEuropeans));
  // The Paste Area shows the cells.
  EXPECT_THAT(r.screen_text(), HasSubstr("\u0160t\u011bp\u00e1n Dvo\u0159\u00e1k \u2502Brno"));
}

TEST(Characters, TheSameReportInUtf8Latin1AndCodePage437GivesTheSameCells) {
  const std::vector<Entry> entries = {
      {"Jos\u00e9 \u00d1\u00fa\u00f1ez", "M\u00e1laga", "12.50"},
      {"M\u00fcller GmbH", "K\u00f6ln", "13.75"},
      {"\u00c5sa Str\u00f6m", "Malm\u00f6", "42.00"},
      {"\u00c7a va SARL", "Gen\u00e8ve", "0.99"},
      {"Wei\u00df & Co", "Z\u00fcrich", "110.00"},
      {"Zo\u00eb Bront\u00eb", "Haworth", "3.10"},
  };
  const std::string text = report_of(entries);
  struct Run {
    const char* label;
    std::string bytes;
    std::vector<std::string> options;
    const char* status;
  } const runs[] = {
      {"UTF-8", text, {}, "(flat:66:utf8)"},
      {"Latin-1", in_page(text, CodePage::Cp1252), {"-latin1"}, "(flat:66:cp1252)"},
      {"code page 437", in_page(text, CodePage::Cp437), {}, "(flat:66:cp437)"},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.label);
    ScratchDir dir;
    dir.write("r.prn", run.bytes);
    std::vector<std::string> args = run.options;
    args.push_back("r.prn");
    const TrawlexResult shown = run_in(dir, args, "");
    EXPECT_THAT(shown.line(0), HasSubstr(run.status));
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(screen_part(shown, 2 + static_cast<int>(i), 8), line_of(entries[i]));
    }
    run_in(dir, args, kPasteAllToCsv);
    EXPECT_EQ(dir.read("out.csv"), csv_of(entries));
  }
}

// A DOS print-out: code page 437 with box drawing. It shows as before, and
// its cells are its characters between the markers with trailing blanks
// and box drawing dropped; the letters come out in UTF-8.
TEST(Characters, DosPrintOutWithBoxDrawingLooksAndCutsAsBefore) {
  const std::vector<std::string> lines = {
      "\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2564"
      "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2557",
      "\u2551 Name    \u2502  Amount\u2551",
      "\u255f\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u253c"
      "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2562",
      "\u2551 Caf\u00e9    \u2502   12.50\u2551",
      "\u2551 M\u00fcller  \u2502 1234.00\u2551",
      "\u2551 \u00c5ngstr\u00f6m\u2502    7.05\u2551",
      "\u255a\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2567"
      "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u255d",
  };
  std::string bytes;
  for (const std::string& l : lines) bytes += in_page(l, CodePage::Cp437) + "\r\n";
  ScratchDir dir;
  dir.write("dos.prn", bytes);
  const TrawlexResult r = run_in(dir, {"dos.prn"}, "");
  EXPECT_THAT(r.line(0), HasSubstr("dos.prn (flat:66:cp437), Page 1"));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(screen_part(r, 2 + static_cast<int>(i), 8), lines[i]) << "line " << i;
  }
  std::vector<size_t> markers;
  const std::u32string ruler = chars_of(r.line(1));
  for (size_t k = 8; k < ruler.size(); ++k) {
    if (ruler[k] == U'\u25ba') markers.push_back(k - 8);
  }
  ASSERT_GE(markers.size(), 2u) << r.line(1);

  run_in(dir, {"dos.prn"}, kPasteAllToCsv);
  CsvRows rows;
  std::string error;
  ASSERT_TRUE(csv_parse_file(dir.read("out.csv"), rows, error)) << error;
  ASSERT_EQ(rows.size(), lines.size());
  const auto kept = [](char32_t ch) { return ch != U' ' && !(ch >= 0x2500 && ch <= 0x259F); };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::u32string line = chars_of(lines[i]);
    ASSERT_EQ(rows[i].size(), markers.size()) << "row " << i;
    for (size_t k = 0; k < markers.size(); ++k) {
      const size_t end = k + 1 < markers.size() ? markers[k + 1] : line.size();
      std::u32string cell =
          markers[k] < line.size() ? line.substr(markers[k], end - markers[k]) : U"";
      while (!cell.empty() && !kept(cell.back())) cell.pop_back();
      while (!cell.empty() && cell.front() == U' ') cell.erase(0, 1);
      EXPECT_EQ(rows[i][k].text, utf8_of(cell)) << "row " << i << " column " << k;
    }
  }
  bool cafe = false;  // a letter at a cell's end stays
  for (const CsvCell& cell : rows[3]) cafe |= cell.text == "Caf\u00e9";
  EXPECT_TRUE(cafe);
}

// The names go through Pst, Num (on the numbers beside them), Txt and the
// three text writers with every letter.
TEST(Characters, NamesSurvivePasteNumTxtAndEveryWriter) {
  const std::vector<std::string> names = {
      "Jos\u00e9",    "M\u00fcller",
      "\u00d8rsted",  "\u0160t\u011bp\u00e1n",
      "\u20ac 12,50", "\u0418\u0432\u0430\u043d\u043e\u0432",
  };
  std::string report;
  for (size_t i = 0; i < names.size(); ++i) {
    report += pad_right(names[i], 10) + std::to_string(i + 1) + ",000.50\n";
  }
  ScratchDir dir;
  dir.write("n.prn", report);
  const TrawlexResult r = run_in(dir, {"n.prn"},
                                 "<F8><F1>"                              // All, Pst
                                 "<Tab><F2><F2><Enter><F5><F7>u<Esc>"    // column B: Num US
                                 "<S-Tab><F2><F2><Enter><F5><F9>y<Esc>"  // column A: Txt
                                 "<F8><F3><F1>o.prn<Enter><F2>o.fxl<Enter><Enter>"
                                 "<F7>o.csv<Enter><Enter>");
  ASSERT_FALSE(r.timed_out);
  std::string flat, fixed, csv;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string number = std::to_string(i + 1) + "000.50";
    flat += pad_right(names[i], 10) + number + "\r\n";
    fixed += pad_right(names[i], 10) + pad_right(number, 8);
    csv += "\"" + names[i] + "\"," + number + "\r\n";
  }
  EXPECT_EQ(dir.read("o.prn"), flat);
  EXPECT_EQ(dir.read("o.fxl"), fixed) << "records of 18 characters";
  EXPECT_EQ(dir.read("o.csv"), csv);
  EXPECT_THAT(r.screen_text(), HasSubstr("\"\u0160t\u011bp\u00e1n\""));
}

TEST(Characters, FindTypesTheTextAndTheArrowGivesTheDirection) {
  ScratchDir dir;
  dir.write("u.prn", report_of(kEuropeans));
  // ╚ shares its code page 437 code with the Right arrow's low byte. A
  // plain key after each search refreshes the position display.
  dir.write("box.prn", "a\nb \xe2\x95\x9a\xe2\x95\x90 c\n");
  TrawlexResult r = run_in(dir, {"u.prn"}, "<F5>k\u00f8benHAVN<Right>x");
  EXPECT_THAT(r.line(0), HasSubstr("Col:15   Line:3")) << r.screen_text();
  r = run_in(dir, {"box.prn"}, "<F5>\u255a\u2550<Right>x");
  EXPECT_THAT(r.line(0), HasSubstr("Col:3    Line:2")) << r.screen_text();
}

// ---- bad input ----

// A UTF-8 report with bytes that are not UTF-8 after the part looked at
// when it opened: each shows as its code page 437 character in its own
// place, nothing is dropped, and the user is told once.
TEST(Characters, BytesThatAreNotUtf8ShowAsCodePage437AndAreTold) {
  std::string bytes = "M\xc3\xbcller\n";
  while (bytes.size() < (1u << 20) + 100) bytes += std::string(999, 'x') + "\n";
  bytes += "Caf\xe9 au lait\n";  // Latin-1 é
  ScratchDir dir;
  dir.write("late.prn", bytes);
  // One page: the whole file is scanned at once; Enter answers the alert.
  const TrawlexResult r = run_in(dir, {"-pl0", "late.prn"}, "<Enter><C-PgDn>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Bytes of late.prn that are not UTF-8 show as "
                                       "cp437"));
  EXPECT_THAT(r.screen_text(), HasSubstr("Caf\u0398 au lait")) << "0xE9 is Θ in code page 437";

  // A file whose first bytes already are not UTF-8 is read as 8-bit.
  dir.write("latin.prn", "Caf\xe9 au lait\n");
  const TrawlexResult l = run_in(dir, {"-latin1", "latin.prn"}, "");
  EXPECT_THAT(l.line(0), HasSubstr("latin.prn (flat:66:cp1252)"));
  EXPECT_THAT(l.line(2), HasSubstr("Caf\u00e9 au lait"));
  EXPECT_THAT(l.stderr_text, Not(HasSubstr("not UTF-8")));

  // Forced UTF-8: the same byte shows as code page 437's, and is told.
  const TrawlexResult f = run_in(dir, {"-utf8", "latin.prn"}, "");
  EXPECT_THAT(f.line(2), HasSubstr("Caf\u0398 au lait"));
  EXPECT_THAT(f.stderr_text, HasSubstr("not UTF-8 show as cp437"));
}

// More distinct characters than the table holds: the rest show as the mark
// and the user is told once; so are characters that do not take one cell.
TEST(Characters, TooManyCharactersAndCharactersNotOneCellWideAreTold) {
  std::string report;
  for (char32_t ch = 0x100; ch < 0x100 + 200; ++ch) {
    report += utf8_of(std::u32string(1, ch));
    if ((ch & 15) == 15) report += "\n";
  }
  report += "\n\xe4\xb8\xad\xe6\x96\x87 e\xcc\x81\n";  // two ideographs, a combining accent
  ScratchDir dir;
  dir.write("many.prn", report);
  const TrawlexResult r = run_in(dir, {"many.prn"}, "<Enter><Enter>");  // both alerts answered
  EXPECT_THAT(r.stderr_text,
              HasSubstr("trawlex: Too many different characters: the rest show as \ufffd"));
  EXPECT_THAT(r.stderr_text,
              HasSubstr("trawlex: Characters wider or narrower than a cell show as \ufffd"));
  EXPECT_EQ(screen_part(r, 2, 8, 16), utf8_of(U"\u0100\u0101\u0102\u0103\u0104\u0105\u0106"
                                              U"\u0107\u0108\u0109\u010a\u010b\u010c\u010d"
                                              U"\u010e\u010f"))
      << "the first characters keep their own";
  EXPECT_THAT(r.screen_text(), HasSubstr("\ufffd\ufffd e\ufffd"));
}

// ---- names ----

TEST(Characters, NamesAreShownAsCharactersAndOpenedByTheirBytes) {
  ScratchDir dir;
  const std::string utf8_name = "Relat\xc3\xb3rio \xe2\x80\x93 M\xc3\xa4rz.prn";
  dir.write(utf8_name, "one\n");
  dir.write("M\xfcller.prn", "two\n");  // a name in Latin-1 bytes
  // The command line.
  TrawlexResult r = run_in(dir, {utf8_name}, "");
  EXPECT_THAT(r.line(0), HasSubstr(utf8_name + " (flat:66), Page 1"));
  // Typed at the input prompt.
  r = run_in(dir, {}, "<F3><F1>" + utf8_name + "<Enter><Enter>");
  EXPECT_THAT(r.line(0), HasSubstr(utf8_name + " (flat:66), Page 1"));
  EXPECT_EQ(screen_part(r, 2, 8), "one");
  // Typed as characters, a Latin-1 name opens by its Latin-1 bytes.
  r = run_in(dir, {"-latin1"}, "<F3><F1>M\xc3\xbcller.prn<Enter><Enter>");
  EXPECT_THAT(r.line(0), HasSubstr("M\xc3\xbcller.prn (flat:66), Page 1"));
  EXPECT_EQ(screen_part(r, 2, 8), "two");
  // The directory picker lists the names as characters and opens the one
  // under the cursor by its own bytes.
  r = run_in(dir, {"-latin1"}, "<F3><F1>*.prn<Enter>");
  EXPECT_EQ(screen_part(r, 4, 8, 14), "M\xc3\xbcller.prn");
  EXPECT_EQ(screen_part(r, 5, 8, 22), utf8_name);
  r = run_in(dir, {"-latin1"}, "<F3><F1>*.prn<Enter><Down><Right*3><Enter><Enter>");
  EXPECT_THAT(r.line(0), HasSubstr(utf8_name + " (flat:66), Page 1")) << r.screen_text();
  EXPECT_EQ(screen_part(r, 2, 8), "one");
}

TEST(Characters, AnOutputNameTypedWithAccentsWritesThatFile) {
  ScratchDir dir;
  dir.write("n.prn", "Jos\xc3\xa9 12\n");
  const TrawlexResult r =
      run_in(dir, {"n.prn"}, "<F8><F1><F3><F7>R\xc3\xa9sum\xc3\xa9 1.csv<Enter><Enter>");
  ASSERT_TRUE(dir.exists("R\xc3\xa9sum\xc3\xa9 1.csv")) << r.screen_text();
  EXPECT_EQ(dir.read("R\xc3\xa9sum\xc3\xa9 1.csv"), "\"Jos\xc3\xa9 12\"\r\n");
}

}  // namespace
