#pragma once
// The real programs users read and write interchange files with, run by the
// tests on the files Trawlex writes and to make files Trawlex reads:
// gnumeric's ssconvert and LibreOffice's soffice (headless), libwps-tools'
// wks2csv, python3-dbf and python3-dbfread (through Debian's
// /usr/bin/python3) and SheetJS (the npm package xlsx, which tools/setup.sh
// --tests puts into build-node/). tools/setup.sh --tests installs them all;
// a test whose program is missing is skipped with the reason
// real_program_missing gives, or fails with it when the environment says
// the programs are required (TRAWLEX_REAL_PROGRAMS=required, as
// tools/test.sh and so CI set it: there a missing program is a fault of the
// set-up, not a reason to pass). Every run has a time-out that kills it with
// everything it started (a hung program fails the test).
//
// A file's format is its extension: csv, dif, slk, wks, wk1, dbf, xlsx.
// CSV going in or out is UTF-8 with commas and double quotes. What each
// program does that is not the file's fault is listed where a test meets it
// (tests/interop/*_test.cpp).
//
//   ssconvert   one process a file; many may run at once.
//   soffice     one process converts a batch of files to one format. Every
//               run gets a profile of its own (runs that share one lose
//               conversions) and is told from a failure by the output file,
//               since it exits 0 on every failure.
//
// Typed cells (real_read_cells) come from tests/interop/cells.py, which
// reads gnumeric's own file, LibreOffice's flat ODS, wks2csv's CSV and the
// dBASE readers, and from tests/interop/sheetjs.js.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interop/tables.hpp"

namespace interop {

enum class RealProgram { Gnumeric, LibreOffice, Wks2csv, Dbfread, Pydbf, SheetJS };

// The program's name in messages ("ssconvert", "LibreOffice", ...).
const char* real_program_name(RealProgram program);

// Why `program` cannot run here ("... is not installed"), or "" when it can.
std::string real_program_missing(RealProgram program);

// True when TRAWLEX_REAL_PROGRAMS=required: a missing program fails its test.
bool real_programs_required();

// Skips the running test (or fails it, when the programs are required) with
// `why`, the reason real_program_missing gave; nothing when `why` is empty.
#define INTEROP_NEED(why)                                            \
  do {                                                               \
    const std::string interop_why_ = (why);                          \
    if (!interop_why_.empty()) {                                     \
      if (interop::real_programs_required()) FAIL() << interop_why_; \
      GTEST_SKIP() << interop_why_;                                  \
    }                                                                \
  } while (0)

struct Conversion {
  std::string in;
  std::string out;
};

// Converts every file with ssconvert, all at once; answers "" when every
// output file was written, else what went wrong. An output named .gnumeric
// is gnumeric's own file (gzip'd XML), which keeps each cell's type.
std::string ssconvert_all(const std::vector<Conversion>& conversions);

// The cells a .gnumeric file holds as texts; `error` says when it cannot
// be read.
TextCells gnumeric_texts(const std::string& path, std::string* error);

struct SofficeRun {
  std::vector<std::string> inputs;  // distinct base names
  // The output's extension ("csv", "dif", "slk", "xlsx", "fods") for
  // LibreOffice's usual filter of it, or a whole --convert-to value
  // ("dbf:dBase:4") whose part before the colon is the extension.
  std::string to;
  std::string outdir;  // gets <base name>.<extension>
  // LC_ALL for the run: LibreOffice reads and writes SYLK in its locale's
  // character set (C: Latin-1, C.UTF-8: UTF-8).
  std::string locale = "C.UTF-8";
};

// Converts the inputs with one soffice run; answers "" when every output
// file was written, else what went wrong. CSV is imported as UTF-8 with
// commas and double quotes, and exported so with every text cell quoted
// (so a number and a text are told apart); DIF is exported in
// Windows-1252 (what a user's LibreOffice writes from a spreadsheet of its
// own).
std::string soffice_convert(const SofficeRun& run);

// One cell as a program read it: row and column from 0, type 'n' number,
// 's' text, 'b' logical (value TRUE or FALSE), 'd' date (value YYYY-MM-DD).
struct RealCell {
  int row = 0;
  int column = 0;
  char type = 's';
  std::string value;
};
using RealCells = std::vector<RealCell>;

// The cells of the file `path` as `program` reads them (every program but
// python3-dbf's writer side). `codepage`: for SheetJS the code page it is
// told ("850"). False, with the program's message in *error, when it failed
// or refused the file.
bool real_read_cells(RealProgram program, const std::string& path, RealCells* cells,
                     std::string* error, const std::string& codepage = "");

// The cell at (row, column), or null.
const RealCell* real_cell_at(const RealCells& cells, int row, int column);

// A dBASE III table made with python3-dbf: `spec` its fields as python3-dbf
// takes them ("NAME C(20); AMT N(10,2); OK L; DAY D"), `codepage` its code
// page ("cp850"), `rows` one record each, fields separated by tabs (numbers
// as written, logicals T F Y N ?, dates YYYY-MM-DD, empty for none).
// pydbf_append adds records to an existing table the same way.
bool pydbf_make(const std::string& path, const std::string& spec, const std::string& codepage,
                const std::vector<std::string>& rows, std::string* error);
bool pydbf_append(const std::string& path, const std::vector<std::string>& rows,
                  std::string* error);

// A WK1 file written by SheetJS: one row a line, cells separated by tabs; a
// cell that reads as a number becomes a number.
bool sheetjs_write_wk1(const std::string& path, const std::vector<std::string>& rows,
                       std::string* error);

}  // namespace interop
