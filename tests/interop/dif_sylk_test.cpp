// DIF and SYLK between Trawlex and the spreadsheet programs users have.
//
//   programs write, Trawlex reads: each source table goes to CSV, a program
//     converts it to DIF or SYLK, Trawlex opens that headless (All, Pst, Out
//     Csv and Out Dif) and the cells are compared with the table;
//   Trawlex writes, programs read: Trawlex fills its grid with the table
//     (In Csv, All, Pst), writes DIF and SYLK, a program converts each back
//     to CSV and the cells are compared with the table;
//   in both, numbers must arrive as numbers and texts as texts (the type of
//     each cell as Trawlex's CSV, LibreOffice's CSV with quoted texts or
//     gnumeric's own file holds it);
//   round trips: Trawlex reads the DIF and SYLK it wrote and writes them
//     again, byte for byte the same.
//
// Every difference that is a program's own way, not Trawlex's fault, is a
// Quirk below, named with its reason; Trawlex's own rules (blanks trimmed
// at the ends of a cell, a text marked by enclosing double quotes written
// without them) are applied to the expected cells by trawlex_cells.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/harness.hpp"
#include "tests/interop/real_programs.hpp"
#include "tests/interop/tables.hpp"

namespace {

using interop::Comparison;
using interop::Quirk;
using interop::Table;

enum class Program { Gnumeric, LibreOffice };

struct Case {
  Program program;
  const char* format;  // "dif" or "slk"
};

std::string program_name(Program p) { return p == Program::Gnumeric ? "gnumeric" : "LibreOffice"; }

// How a case is named in the test list (not as its bytes).
void PrintTo(const Case& c, std::ostream* os) { *os << program_name(c.program) << " " << c.format; }

std::string missing(Program p) {
  return interop::real_program_missing(p == Program::Gnumeric ? interop::RealProgram::Gnumeric
                                                              : interop::RealProgram::LibreOffice);
}

// The cells a table's date texts get from gnumeric's CSV import: serials.
std::vector<Quirk> gnumeric_reads_dates_as_serials() {
  const char* serials[] = {"34408", "36525", "36526", "35124"};
  std::vector<Quirk> q;
  for (int r = 0; r < 4; ++r) {
    for (const char* column : {"A", "B", "C"}) {
      q.push_back({column + std::to_string(r + 2), serials[r],
                   "gnumeric's CSV import turns a date text into its serial number"});
    }
  }
  return q;
}

// What each program does that is not Trawlex's fault, per table.
Comparison programs_write(Program p, const std::string& format, const std::string& table) {
  Comparison how;
  if (table == "texts") {
    const std::string program = p == Program::Gnumeric ? "gnumeric" : "LibreOffice";
    how.quirks = {{"F2", "7", program + "'s CSV import reads the digit text 007 as the number 7"},
                  {"F3", "123", "the same for 00123"}};
  }
  if (p == Program::Gnumeric) {
    if (table == "texts") {
      how.quirks.push_back({"F4", "37623", "gnumeric's CSV import reads 1-2-3 as a date"});
      how.quirks.push_back({"F6", "0.12", "gnumeric's CSV import reads 12% as the number 0.12"});
    }
    if (table == "dates") how.quirks = gnumeric_reads_dates_as_serials();
    if (table == "numbers" && format == "dif") {
      how.relative = 5e-6;  // gnumeric writes DIF numbers with 6 significant digits
    }
    if (table == "latin1" && format == "slk") {
      how.quirks = {{"A2", "Jos? Luis", "gnumeric writes every non-ASCII character of SYLK as ?"},
                    {"C2", "caf? au lait", "the same"},
                    {"A3", "M?ller", "the same"},
                    {"C3", "Stra?e", "the same"},
                    {"A4", "?rsted", "the same"},
                    {"C4", "?blegr?d", "the same"},
                    {"A5", "?and? gris", "the same"},
                    {"C5", "a?o", "the same"}};
    }
  } else if (table == "dates" && format == "slk") {
    for (int r = 0; r < 4; ++r) {
      const char* serials[] = {"34408", "36525", "36526", "35124"};
      how.quirks.push_back({"B" + std::to_string(r + 2), serials[r],
                            "LibreOffice's CSV import takes an ISO date text as a date, which "
                            "its SYLK holds as the serial number"});
    }
  }
  return how;
}

Comparison programs_read(Program p, const std::string& format, const std::string& table) {
  Comparison how;
  if (p == Program::Gnumeric && format == "dif") {
    const char* why = "gnumeric's DIF import takes a string that looks like a date as a date";
    if (table == "texts") {
      how.quirks = {{"F2", "7", "gnumeric's DIF import takes the string 007 as the number 7"},
                    {"F3", "123", "the same for 00123"},
                    {"F4", "2003/01/02", why},
                    {"F6", "0.12", "gnumeric's DIF import takes the string 12% as a number"}};
    }
    if (table == "dates") {
      how.quirks = {
          {"A2", "1994/03/15", why}, {"B2", "1994/03/15", why}, {"A3", "1999/12/31", why},
          {"B3", "1999/12/31", why}, {"A4", "2000/01/01", why}, {"B4", "2000/01/01", why},
          {"C4", "2000/01/01", why}, {"A5", "1996/02/29", why}, {"B5", "1996/02/29", why}};
    }
  }
  return how;
}

class DifSylk : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { INTEROP_NEED(missing(GetParam().program)); }

  // Runs Trawlex in the scratch directory with `args` and `keys`; no alert
  // may be shown.
  TrawlexResult trawlex(const std::vector<std::string>& args, const std::string& keys) {
    TrawlexRun run;
    run.cwd = dir_.path();
    run.args = args;
    run.keys = keys;
    run.timeout_ms = 60000;
    TrawlexResult r = run_trawlex(run);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.stderr_text.find("trawlex:"), std::string::npos) << r.stderr_text;
    return r;
  }

  // Opens `file` with `option`, picks the whole page, pastes it and writes
  // it with each of `outputs` (Out menu keys and file names).
  void convert(const std::string& option, const std::string& file, const std::string& outputs) {
    trawlex({option, file}, "<F8><F1><F3>" + outputs);
  }

  // The cells of a CSV (which texts are quoted in, when `texts` is
  // given), or of a DIF.
  Table csv_cells(const std::string& name, interop::TextCells* texts = nullptr) {
    std::string error;
    const Table t = interop::table_of_csv(read_file(dir_.file(name)), &error, texts);
    EXPECT_EQ(error, "") << name;
    return t;
  }
  Table dif_cells(const std::string& name) {
    std::string error;
    const Table t = interop::table_of_dif(read_file(dir_.file(name)), &error);
    EXPECT_EQ(error, "") << name;
    return t;
  }

  // Writes every source table as T.csv.
  void write_sources() {
    for (const interop::NamedTable& t : interop::source_tables()) {
      dir_.write(t.name + ".csv", interop::csv_of(t.cells));
    }
  }

  ScratchDir dir_;
};

// The program converts every table's CSV to the format; the files land in
// dir/<program>/T.<format>.
void program_writes(Program p, const std::string& format, ScratchDir& dir) {
  const std::string out = dir.file(program_name(p));
  std::filesystem::create_directory(out);
  if (p == Program::Gnumeric) {
    std::vector<interop::Conversion> conversions;
    for (const interop::NamedTable& t : interop::source_tables()) {
      conversions.push_back({dir.file(t.name + ".csv"), out + "/" + t.name + "." + format});
    }
    ASSERT_EQ(interop::ssconvert_all(conversions), "");
  } else {
    interop::SofficeRun run;
    for (const interop::NamedTable& t : interop::source_tables()) {
      run.inputs.push_back(dir.file(t.name + ".csv"));
    }
    run.to = format;
    run.outdir = out;
    ASSERT_EQ(interop::soffice_convert(run), "");
  }
}

TEST_P(DifSylk, FilesTheProgramWritesOpenWithTheirCells) {
  const Case& c = GetParam();
  write_sources();
  program_writes(c.program, c.format, dir_);
  const std::string option = std::string("-") + c.format;
  for (const interop::NamedTable& t : interop::source_tables()) {
    SCOPED_TRACE(program_name(c.program) + " " + c.format + " " + t.name);
    const std::string file = program_name(c.program) + "/" + t.name + "." + c.format;
    convert(option, file,
            "<F7>" + t.name + ".csv.out<Enter><Enter><F5>" + t.name + ".dif.out<Enter>");
    const Table expected = interop::trawlex_cells(t.cells);
    const Comparison how = programs_write(c.program, c.format, t.name);
    // Trawlex's CSV quotes every text and no number.
    interop::TextCells texts;
    const Table csv = csv_cells(t.name + ".csv.out", &texts);
    EXPECT_EQ(interop::compare_cells(expected, csv, how, &texts), "");
    EXPECT_EQ(interop::compare_cells(expected, dif_cells(t.name + ".dif.out"), how), "");
  }
}

TEST_P(DifSylk, FilesTrawlexWritesOpenWithTheirCells) {
  const Case& c = GetParam();
  write_sources();
  const std::string out_key = std::string(c.format) == "dif" ? "<F5>" : "<F9>";
  std::vector<interop::Conversion> back;
  interop::SofficeRun run;
  for (const interop::NamedTable& t : interop::source_tables()) {
    const std::string written = t.name + "." + c.format;
    convert("-csv", t.name + ".csv", out_key + written + "<Enter>");
    ASSERT_TRUE(dir_.exists(written)) << written;
    back.push_back({dir_.file(written), dir_.file(t.name + ".back.csv")});
    back.push_back({dir_.file(written), dir_.file(t.name + ".back.gnumeric")});
    run.inputs.push_back(dir_.file(written));
  }
  if (c.program == Program::Gnumeric) {
    ASSERT_EQ(interop::ssconvert_all(back), "");
  } else {
    run.to = "csv";
    run.outdir = dir_.file("lo");
    // LibreOffice reads SYLK in the character set of its locale: Latin-1
    // under C, which is what Trawlex writes (under a UTF-8 locale it would
    // take the Latin-1 letters for broken UTF-8).
    run.locale = "C";
    ASSERT_EQ(interop::soffice_convert(run), "");
  }
  for (const interop::NamedTable& t : interop::source_tables()) {
    SCOPED_TRACE(program_name(c.program) + " " + c.format + " " + t.name);
    // Numbers must come back as numbers and texts as texts: LibreOffice's
    // CSV quotes its texts, gnumeric's own file has each cell's type.
    interop::TextCells texts;
    Table cells;
    if (c.program == Program::Gnumeric) {
      cells = csv_cells(t.name + ".back.csv");
      std::string error;
      texts = interop::gnumeric_texts(dir_.file(t.name + ".back.gnumeric"), &error);
      EXPECT_EQ(error, "");
    } else {
      cells = csv_cells("lo/" + t.name + ".csv", &texts);
    }
    EXPECT_EQ(interop::compare_cells(interop::trawlex_cells(t.cells), cells,
                                     programs_read(c.program, c.format, t.name), &texts),
              "");
  }
}

const Case kCases[] = {{Program::Gnumeric, "dif"},
                       {Program::Gnumeric, "slk"},
                       {Program::LibreOffice, "dif"},
                       {Program::LibreOffice, "slk"}};

INSTANTIATE_TEST_SUITE_P(Programs, DifSylk, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return program_name(info.param.program) + "_" + info.param.format;
                         });

// Trawlex reads the DIF and SYLK files it wrote and writes them again: the
// same bytes (the DIF title is the file's name).
TEST(DifSylkRoundTrip, TrawlexReadsWhatItWroteAndWritesItAgain) {
  ScratchDir dir;
  for (const interop::NamedTable& t : interop::source_tables()) {
    SCOPED_TRACE(t.name);
    dir.write("a.csv", interop::csv_of(t.cells));
    TrawlexRun run;
    run.cwd = dir.path();
    run.timeout_ms = 60000;
    run.args = {"-csv", "a.csv"};
    run.keys = "<F8><F1><F3><F5>1.dif<Enter><F9>1.slk<Enter>";
    ASSERT_FALSE(run_trawlex(run).timed_out);
    for (const char* format : {"dif", "slk"}) {
      run.args = {std::string("-") + format, std::string("1.") + format};
      run.keys = std::string("<F8><F1><F3>") + (format == std::string("dif") ? "<F5>" : "<F9>") +
                 "2." + format + "<Enter>";
      const TrawlexResult r = run_trawlex(run);
      ASSERT_FALSE(r.timed_out);
      EXPECT_EQ(r.stderr_text.find("trawlex:"), std::string::npos) << r.stderr_text;
      std::string first = dir.read(std::string("1.") + format);
      std::string second = dir.read(std::string("2.") + format);
      ASSERT_FALSE(first.empty()) << format;
      if (format == std::string("dif")) first.replace(first.find("1.dif"), 5, "2.dif");
      EXPECT_EQ(first, second) << format;
      std::filesystem::remove(dir.file(std::string("1.") + format));
      std::filesystem::remove(dir.file(std::string("2.") + format));
    }
  }
}

}  // namespace
