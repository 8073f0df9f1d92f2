#pragma once
// A Report Area fixture for the readers that lay values out in columns
// (DIF, SYLK): the cells of a page as Pst cuts them, each line split at the
// page's column markers with blanks trimmed at both ends and trailing empty
// cells dropped; the alerts shown are recorded and wait for no key.

#include <string>
#include <vector>

#include "tests/report/report_fixture.hpp"

using CellRows = std::vector<std::vector<std::string>>;

class ColumnReaderTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    record_alerts();
  }

  static std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }

  // Loads `page` and answers its cells; none when the page does not exist.
  static CellRows cells(int page) {
    CellRows rows;
    if (!load(page)) return rows;
    const std::vector<int> cuts = markers();
    for (int l = 0; l < report_file().page.lines; ++l) {
      const std::string text = line(page, l);
      std::vector<std::string> row;
      for (size_t k = 0; k < cuts.size(); ++k) {
        const size_t from = static_cast<size_t>(cuts[k]);
        const size_t to = k + 1 < cuts.size() ? static_cast<size_t>(cuts[k + 1]) : text.size();
        row.push_back(from < text.size() ? trimmed(text.substr(from, to - from)) : "");
      }
      while (!row.empty() && row.back().empty()) row.pop_back();
      rows.push_back(row);
    }
    return rows;
  }

  // `text` with NAME replaced by the Report File's name (open_bytes's file).
  std::string named(std::string text) const {
    const size_t at = text.find("NAME");
    return at == std::string::npos ? text : text.replace(at, 4, path("report.prn"));
  }

  // The rows as one text, "|" between cells and "\n" after each row, for
  // messages that show what a page holds.
  static std::string text_of(const CellRows& rows) {
    std::string out;
    for (const auto& row : rows) {
      for (size_t k = 0; k < row.size(); ++k) out += (k ? "|" : "") + row[k];
      out += "\n";
    }
    return out;
  }
};
