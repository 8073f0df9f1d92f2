// Worksheets and dBASE tables between Trawlex and the programs people use:
// files they write open in Trawlex with the right cells, and the files
// Trawlex writes open in them with the same cells, numbers as numbers,
// dates as dates, logicals as logicals. Where a program shows a cell
// otherwise through no fault of the file, the test says so at that cell.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/harness/harness.hpp"
#include "tests/interop/real_programs.hpp"

namespace {

using interop::real_cell_at;
using interop::real_program_missing;
using interop::real_program_name;
using interop::real_read_cells;
using interop::RealCell;
using interop::RealCells;
using interop::RealProgram;
using ::testing::HasSubstr;

// A cell as the file should give it: type and value (numbers compared as
// numbers).
struct Want {
  int row;
  int column;
  char type;
  std::string value;
};

bool same_number(const std::string& a, const std::string& b, double relative) {
  char* end_a = nullptr;
  char* end_b = nullptr;
  const double x = std::strtod(a.c_str(), &end_a);
  const double y = std::strtod(b.c_str(), &end_b);
  if (*end_a != '\0' || *end_b != '\0' || a.empty() || b.empty()) return false;
  return std::fabs(x - y) <= relative * std::max(std::fabs(x), std::fabs(y)) + 1e-12;
}

// Compares what `program` read with the cells wanted (and finds no others).
void expect_cells(RealProgram program, const RealCells& got, const std::vector<Want>& want,
                  double relative = 1e-12) {
  const char* name = real_program_name(program);
  for (const Want& w : want) {
    const RealCell* c = real_cell_at(got, w.row, w.column);
    if (c == nullptr) {
      ADD_FAILURE() << name << " has no cell at row " << w.row << " column " << w.column
                    << ", want " << w.value;
      continue;
    }
    EXPECT_EQ(c->type, w.type) << name << " row " << w.row << " column " << w.column << ": "
                               << c->value;
    if (w.type == 'n') {
      EXPECT_TRUE(same_number(c->value, w.value, relative))
          << name << " row " << w.row << " column " << w.column << ": " << c->value << ", want "
          << w.value;
    } else {
      EXPECT_EQ(c->value, w.value) << name << " row " << w.row << " column " << w.column;
    }
  }
  EXPECT_EQ(got.size(), want.size()) << name << " reads other cells too";
}

// Days since 1899-12-30 (the serial number spreadsheets keep a date as).
std::string serial_of(const std::string& iso) {
  const int y = std::stoi(iso.substr(0, 4));
  const int m = std::stoi(iso.substr(5, 2));
  const int d = std::stoi(iso.substr(8, 2));
  // Days from 1970-01-01 (civil calendar), then 25569 more.
  const int yy = y - (m <= 2);
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const int yoe = yy - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return std::to_string(era * 146097 + doe - 719468 + 25569);
}

class Interop : public ::testing::Test {
 protected:
  // Skips the test unless every program named is there.
  bool need(std::initializer_list<RealProgram> programs) {
    for (RealProgram p : programs) {
      const std::string missing = real_program_missing(p);
      if (!missing.empty()) {
        skip_reason_ = missing;
        return false;
      }
    }
    return true;
  }
  TrawlexResult run(const std::vector<std::string>& args, const std::string& keys) {
    TrawlexRun r;
    r.cwd = dir_.path();
    r.args = args;
    r.keys = keys;
    const TrawlexResult result = run_trawlex(r);
    EXPECT_FALSE(result.timed_out);
    return result;
  }
  // The report lines the screen shows (rows 2-23, the Report Area's 72
  // columns), trailing blanks cut.
  static std::vector<std::string> report_lines(const TrawlexResult& r, size_t count) {
    std::vector<std::string> lines;
    for (size_t k = 0; k < count; ++k) {
      // The dump is UTF-8: past the first 8 characters, not bytes.
      std::string line = r.line(2 + static_cast<int>(k));
      size_t at = 0;
      for (int skipped = 0; skipped < 8 && at < line.size(); ++skipped) {
        do {
          ++at;
        } while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80);
      }
      line.erase(0, at);
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
    }
    return lines;
  }
  // Pastes the whole of report `name` (Flat) and writes it out with the
  // keys of an Out command (from its format key on).
  void paste_and_write(const std::string& name, const std::string& out_keys) {
    const TrawlexResult r =
        run({}, "<F3><F1>" + name + "<Enter><Enter><Esc><F8><F1><F3>" + out_keys);
    EXPECT_THAT(r.stderr_text, Not(HasSubstr("trawlex:"))) << r.stderr_text;
  }
  RealCells read(RealProgram program, const std::string& file, const std::string& codepage = "") {
    RealCells cells;
    std::string error;
    EXPECT_TRUE(real_read_cells(program, dir_.file(file), &cells, &error, codepage))
        << real_program_name(program) << ": " << error;
    return cells;
  }

  ScratchDir dir_;
  std::string skip_reason_;
};

#define NEED(...)                                         \
  do {                                                    \
    if (!need({__VA_ARGS__})) INTEROP_NEED(skip_reason_); \
  } while (0)

using ::testing::Not;

// ---- files other programs write, opened in Trawlex ----

TEST_F(Interop, TablesFromPythonDbfAndLibreOfficeOpen) {
  NEED(RealProgram::Pydbf, RealProgram::LibreOffice);
  std::string error;
  ASSERT_TRUE(interop::pydbf_make(
      dir_.file("p.dbf"), "NAME C(10); AMT N(8,2); OK L; DAY D", "cp850",
      {"José\t12.5\tT\t1994-03-15", "Ørsted\t-3.25\tF\t2005-07-12", "\t\t?\t"}, &error))
      << error;
  EXPECT_EQ(report_lines(run({"-dbf", "p.dbf"}, ""), 4),
            (std::vector<std::string>{"NAME       AMT      O DAY",  // names cut to their fields
                                      "José          12.50 T 03/15/94",
                                      "Ørsted        -3.25 F 07/12/05", "                    ?"}));

  // LibreOffice from a CSV, in code page 850 and, without a code page
  // (after a CSV import it writes UTF-8 then), in UTF-8; it writes no
  // language driver in either.
  dir_.write("l.csv", "NAME,AMT\nJosé,12.5\nØrsted,-3.25\n");
  for (const char* to : {"dbf:dBase:4", "dbf:dBase"}) {
    SCOPED_TRACE(to);
    ASSERT_EQ(
        interop::soffice_convert({.inputs = {dir_.file("l.csv")}, .to = to, .outdir = dir_.path()}),
        "");
    const std::vector<std::string> lines = report_lines(run({"-dbf", "l.dbf"}, ""), 3);
    EXPECT_THAT(lines[0], ::testing::StartsWith("NAME"));
    EXPECT_THAT(lines[1], ::testing::MatchesRegex("José +12\\.50*"));
    EXPECT_THAT(lines[2], ::testing::MatchesRegex("Ørsted +-3\\.250*"));
  }
}

TEST_F(Interop, WorksheetsFromSheetJsOpen) {
  NEED(RealProgram::SheetJS);
  std::string error;
  ASSERT_TRUE(interop::sheetjs_write_wk1(
      dir_.file("s.wk1"),
      {"Item\tQty\tPrice", "Widget\t12\t12.5", "Gadget\t-7\t0.001", "\t\t1234567.891"}, &error))
      << error;
  // Whole numbers come as INTEGER records, the others as NUMBER, both in
  // the default (general) format.
  EXPECT_EQ(report_lines(run({"-wks", "s.wk1"}, ""), 4),
            (std::vector<std::string>{"Item     Qty      Price", "Widget         12     12.5",
                                      "Gadget         -7     .001", "                   1234568"}));
}

// ---- files Trawlex writes, opened in other programs ----

// The report the writers' tests paste (code page 437: ü 0x81, ß 0xE1, é
// 0x82), in columns of their own.
const char kWorksheetReport[] =
    "Widget         12   12.50    12%   1,234.50  M\x81ller\r\n"
    "Gadget         -7   -3.25   7.5%  -2,000.00  Stra\xE1"
    "e\r\n"
    "\"Quoted\"      007   0.001     0%          0  Caf\x82s\r\n";

const std::vector<Want> kWorksheetCells = {
    {0, 0, 's', "Widget"},
    {0, 1, 'n', "12"},
    {0, 2, 'n', "12.5"},
    {0, 3, 'n', "0.12"},
    {0, 4, 'n', "1234.5"},
    {0, 5, 's', "Müller"},
    {1, 0, 's', "Gadget"},
    {1, 1, 'n', "-7"},
    {1, 2, 'n', "-3.25"},
    {1, 3, 'n', "0.075"},
    {1, 4, 'n', "-2000"},
    {1, 5, 's', "Straße"},
    // A quoted text loses its quotes; leading zeros keep a text a text.
    {2, 0, 's', "Quoted"},
    {2, 1, 's', "007"},
    {2, 2, 'n', "0.001"},
    {2, 3, 'n', "0"},
    {2, 4, 'n', "0"},
    {2, 5, 's', "Cafés"},
};

TEST_F(Interop, WorksheetsOpenInSpreadsheets) {
  NEED(RealProgram::Gnumeric, RealProgram::LibreOffice, RealProgram::Wks2csv, RealProgram::SheetJS);
  dir_.write("r.prn", kWorksheetReport);
  for (const char* file : {"out.wks", "out.wk1"}) {
    SCOPED_TRACE(file);
    paste_and_write("r.prn", std::string("<F3>") + file + "<Enter>");
    // gnumeric reads both as code page 850: the letters here are the same
    // in 437.
    expect_cells(RealProgram::Gnumeric, read(RealProgram::Gnumeric, file), kWorksheetCells);
    // LibreOffice keeps 8 significant digits of a worksheet's numbers.
    expect_cells(RealProgram::LibreOffice, read(RealProgram::LibreOffice, file), kWorksheetCells,
                 1e-7);
    // wks2csv prints texts only, numbers with 6 significant digits and
    // percent cells as they show ("12%").
    std::vector<Want> texts;
    for (Want w : kWorksheetCells) {
      if (w.column == 3) w.value = std::vector<std::string>{"12%", "7.5%", "0%"}[w.row];
      w.type = 's';
      texts.push_back(w);
    }
    expect_cells(RealProgram::Wks2csv, read(RealProgram::Wks2csv, file), texts);
  }
  // SheetJS reads the WK1 (it needs the RANGE record to see more than A1)
  // but takes every byte above 127 as Latin-1: the last column's letters
  // are not compared.
  std::vector<Want> ascii;
  for (const Want& w : kWorksheetCells) {
    if (w.column != 5) ascii.push_back(w);
  }
  RealCells sheetjs = read(RealProgram::SheetJS, "out.wk1");
  std::erase_if(sheetjs, [](const RealCell& c) { return c.column == 5; });
  expect_cells(RealProgram::SheetJS, sheetjs, ascii);
}

// A table's report: text, a number with more decimals further down, a
// logical in any case, a date of each century, an integer.
const char kTableReport[] =
    "M\x81ller     12.5    T  03/15/94     7\r\n"
    "Stra\xE1"
    "e     -3.25   f  07/12/05    -2\r\n"
    "Caf\x82s       0.125  Y  12/31/49     0\r\n";

// As dBASE readers give the records: logicals T F Y as TRUE FALSE TRUE,
// two-digit years from 00 to 29 as 2000-2029.
const std::vector<Want> kTableCells = {
    {0, 0, 's', "Müller"},     {0, 1, 'n', "12.5"},       {0, 2, 'b', "TRUE"},
    {0, 3, 'd', "1994-03-15"}, {0, 4, 'n', "7"},          {1, 0, 's', "Straße"},
    {1, 1, 'n', "-3.25"},      {1, 2, 'b', "FALSE"},      {1, 3, 'd', "2005-07-12"},
    {1, 4, 'n', "-2"},         {2, 0, 's', "Cafés"},      {2, 1, 'n', "0.125"},
    {2, 2, 'b', "TRUE"},       {2, 3, 'd', "1949-12-31"}, {2, 4, 'n', "0"},
};

// The cells of a table as the spreadsheets show it: a first row of field
// names (LibreOffice adds type and length: "FIELD001,C,8"), then the
// records; gnumeric has no date type and gives the serial number.
std::vector<Want> as_spreadsheet(const std::vector<Want>& cells, RealProgram program,
                                 const RealCells& got) {
  std::vector<Want> want;
  for (int k = 0; k < 5; ++k) {
    const RealCell* name = real_cell_at(got, 0, k);
    const std::string shown = name != nullptr ? name->value : "";
    EXPECT_EQ(shown.substr(0, shown.find(',')), "FIELD00" + std::to_string(k + 1))
        << real_program_name(program);
    want.push_back({0, k, 's', shown});
  }
  for (Want w : cells) {
    ++w.row;
    if (program == RealProgram::Gnumeric && w.type == 'd') {
      w.type = 'n';
      w.value = serial_of(w.value);
    }
    want.push_back(w);
  }
  return want;
}

TEST_F(Interop, TablesOpenInDatabaseReadersAndSpreadsheets) {
  NEED(RealProgram::Dbfread, RealProgram::Pydbf, RealProgram::Gnumeric, RealProgram::LibreOffice);
  dir_.write("t.prn", kTableReport);
  paste_and_write("t.prn", "<F4>t.dbf<Enter>3");
  const std::string bytes = dir_.read("t.dbf");
  ASSERT_GT(bytes.size(), 32u);
  EXPECT_EQ(bytes[29], 0x02) << "code page 850";
  expect_cells(RealProgram::Dbfread, read(RealProgram::Dbfread, "t.dbf"), kTableCells);
  expect_cells(RealProgram::Pydbf, read(RealProgram::Pydbf, "t.dbf"), kTableCells);
  for (RealProgram p : {RealProgram::Gnumeric, RealProgram::LibreOffice}) {
    const RealCells got = read(p, "t.dbf");
    expect_cells(p, got, as_spreadsheet(kTableCells, p, got));
  }
}

TEST_F(Interop, DbaseTwoTablesOpenInSheetJs) {
  NEED(RealProgram::SheetJS);
  dir_.write("t.prn", kTableReport);
  paste_and_write("t.prn", "<F4>two.dbf<Enter>2");
  ASSERT_EQ(dir_.read("two.dbf")[0], 2);
  // dBASE II has no date type: the dates are texts. SheetJS takes no code
  // page from the file: it is told 850.
  std::vector<Want> want;
  for (int k = 0; k < 5; ++k) want.push_back({0, k, 's', "FIELD00" + std::to_string(k + 1)});
  for (Want w : kTableCells) {
    ++w.row;
    if (w.type == 'd') {
      w.type = 's';
      w.value = w.value.substr(5, 2) + "/" + w.value.substr(8, 2) + "/" + w.value.substr(2, 2);
    }
    want.push_back(w);
  }
  expect_cells(RealProgram::SheetJS, read(RealProgram::SheetJS, "two.dbf", "850"), want);
}

// Appending to a table python3-dbf made keeps its records and adds the new
// ones; python3-dbf appends to the result in turn; replacing keeps the
// table's fields.
TEST_F(Interop, AppendingToAndReplacingATableOfPythonDbf) {
  NEED(RealProgram::Pydbf, RealProgram::Dbfread);
  std::string error;
  ASSERT_TRUE(interop::pydbf_make(dir_.file("t.dbf"),
                                  "NAME C(10); AMT N(8,3); OK L; DAY D; QTY N(5,0)", "cp850",
                                  {"Old\t1.5\tF\t1999-12-31\t1", "Older\t2\tT\t\t2"}, &error))
      << error;
  const std::string made = dir_.read("t.dbf");
  dir_.write("t.prn", kTableReport);
  paste_and_write("t.prn", "<F4>t.dbf<Enter>3a");
  const std::string appended = dir_.read("t.dbf");
  ASSERT_GT(appended.size(), 32u);
  EXPECT_EQ(appended.substr(32, 32 * 5), made.substr(32, 32 * 5)) << "the same fields";
  EXPECT_EQ(appended[4], 5) << "the record count";
  EXPECT_EQ(appended.back(), '\x1a') << "the end mark after the last record";
  std::vector<Want> want = {{0, 0, 's', "Old"},        {0, 1, 'n', "1.5"},  {0, 2, 'b', "FALSE"},
                            {0, 3, 'd', "1999-12-31"}, {0, 4, 'n', "1"},    {1, 0, 's', "Older"},
                            {1, 1, 'n', "2"},          {1, 2, 'b', "TRUE"}, {1, 4, 'n', "2"}};
  for (Want w : kTableCells) {
    w.row += 2;
    want.push_back(w);
  }
  expect_cells(RealProgram::Dbfread, read(RealProgram::Dbfread, "t.dbf"), want);

  ASSERT_TRUE(interop::pydbf_append(dir_.file("t.dbf"), {"Newest\t3\tT\t2026-01-02\t3"}, &error))
      << error;
  EXPECT_EQ(read(RealProgram::Pydbf, "t.dbf").size(), want.size() + 5);

  paste_and_write("t.prn", "<F4>t.dbf<Enter>3r");
  const std::string replaced = dir_.read("t.dbf");
  EXPECT_EQ(replaced.substr(32, 32 * 5), made.substr(32, 32 * 5)) << "the same fields";
  EXPECT_EQ(replaced[4], 3);
  EXPECT_EQ(replaced.back(), '\x1a');
  expect_cells(RealProgram::Dbfread, read(RealProgram::Dbfread, "t.dbf"), kTableCells);
}

}  // namespace
