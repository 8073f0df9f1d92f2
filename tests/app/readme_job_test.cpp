// The typical job of README.md, key for key, through the headless program on
// the sample report: the CSV it writes, read back with a CSV parser, holds
// exactly the invoice lines of the report's first page, numbers where the
// README says Num makes them. The README's steps are checked to still say
// what the keys here do, so the two cannot drift apart.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// RFC 4180 records: fields split at commas outside double quotes, "" inside
// quotes a double quote, records ended by CR LF (or LF). Each field keeps
// whether it was quoted.
struct Field {
  std::string text;
  bool quoted = false;
};
std::vector<std::vector<Field>> parse_csv(const std::string& bytes) {
  std::vector<std::vector<Field>> rows;
  std::vector<Field> row;
  Field field;
  bool in_quotes = false;
  bool any = false;  // the record has begun
  for (size_t k = 0; k < bytes.size(); ++k) {
    const char c = bytes[k];
    if (in_quotes) {
      if (c == '"' && k + 1 < bytes.size() && bytes[k + 1] == '"') {
        field.text += '"';
        ++k;
      } else if (c == '"') {
        in_quotes = false;
      } else {
        field.text += c;
      }
      continue;
    }
    if (c == '"') {
      in_quotes = field.quoted = any = true;
    } else if (c == ',') {
      row.push_back(field);
      field = Field();
      any = true;
    } else if (c == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') {
      continue;
    } else if (c == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field = Field();
      any = false;
    } else {
      field.text += c;
      any = true;
    }
  }
  if (any) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

std::string trimmed(const std::string& text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

// A printed amount as a number: "3,318.34" is 3318.34, "449.39CR" -449.39.
double printed_number(std::string text) {
  std::string digits;
  for (char c : text)
    if (c != ',') digits += c;
  const bool credit = digits.size() > 2 && digits.compare(digits.size() - 2, 2, "CR") == 0;
  if (credit) digits.resize(digits.size() - 2);
  const double value = std::strtod(digits.c_str(), nullptr);
  return credit ? -value : value;
}

// The README's steps, as phrases its text must hold (blanks and line breaks
// counted as one blank), and the keys they name.
struct Step {
  const char* readme;
  const char* keys;
};
constexpr Step kSteps[] = {
    {"F4 Row, Down six times", "<F4><Down*6>"},
    {"`Line:7`, the first invoice), Enter, then Shift+PgDn twice and Shift+Down three times",
     "<Enter><S-PgDn*2><S-Down*3>"},
    {"3. F1 Pst:", "<F1>"},
    {"F2 Col, Tab four times (column E), Down once", "<F2><Tab*4><Down>"},
    {"Enter, and Shift+End", "<Enter><S-End>"},
    {"Then F5 Fix, F7 Num and U (US notation)", "<F5><F7>U"},
    {"Esc goes back from the Fix menu", "<Esc>"},
    {"F8 All first picks everything pasted. F3 Out, F7 Csv, `invoices.csv` and Enter, and Enter "
     "again",
     "<F8><F3><F7>invoices.csv<Enter><Enter>"},
};

TEST(ReadmeJob, TheTypicalJobWritesTheInvoicesOfPageOne) {
  std::string readme;
  for (const char c : read_file(TRAWLEX_SOURCE_DIR "/README.md")) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!readme.empty() && readme.back() != ' ')) readme += blank ? ' ' : c;
  }
  std::string keys;
  for (const Step& step : kSteps) {
    EXPECT_NE(readme.find(step.readme), std::string::npos)
        << "README.md no longer says: " << step.readme;
    keys += step.keys;
  }
  keys += "<Esc><F9>y";
  EXPECT_NE(readme.find("Esc goes back from the Out menu, and F9 and Y leave the program"),
            std::string::npos);

  ScratchDir dir;
  const std::string report = read_file(TRAWLEX_SOURCE_DIR "/examples/sales.prn");
  dir.write("sales.prn", report);
  TrawlexRun run;
  run.args = {"sales.prn"};
  run.cwd = dir.path();
  run.keys = keys;
  const TrawlexResult r = run_trawlex(run);
  ASSERT_EQ(r.status, 0) << r.stderr_text << r.screen_text();
  EXPECT_THAT(r.stderr_text, Not(HasSubstr("trawlex:")));  // no alert on the way

  const std::string bytes = dir.read("invoices.csv");
  const std::vector<std::vector<Field>> rows = parse_csv(bytes);

  // The invoice lines of page 1: report lines 7 to 56, cut at the markers.
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  constexpr int kStarts[] = {0, 11, 21, 47, 55, 62, 74};
  ASSERT_EQ(rows.size(), 50u) << bytes;
  for (int k = 0; k < 50; ++k) {
    const std::string& line = lines[6 + k];
    SCOPED_TRACE(line);
    const std::vector<Field>& row = rows[k];
    ASSERT_EQ(row.size(), 7u);
    std::vector<std::string> cells;
    for (int c = 0; c < 7; ++c) {
      const size_t from = kStarts[c];
      const size_t to = c < 6 ? kStarts[c + 1] : line.size();
      cells.push_back(trimmed(line.substr(from, to - from)));
    }
    // A and B..D: the report's text (the invoice number goes out as a
    // number, as it looks like one); E..G: numbers of the printed values.
    EXPECT_EQ(row[0].text, cells[0]);
    EXPECT_FALSE(row[0].quoted);
    for (int c = 1; c <= 3; ++c) {
      EXPECT_EQ(row[c].text, cells[c]);
      EXPECT_TRUE(row[c].quoted);
    }
    for (int c = 4; c <= 6; ++c) {
      EXPECT_FALSE(row[c].quoted) << row[c].text;
      EXPECT_DOUBLE_EQ(std::strtod(row[c].text.c_str(), nullptr), printed_number(cells[c]))
          << row[c].text;
    }
  }
  EXPECT_EQ(rows.front()[2].text, "ACME HARDWARE SUPPLY");
  EXPECT_EQ(rows.back()[6].text, "-449.39");
}

TEST(ReadmeJob, OutSaysWhatItWroteOrWhyNot) {
  // The message of step 5, seen on the last screen before F9.
  ScratchDir dir;
  dir.write("r.prn", "a 1\r\nb 2\r\nc 3\r\n");
  TrawlexRun run;
  run.args = {"r.prn"};
  run.cwd = dir.path();
  run.keys = "<F8><F1><F8><F3><F7>out.csv<Enter><Enter>";
  TrawlexResult r = run_trawlex(run);
  EXPECT_EQ(r.status, 3);
  EXPECT_THAT(r.line(0), HasSubstr("out.csv written: 3 rows"));
  EXPECT_TRUE(dir.exists("out.csv"));
  // A file that cannot be made: the alert says why, and no row count.
  run.keys = "<F8><F1><F8><F3><F7>no/o.csv<Enter><Enter>x";
  r = run_trawlex(run);
  EXPECT_THAT(r.stderr_text,
              HasSubstr("trawlex: Can't create file no/o.csv: No such file or directory\n"));
  EXPECT_THAT(r.line(0), Not(HasSubstr("written")));
}

}  // namespace
