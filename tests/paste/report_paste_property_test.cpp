// Randomized runs of the real program along the data path: a generated
// columnar print-out is opened as a Flat Report File, one page of it is
// picked with All, pasted and written as Flat and as CSV; the same page is
// picked with Col (stretched with Shift-Right or not) and pasted again; the
// CSV is then opened as the Report File and written again. A second test
// opens delimited files written elsewhere (both quote characters, doubled
// quotes, delimiters inside quotes, short rows) and writes them back.
//
// The checks do not depend on where the column markers fall. The widths the
// writers used are recovered from the Flat file itself (every column starts
// where its first cell starts; the Fixed-length prompt gives the total), and
// then the files must agree with each other and with the report:
//  - every CSV row has one field per written column, and one row is written
//    per line of the page; unquoted fields are plain numbers;
//  - each Flat row is its CSV row's cells, every column but the last padded
//    to its width (the two writers clean a cell the same way: blanks at both
//    ends trimmed, an enclosing pair of double quotes dropped);
//  - the widths add up to the page width, and they tile the report line: for
//    the line L (tabs expanded, NULs as blanks) and the column k that starts
//    at S(k) with width W(k), the cell Pst stored is L[S(k), S(k)+W(k)) with
//    its trailing blanks, controls and box drawing dropped, so that
//        rtrim(L) == rtrim(cell(0) pad W(0) + cell(1) pad W(1) + ...)
//    and the written cell is that cell cleaned as above. Every column of a
//    page holds some non-blank character of the page (columns start where
//    the counts rise), so no pasted column is left empty at width 9 and the
//    widths are the marker distances.
// The report is code page 437 (its bytes above 127 are box drawing); the
// files are written in UTF-8 and read back into code page 437 for the
// checks.
// Each case runs from a fixed seed, so a failure is repeatable; the seed is
// in the failure message. In a sanitizer build the program's own reports
// fail the test too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "report/report_file.hpp"
#include "support/charset.hpp"
#include "tests/harness/harness.hpp"
#include "tests/paste/csv_text.hpp"

namespace {

constexpr int kLineMax = 2000;

// ---- the report generator ----

class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}
  // Requires: lo <= hi.
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return range(0, 99) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(range(0, static_cast<int>(v.size()) - 1))];
  }

 private:
  std::mt19937 rng_;
};

// A token a report prints: words, numbers in several forms, quoted texts.
std::string token(Gen& g, int room) {
  std::string t;
  switch (g.range(0, 6)) {
    case 0:
    case 1: {
      const int n = g.range(1, 8);
      for (int i = 0; i < n; ++i)
        t += static_cast<char>(g.chance(70) ? 'A' + g.range(0, 25) : 'a' + g.range(0, 25));
      break;
    }
    case 2:
      t = std::to_string(g.range(0, 99999));
      break;
    case 3:
      t = std::to_string(g.range(0, 9999)) + "." + std::to_string(g.range(10, 99));
      if (g.chance(30)) t = "(" + t + ")";
      if (g.chance(20)) t += "-";
      break;
    case 4:
      t = std::to_string(g.range(1, 999)) + "," + std::to_string(g.range(100, 999)) + ".00";
      break;
    case 5:
      t = "\"" + std::string(1, static_cast<char>('a' + g.range(0, 25))) +
          std::string(static_cast<size_t>(g.range(0, 4)), 'x') + "\"";
      break;
    default: {
      static const std::vector<std::string> odd = {
          "N/A", "#", "a,b", "x\"y", "'q'", "-", "12 kg", "$5", "45.10CR", "~!@", "%", "1.2.3"};
      t = g.pick(odd);
      break;
    }
  }
  if (static_cast<int>(t.size()) > room) t.resize(static_cast<size_t>(std::max(room, 1)));
  return t;
}

struct Layout {
  std::vector<int> width;  // field widths
  std::vector<int> gap;    // blanks before each field
  std::vector<bool> right;
};

Layout make_layout(Gen& g) {
  Layout l;
  const int fields = g.range(1, 9);
  for (int i = 0; i < fields; ++i) {
    l.gap.push_back(i == 0 ? g.range(0, 3) : g.range(1, 6));
    l.width.push_back(g.chance(8) ? g.range(30, 200) : g.range(1, 14));
    l.right.push_back(g.chance(40));
  }
  return l;
}

// One line of text (no line end). Tabs and NULs may stand in for blanks.
std::string make_line(Gen& g, const Layout& l) {
  const int kind = g.range(0, 99);
  std::string s;
  if (kind < 8) return s;  // empty line
  if (kind < 14) {         // a title somewhere
    s.assign(static_cast<size_t>(g.range(0, 60)), ' ');
    const int words = g.range(1, 5);
    for (int i = 0; i < words; ++i) s += token(g, 12) + " ";
    if (g.chance(50)) s.pop_back();
    return s;
  }
  if (kind < 15 && g.chance(20)) {  // a very long line
    const int n = g.range(1990, 2300);
    for (int i = 0; i < n; ++i) s += g.chance(85) ? static_cast<char>('a' + i % 26) : ' ';
    return s;
  }
  const int last = kind < 30 ? g.range(0, static_cast<int>(l.width.size()) - 1)
                             : static_cast<int>(l.width.size()) - 1;
  for (int i = 0; i <= last; ++i) {
    s.append(static_cast<size_t>(l.gap[static_cast<size_t>(i)]), ' ');
    const int w = l.width[static_cast<size_t>(i)];
    std::string t = g.chance(20) ? "" : token(g, w);
    if (g.chance(10) && static_cast<int>(t.size()) + 4 < w)
      t += " " + token(g, w - static_cast<int>(t.size()) - 1);
    const std::string pad(static_cast<size_t>(w - static_cast<int>(t.size())), ' ');
    s += l.right[static_cast<size_t>(i)] ? pad + t : t + pad;
  }
  if (g.chance(60)) s.erase(s.find_last_not_of(' ') + 1);  // most lines end at their text
  // Tabs and NULs in place of some blanks, bytes above 127 in some words.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != ' ') {
      if (i + 1 < s.size() && s[i + 1] != ' ' && g.chance(1))
        s[i] = static_cast<char>(0xB0 + g.range(0, 40));
      continue;
    }
    if (g.chance(3)) {
      s[i] = '\t';
    } else if (g.chance(1)) {
      s[i] = '\0';
    }
  }
  if (g.chance(3)) s += "\f" + token(g, 10);  // a form feed inside a line
  return s;
}

struct Case {
  std::string bytes;
  int page_length = -1;  // -1 default, 0 one page, N lines
};

Case make_case(uint32_t seed) {
  Gen g(seed);
  Case c;
  const int mode = g.range(0, 9);
  c.page_length = mode < 5 ? -1 : mode < 8 ? g.range(3, 30) : 0;
  const Layout layout = make_layout(g);
  const int pages = g.range(1, 4);
  for (int p = 0; p < pages; ++p) {
    if (p > 0) {
      // How a page break is printed.
      switch (g.range(0, 3)) {
        case 0:
          c.bytes += "\f";
          break;  // before the next line
        case 1:
          c.bytes += "\f\r\n";
          break;  // on a line of its own
        case 2:
          c.bytes += g.chance(50) ? "\f\f" : "\f";
          break;
        default:
          break;  // no break: pages by length
      }
    }
    const int lines = g.chance(20) ? g.range(60, 140) : g.range(1, 40);
    for (int i = 0; i < lines; ++i) {
      c.bytes += make_line(g, layout);
      const bool last = p == pages - 1 && i == lines - 1;
      if (last && g.chance(30)) break;  // a last line without a line end
      c.bytes += g.chance(60) ? "\r\n" : "\n";
    }
  }
  if (!c.bytes.empty() && c.bytes.back() == '\n' && g.chance(15)) {
    c.bytes += g.chance(50) ? "\f" : "\x1a";  // a final form feed or Ctrl-Z
  }
  return c;
}

// ---- the line rules of a Flat print-out, as a reader of this test ----

std::string expand(const std::string& raw) {
  std::string out;
  for (char ch : raw) {
    if (static_cast<int>(out.size()) >= kLineMax) break;
    if (ch == '\t') {
      const int pos = static_cast<int>(out.size());
      const int blanks = std::min(8 - pos % 8, kLineMax - pos - 1);
      out.append(static_cast<size_t>(std::max(blanks, 0)), ' ');
    } else {
      out += ch == '\0' ? ' ' : ch;
    }
  }
  return out;
}

// The pages of a Flat file: each line as the Report Area shows it, a form
// feed line (page length N or 0) as an empty line.
std::vector<std::vector<std::string>> flat_pages(const std::string& b, int page_length) {
  std::vector<std::vector<std::string>> pages(1);
  auto add = [&](const std::string& text) {
    pages.back().push_back(text);
    const int full = page_length < 0 ? 66 : page_length;
    if (full > 0 && static_cast<int>(pages.back().size()) == full) pages.emplace_back();
  };
  size_t pos = 0;
  while (pos < b.size()) {
    const size_t nl = b.find('\n', pos);
    const size_t line_end = nl == std::string::npos ? b.size() : nl + 1;
    std::string chunk = b.substr(pos, std::min<size_t>(line_end - pos, kLineMax));
    const bool last_chunk = line_end == b.size();
    pos = line_end;
    size_t begin = 0;
    while (begin < chunk.size()) {
      if ((chunk[begin] == '\f' || chunk[begin] == '\x1a') && begin + 1 == chunk.size() &&
          last_chunk && nl == std::string::npos) {
        break;  // a final form feed or Ctrl-Z adds nothing
      }
      if (chunk[begin] == '\f') {
        if (page_length < 0) {
          pages.emplace_back();
        } else {
          add("");
        }
        ++begin;
        continue;
      }
      size_t end = chunk.find('\f', begin);
      const bool at_ff = end != std::string::npos;
      if (!at_ff) end = chunk.size();
      std::string text = chunk.substr(begin, end - begin);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (!text.empty() && text.back() == '\r') text.pop_back();
      add(expand(text));
      begin = end;
    }
  }
  return pages;
}

// ---- readers of the written files ----

using Field = CsvCell;
using Rows = CsvRows;

bool parse_csv(const std::string& bytes, Rows& rows, std::string& error) {
  return csv_parse_file(bytes, rows, error);
}

std::vector<std::string> flat_rows(const std::string& bytes) {
  std::vector<std::string> rows;
  const std::string& text = bytes;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) return {"<row without CR LF>"};
    rows.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return rows;
}

// A cell as the grid stores it: trailing blanks, controls and box drawing
// dropped (the only bytes above 127 the generator makes are box drawing).
std::string rtrim(std::string s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) <= 32 ||
                        static_cast<unsigned char>(s.back()) >= 127)) {
    s.pop_back();
  }
  return s;
}

std::string trim_blanks(std::string s) {
  s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What both writers make of a cell.
std::string cleaned(const std::string& cell) {
  std::string t = trim_blanks(cell);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

std::string pad(const std::string& s, int width) {
  return s.size() >= static_cast<size_t>(width) ? s : s + std::string(width - s.size(), ' ');
}

// A file the program wrote (UTF-8) in the report's code page 437; a
// character the page lacks becomes "?".
std::string cp437_of_utf8(const std::string& utf8) {
  std::string out;
  for (size_t k = 0; k < utf8.size();) {
    char32_t ch = 0;
    const int n = utf8_decode_one(utf8.data() + k, static_cast<int>(utf8.size() - k), &ch);
    if (n <= 0) {
      out += '?';
      ++k;
      continue;
    }
    const int byte = codepage_byte(CodePage::Cp437, ch);
    out += byte < 0 ? '?' : static_cast<char>(byte);
    k += static_cast<size_t>(n);
  }
  return out;
}

// ---- the program runs ----

// A run of the program; in a sanitizer build its reports fail the test.
TrawlexResult run_keys(const ScratchDir& dir, const std::string& keys) {
  TrawlexRun r;
  r.cwd = dir.path();
  r.keys = keys;
  TrawlexResult result = run_trawlex(r);
  EXPECT_EQ(result.stderr_text.find("runtime error:"), std::string::npos) << result.stderr_text;
  EXPECT_EQ(result.stderr_text.find("Sanitizer"), std::string::npos) << result.stderr_text;
  return result;
}

std::string open_flat(const Case& c, int page) {
  std::string keys = "<F3><F1>r.prn<Enter>";
  if (c.page_length >= 0) keys += std::to_string(c.page_length);
  keys += "<Enter>";
  // A NUL near the start: the alert that the file looks binary takes a key.
  if (c.bytes.find('\0') < static_cast<size_t>(kBinarySniffBytes)) keys += "x";
  keys += "<Esc>";
  for (int p = 0; p < page; ++p) keys += "<F7><Right>";  // one page on at a time
  return keys;
}

int default_record_length(const TrawlexResult& r) {
  const std::string row = r.line(0);
  const size_t at = row.find("Record length (default=");
  if (at == std::string::npos) return -1;
  return std::atoi(row.c_str() + at + 23);
}

struct Outcome {
  std::vector<std::string> page;  // the page's lines as shown
  Rows csv;
  std::vector<int> start, width;  // written columns
};

// Seeds are fixed; each one is a different print-out and page.
// Seeds are fixed; each one is a different print-out and page. (A thousand
// further seeds were run while this test was written; all passed.)
const uint32_t kSeeds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                           15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                           29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};

class ReportPasteProperty : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ReportPasteProperty, PageGoesThroughGridIntoFlatAndCsvWhole) {
  const uint32_t seed = GetParam();
  const Case c = make_case(seed);
  const auto pages = flat_pages(c.bytes, c.page_length);
  std::vector<int> candidates;
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto& lines = pages[p];
    const bool blank = std::all_of(lines.begin(), lines.end(),
                                   [](const std::string& l) { return rtrim(l).empty(); });
    if (!lines.empty() && !blank) candidates.push_back(static_cast<int>(p));
  }
  if (candidates.empty()) GTEST_SKIP() << "seed " << seed << ": no page with text";
  Gen g(seed * 7919u + 1);
  const int page = g.pick(candidates);
  const std::vector<std::string>& lines = pages[static_cast<size_t>(page)];
  SCOPED_TRACE("seed " + std::to_string(seed) + ", page " + std::to_string(page + 1) +
               ", page length " + std::to_string(c.page_length));

  ScratchDir dir;
  dir.write("r.prn", c.bytes);
  const TrawlexResult r = run_keys(
      dir, open_flat(c, page) +
               "<F8><F1><F3><F1>out.prn<Enter><F7>out.csv<Enter><Enter><F2>out.fxl<Enter>");
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.signal, 0) << r.stderr_text;
  const int total = default_record_length(r);
  ASSERT_GT(total, 0) << r.screen_text() << r.stderr_text;

  Rows csv;
  std::string error;
  ASSERT_TRUE(parse_csv(cp437_of_utf8(dir.read("out.csv")), csv, error)) << error;
  const std::vector<std::string> flat = flat_rows(cp437_of_utf8(dir.read("out.prn")));
  ASSERT_EQ(csv.size(), lines.size()) << "one CSV row per line of the page";
  ASSERT_EQ(flat.size(), lines.size()) << "one Flat row per line of the page";
  const size_t columns = csv[0].size();
  for (size_t i = 0; i < csv.size(); ++i) {
    ASSERT_EQ(csv[i].size(), columns) << "row " << i;
    for (const Field& f : csv[i]) {
      if (!f.quoted) {
        EXPECT_TRUE(!f.text.empty() && plain_number(f.text))
            << "row " << i << ": «" << f.text << "» unquoted";
      }
    }
  }

  // Column starts from the Flat rows: column k + 1 starts where the first
  // non-blank of its cell stands, after column k's cell.
  std::vector<int> start(columns, -1);
  start[0] = 0;
  for (size_t k = 0; k + 1 < columns; ++k) {
    for (size_t i = 0; i < flat.size(); ++i) {
      const std::string& next = csv[i][k + 1].text;
      const size_t lead = next.find_first_not_of(' ');
      if (lead == std::string::npos) continue;
      const size_t from = static_cast<size_t>(start[k]) + csv[i][k].text.size();
      const size_t at = flat[i].find_first_not_of(' ', from);
      ASSERT_NE(at, std::string::npos) << "Flat row " << i << " lacks column " << k + 1;
      start[k + 1] = static_cast<int>(at - lead);
      break;
    }
    ASSERT_GE(start[k + 1], 0) << "column " << k + 1 << " received no cell";
    ASSERT_GT(start[k + 1], start[k]);
  }
  std::vector<int> width(columns);
  for (size_t k = 0; k < columns; ++k) {
    width[k] = (k + 1 < columns ? start[k + 1] : total) - start[k];
    ASSERT_GT(width[k], 0) << "column " << k;
  }

  int page_width = 0;
  for (const std::string& l : lines) page_width = std::max(page_width, static_cast<int>(l.size()));
  EXPECT_EQ(total, page_width) << "the widths add up to the page width";

  for (size_t i = 0; i < lines.size(); ++i) {
    std::string rebuilt;
    for (size_t k = 0; k < columns; ++k) {
      rebuilt += k + 1 < columns ? pad(csv[i][k].text, width[k]) : csv[i][k].text;
    }
    EXPECT_EQ(flat[i], rebuilt) << "Flat row " << i << " against its CSV cells";
    for (size_t k = 0; k < columns; ++k) {
      const std::string segment =
          static_cast<int>(lines[i].size()) > start[k] ? lines[i].substr(start[k], width[k]) : "";
      EXPECT_EQ(csv[i][k].text, cleaned(rtrim(segment)))
          << "line " << i << " column " << k << " from «" << segment << "» of «" << lines[i] << "»";
    }
  }

  // A Col pick, stretched with Shift-Right or not, pastes the same cut of
  // the lines: block columns from the pick's left position to its right,
  // each ending at the next marker or at the pick's right.
  const auto column_of = [&](int pos) {
    size_t k = 0;
    while (k + 1 < columns && start[k + 1] <= pos) ++k;
    return k;
  };
  const int x = g.range(0, page_width - 1);
  const int stretch = x == page_width - 1 || g.chance(50) ? 0 : g.range(1, page_width - 1 - x);
  const size_t kx = column_of(x);
  int left = start[kx];
  int right = start[kx] + width[kx] - 1;
  const int to = x + stretch;
  if (stretch > 0 && x == left && left < right) {
    // The cursor stands on the left edge: that edge follows it, and turns
    // into the right edge once it passes the right one.
    left = std::min(to, right);
    right = std::max(to, right);
  } else if (stretch > 0) {
    right = std::max(to, right);
  }
  const TrawlexResult rc =
      run_keys(dir, open_flat(c, page) + "<Right*" + std::to_string(x) + "><F2><Enter>" +
                        (stretch > 0 ? "<S-Right*" + std::to_string(stretch) + ">" : "") +
                        "<F1><F3><F7>col.csv<Enter><Enter>");
  ASSERT_FALSE(rc.timed_out);
  Rows col;
  ASSERT_TRUE(parse_csv(cp437_of_utf8(dir.read("col.csv")), col, error)) << error;
  SCOPED_TRACE("Col at " + std::to_string(x) + " stretched by " + std::to_string(stretch));
  ASSERT_EQ(col.size(), lines.size());
  std::vector<std::pair<int, int>> cuts;
  for (int p = left; p <= right;) {
    const size_t k = column_of(p);
    const int end = std::min(start[k] + width[k] - 1, right);
    cuts.emplace_back(p, end - p + 1);
    p = end + 1;
  }
  for (size_t i = 0; i < col.size(); ++i) {
    ASSERT_EQ(col[i].size(), cuts.size()) << "row " << i;
    for (size_t k = 0; k < cuts.size(); ++k) {
      const auto [from, w] = cuts[k];
      const std::string segment =
          static_cast<int>(lines[i].size()) > from ? lines[i].substr(from, w) : "";
      EXPECT_EQ(col[i][k].text, cleaned(rtrim(segment))) << "row " << i << " block column " << k;
    }
  }

  // The CSV opened as the Report File and written again.
  int csv_width = 0;
  for (size_t kk = 0; kk < columns; ++kk) {
    size_t longest = 0;
    for (const auto& row : csv) longest = std::max(longest, row[kk].text.size());
    csv_width += static_cast<int>(longest) + 1;
  }
  const std::string first = dir.read("out.csv");
  const std::string first_characters = cp437_of_utf8(first);
  size_t longest_line = 0;
  for (size_t from = 0, nl; (nl = first_characters.find('\n', from)) != std::string::npos;
       from = nl + 1) {
    longest_line = std::max(longest_line, nl + 1 - from);
  }
  // The reader reads 2000 characters of a line and shows them.
  if (csv_width > kLineMax || longest_line > kLineMax) return;
  const TrawlexResult rb = run_keys(
      dir, "<F3><F7>out.csv<Enter>0<Enter><Enter><Esc><F8><F1><F3><F7>back.csv<Enter><Enter>");
  ASSERT_FALSE(rb.timed_out);
  const std::string again = dir.read("back.csv");
  Rows back;
  ASSERT_TRUE(parse_csv(cp437_of_utf8(again), back, error)) << error;
  ASSERT_EQ(back.size(), csv.size());
  bool edge_blanks = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    ASSERT_EQ(back[i].size(), columns) << "row " << i;
    for (size_t kk = 0; kk < columns; ++kk) {
      // A quoted text with blanks at its ends, or bytes above 126 at its
      // end, comes back without them: the reader lays it out in its column
      // and the grid drops trailing blank-like bytes.
      const std::string& was = csv[i][kk].text;
      const std::string expected = trim_blanks(rtrim(was));
      const bool trimmed = expected != was;
      edge_blanks |= trimmed;
      EXPECT_EQ(back[i][kk].text, expected) << "row " << i << " column " << kk;
      if (!trimmed) {
        EXPECT_EQ(back[i][kk].quoted, csv[i][kk].quoted) << "row " << i << " column " << kk;
      }
    }
  }
  if (!edge_blanks) {
    EXPECT_EQ(again, first) << "the CSV written again is the same file";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReportPasteProperty, ::testing::ValuesIn(kSeeds));

// ---- a delimited file from elsewhere, opened, pasted and written ----

struct CsvCase {
  std::string bytes;
  std::vector<std::vector<Field>> fields;  // each line's fields as the reader takes them
};

// Lines of fields, some quoted with double or single quotes (doubled quotes,
// delimiters and blanks inside), some empty, rows of different lengths.
CsvCase make_csv(uint32_t seed) {
  Gen g(seed);
  CsvCase c;
  const int lines = g.range(1, 60);
  for (int i = 0; i < lines; ++i) {
    std::vector<Field> row;
    const size_t row_start = c.bytes.size();
    const int fields = g.range(1, 12);
    for (int f = 0; f < fields; ++f) {
      if (f > 0) c.bytes += ',';
      Field field;
      const int kind = g.range(0, 9);
      if (kind < 3) {  // unquoted: a number or a word, perhaps with blanks
        field.text = g.chance(60) ? token(g, 12)
                                  : std::string(static_cast<size_t>(g.range(0, 2)), ' ') +
                                        std::to_string(g.range(0, 99999));
        field.text.erase(std::remove(field.text.begin(), field.text.end(), ','), field.text.end());
        while (!field.text.empty() && (field.text[0] == '"' || field.text[0] == '\'')) {
          field.text.erase(0, 1);
        }
        c.bytes += field.text;
      } else if (kind < 4) {  // empty
      } else {                // quoted
        const char q = g.chance(75) ? '"' : '\'';
        field.quoted = true;
        c.bytes += q;
        const int parts = g.range(0, 4);
        for (int k = 0; k < parts; ++k) {
          switch (g.range(0, 4)) {
            case 0:
              field.text += ',';
              c.bytes += ',';
              break;
            case 1:
              field.text += q;
              c.bytes += std::string(2, q);
              break;  // doubled
            case 2:
              field.text += ' ';
              c.bytes += ' ';
              break;
            default: {
              std::string t = token(g, 8);
              t.erase(std::remove(t.begin(), t.end(), q), t.end());
              field.text += t;
              c.bytes += t;
            }
          }
        }
        c.bytes += q;
      }
      row.push_back(field);
    }
    c.fields.push_back(row);
    // No line end after the last line, unless the line is empty (the end
    // of the file then ends no line).
    const bool last = i == lines - 1;
    if (last && c.bytes.size() > row_start && g.chance(30)) break;
    c.bytes += g.chance(50) ? "\r\n" : "\n";
  }
  if (c.bytes.back() == '\n' && g.chance(30)) c.bytes += '\x1a';
  return c;
}

// (A thousand further seeds were run while this test was written.)
const uint32_t kCsvSeeds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                              11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

class CsvPasteProperty : public ::testing::TestWithParam<uint32_t> {};

// Every field comes out as its text with the trailing bytes the grid drops
// gone and cleaned as the writer cleans a cell (blanks at the ends trimmed,
// an enclosing pair of double quotes dropped), quoted unless it is a plain
// number; missing fields of shorter lines come out empty.
TEST_P(CsvPasteProperty, FieldsComeOutAsTheyWereRead) {
  const uint32_t seed = GetParam();
  const CsvCase c = make_csv(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  size_t columns = 0;
  for (const auto& row : c.fields) columns = std::max(columns, row.size());
  ScratchDir dir;
  dir.write("in.csv", c.bytes);
  const TrawlexResult r = run_keys(
      dir, "<F3><F7>in.csv<Enter>0<Enter><Enter><Esc><F8><F1><F3><F7>out.csv<Enter><Enter>");
  ASSERT_FALSE(r.timed_out);
  Rows out;
  std::string error;
  ASSERT_TRUE(parse_csv(dir.read("out.csv"), out, error)) << error << "\n" << r.screen_text();
  ASSERT_EQ(out.size(), c.fields.size()) << "one row per line";
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i].size(), columns) << "row " << i;
    for (size_t k = 0; k < columns; ++k) {
      const std::string expected =
          k < c.fields[i].size() ? cleaned(rtrim(c.fields[i][k].text)) : "";
      EXPECT_EQ(out[i][k].text, expected) << "row " << i << " field " << k;
      if (!out[i][k].quoted) {
        EXPECT_TRUE(plain_number(out[i][k].text)) << "row " << i << " field " << k;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CsvPasteProperty, ::testing::ValuesIn(kCsvSeeds));

}  // namespace
