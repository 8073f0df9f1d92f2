// The reason macros exist: a job done once by hand with Ctrl+R recording
// it, replayed with "@" on the same report for the same file, and, with its
// file name made a parameter, on next month's report, unattended.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/macro/macro_job_fixture.hpp"
#include "tests/paste/csv_text.hpp"

namespace {

using ::testing::HasSubstr;

const std::string kJobKeys = "<C-r>job<Enter>" + kTypicalJob;

// The lines of a file split at CR LF; false when a line ends otherwise.
bool crlf_lines(const std::string& text, std::vector<std::string>* lines) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(at, end - at);
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    lines->push_back(line);
    at = end + 2;
  }
  return true;
}

// "! NAME recorded Mon dd hh:mm:ss yyyy by Trawlex v1.5b": the month's
// English abbreviation, the day with a leading zero.
bool is_header(const std::string& line, const std::string& name) {
  const std::string head = "! " + name + " recorded ";
  const std::string tail = " by Trawlex v1.5b";
  if (line.size() != head.size() + 20 + tail.size() || line.rfind(head, 0) != 0 ||
      line.substr(line.size() - tail.size()) != tail) {
    return false;
  }
  const std::string when = line.substr(head.size(), 20);
  const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const size_t month = months.find(when.substr(0, 3));
  if (month == std::string::npos || month % 3 != 0) return false;
  const std::string shape = "___ 00 00:00:00 0000";
  for (size_t k = 3; k < shape.size(); ++k) {
    const bool digit = when[k] >= '0' && when[k] <= '9';
    if (shape[k] == '0' ? !digit : when[k] != shape[k]) return false;
  }
  return true;
}

using MacroJob = MacroJobTest;

TEST_F(MacroJob, RecordedJobIsWrittenLineByLine) {
  const TrawlexResult r = run_with({}, kJobKeys);
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  std::vector<std::string> lines;
  ASSERT_TRUE(crlf_lines(dir_.read("job.tw"), &lines)) << "every line ends with CR LF";
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(is_header(lines[0], "job.tw")) << lines[0];
  const std::vector<std::string> expected = {
      "In",
      "  Flt\tsales.prn -1",  // written from the In menu: one level down
      "  Esc",
      "Home",
      "Cmark\t1 12 22 48 56 63 75 87 ",
      "Pst\t55 0 87 64 R",
      "",  // after every Pst
      "Fix",
      "  Num\tU 0 0 3 64",
      "  Esc",
      "Out",
      "  Csv\t0 0 3 64 out.csv ,",
      "  Esc",
      "Xit",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

TEST_F(MacroJob, ReplayOnTheSameReportWritesTheSameFile) {
  ASSERT_EQ(run_with({}, kJobKeys).status, 0);
  const std::string by_hand = dir_.read("out.csv");
  ASSERT_FALSE(by_hand.empty());
  ASSERT_EQ(std::remove(dir_.file("out.csv").c_str()), 0);

  const TrawlexResult replay = run_with({"@job"});
  EXPECT_EQ(replay.status, 0) << "the macro ends with Xit\n" << replay.stderr_text;
  EXPECT_EQ(replay.stderr_text.find("trawlex:"), std::string::npos) << replay.stderr_text;
  EXPECT_EQ(dir_.read("out.csv"), by_hand);
}

// The edit that makes the job next month's: the report's name becomes the
// macro's first parameter.
std::string with_parameter(std::string macro) {
  const size_t at = macro.find("sales.prn");
  EXPECT_NE(at, std::string::npos);
  return macro.replace(at, 9, "^1");
}

TEST_F(MacroJob, ParameterRunsTheJobOnNextMonthsReport) {
  ASSERT_EQ(run_with({}, kJobKeys).status, 0);
  dir_.write("job.tw", with_parameter(dir_.read("job.tw")));
  // Other invoices, fewer of them on the first page, and more pages.
  const RegisterReport december(7, 2026, {37, 52, 49});
  dir_.write("dec.prn", december.text());
  ASSERT_EQ(std::remove(dir_.file("out.csv").c_str()), 0);

  const TrawlexResult r = run_with({"@job", "dec.prn"});
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  CsvRows rows;
  std::string error;
  ASSERT_TRUE(csv_parse_file(dir_.read("out.csv"), rows, error)) << error;
  ASSERT_EQ(rows.size(), 65u) << "one row per line of the first page";
  const std::vector<Invoice>& page = december.invoices[0];
  for (size_t i = 0; i < page.size(); ++i) {
    const std::vector<CsvCell>& row = rows[6 + i];
    ASSERT_EQ(row.size(), 4u) << "row " << 6 + i;
    EXPECT_EQ(row[0].text, std::to_string(page[i].qty)) << "row " << 6 + i;
    EXPECT_EQ(row[1].text, without_commas(page[i].price)) << "row " << 6 + i;
    EXPECT_EQ(row[2].text, without_commas(page[i].amount)) << "row " << 6 + i;
    EXPECT_EQ(row[3].text, "0") << "row " << 6 + i << ": the CR column holds no number";
  }
  const std::vector<CsvCell>& total = rows[6 + page.size() + 1];
  EXPECT_EQ(total[2].text, without_commas(money(december.totals[0])));
  for (size_t i = 6 + page.size() + 2; i < rows.size(); ++i) {
    for (const CsvCell& c : rows[i]) EXPECT_EQ(c.text, "0") << "row " << i << " is blank";
  }
}

TEST_F(MacroJob, MacroWithoutXitEndsWhenTheKeysRunOut) {
  dir_.write("open.tw", "In\r\n  Flt\tsales.prn -1\r\n");
  const TrawlexResult r = run_with({"@open"});
  EXPECT_EQ(r.status, 3) << "the macro did its work; then the keys ran out";
  EXPECT_EQ(r.stderr_text.find("trawlex:"), std::string::npos) << r.stderr_text;
  EXPECT_THAT(r.line(0), HasSubstr("sales.prn"));
}

}  // namespace
