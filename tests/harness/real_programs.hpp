#pragma once
// The real programs people read and write interchange files with, for the
// tests that show that the files Trawlex writes open in them with the same
// cells and that the files they write open in Trawlex: gnumeric's
// ssconvert, LibreOffice (soffice --headless), libwps-tools' wks2csv,
// python3-dbf and python3-dbfread (through Debian's /usr/bin/python3) and
// SheetJS (the npm package xlsx, which tools/setup.sh --tests puts in
// build-node/). tools/setup.sh --tests installs them all; a test whose
// program is missing is skipped with the reason real_program_missing gives.
//
// Every program runs with a time-out (a hung program fails the test), and
// LibreOffice with a profile of its own for each run, so runs may go on at
// once. Readers give typed cells through tests/interop/cells.py and
// tests/interop/sheetjs.js.

#include <string>
#include <vector>

enum class RealProgram { Gnumeric, LibreOffice, Wks2csv, Dbfread, Pydbf, SheetJS };

// One cell as a program read it: row and column from 0, type 'n' number,
// 's' text, 'b' logical (value TRUE or FALSE), 'd' date (value YYYY-MM-DD).
struct RealCell {
  int row = 0;
  int column = 0;
  char type = 's';
  std::string value;
};
using RealCells = std::vector<RealCell>;

// The program's name in messages ("ssconvert", "LibreOffice", ...).
const char* real_program_name(RealProgram program);

// Why `program` cannot run here, or "" when it can.
std::string real_program_missing(RealProgram program);

// The cells of the file `path` as `program` reads them. `option`: for
// LibreOffice its --infilter (e.g. "dBase:4"), for SheetJS the code page it
// is told. False, with the program's message in *error, when it failed or
// refused the file.
bool real_read_cells(RealProgram program, const std::string& path, RealCells* cells,
                     std::string* error, const std::string& option = "");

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

// Converts `path` with LibreOffice: `to` is its --convert-to value (e.g.
// "dbf:dBase:4"), `infilter` its --infilter or "". The result is written
// into `out_dir` under the input's base name. False with its message.
bool soffice_convert(const std::string& path, const std::string& to, const std::string& infilter,
                     const std::string& out_dir, std::string* error);
