// The whole grid through the real program: reports whose picks fill all
// 9999 rows of the Paste Area, pasted, converted with Num and written as
// CSV, the file read back and checked against the values the report was
// made from.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness/harness.hpp"
#include "tests/paste/csv_text.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kGridRows = 9999;

// The amount of row r: cents that grow past a million, some negative.
long amount_cents(int r) {
  return (r % 7 == 3 ? -1 : 1) * (static_cast<long>(r) * 7919 % 250000000);
}

// "1,234.56" or "1,234.56-" as a report prints it.
std::string printed_amount(long cents) {
  const bool negative = cents < 0;
  if (negative) cents = -cents;
  std::string whole = std::to_string(cents / 100);
  for (int k = static_cast<int>(whole.size()) - 3; k > 0; k -= 3) whole.insert(k, ",");
  char tail[8];
  std::snprintf(tail, sizeof tail, ".%02ld%s", cents % 100, negative ? "-" : " ");
  return whole + tail;
}

std::string right(const std::string& text, size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Runs the program in `dir` with `keys`, which write `csv` there; answers
// the rows of that file, with 9999 rows checked.
CsvRows run_job(const ScratchDir& dir, const std::string& keys, const std::string& csv) {
  TrawlexRun run;
  run.cwd = dir.path();
  run.keys = keys;
  run.timeout_ms = 120000;
  const TrawlexResult r = run_trawlex(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_THAT(r.stderr_text, Not(HasSubstr("Virtual memory full")));
  CsvRows rows;
  std::string error;
  EXPECT_TRUE(csv_parse_file(dir.read(csv), rows, error)) << error;
  EXPECT_EQ(rows.size(), static_cast<size_t>(kGridRows));
  return rows;
}

// A print-out of 200 pages of 50 lines each (the last 49), a form feed
// after every page: an order number, a quantity and an amount on each line,
// 9999 lines in all. Each page is picked by rows and pasted below the one
// before; the whole grid is converted with Num and written as CSV.
TEST(WholeGrid, ThreeColumnJobOfTwoHundredPagesFillsTheGrid) {
  ScratchDir dir;
  std::string report;
  for (int r = 0; r < kGridRows; ++r) {
    report += right(std::to_string(100000 + r), 8) + right(std::to_string(r % 997 + 1), 8) +
              right(printed_amount(amount_cents(r)), 18) + "\r\n";
    if (r % 50 == 49) report += '\f';
  }
  dir.write("orders.prn", report);

  // Per page: Row from line 0 stretched to the last line, Pst (below the
  // rows pasted before), back to the report, the next page.
  std::string keys = "<F3><F1>orders.prn<Enter><Enter><Esc>";
  for (int page = 0; page < 200; ++page) {
    if (page > 0) keys += "<F1><F7><Right>";
    keys += "<F4><Enter><S-Down*49><F1>";
    if (page > 0) keys += "<Down>";
  }
  keys += "<F8><F5><F7>u<Esc><F3><F7>orders.csv<Enter><Enter>";
  const CsvRows rows = run_job(dir, keys, "orders.csv");
  for (size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 3u) << "row " << k;
    EXPECT_EQ(rows[k][0].text, std::to_string(100000 + k)) << "row " << k;
    EXPECT_EQ(rows[k][1].text, std::to_string(k % 997 + 1)) << "row " << k;
    EXPECT_DOUBLE_EQ(std::stod(rows[k][2].text),
                     static_cast<double>(amount_cents(static_cast<int>(k))) / 100)
        << "row " << k << ": " << rows[k][2].text;
  }
}

// One page of 9999 lines of 50 columns (page length 9999): All and Pst
// fill every row of the grid with 50 columns; the CSV holds them all.
TEST(WholeGrid, FiftyColumnsOfNineThousandNineHundredNinetyNineRows) {
  constexpr int kColumns = 50;
  ScratchDir dir;
  std::string report;
  for (int r = 0; r < kGridRows; ++r) {
    for (int c = 0; c < kColumns; ++c) report += right(std::to_string(r * kColumns + c), 8);
    report += "\n";
  }
  dir.write("wide.prn", report);
  const CsvRows rows =
      run_job(dir, "<F3><F1>wide.prn<Enter>9999<Enter><Esc><F8><F1><F3><F7>wide.csv<Enter><Enter>",
              "wide.csv");
  for (size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), static_cast<size_t>(kColumns)) << "row " << k;
    for (int c = 0; c < kColumns; ++c) {
      ASSERT_EQ(rows[k][c].text, std::to_string(k * kColumns + c))
          << "row " << k << " column " << c;
    }
  }
}

}  // namespace
