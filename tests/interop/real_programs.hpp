#pragma once
// The spreadsheet programs users have, run by the tests on the files they
// write: gnumeric's ssconvert and LibreOffice's soffice, headless, each run
// under a time-out that kills it with everything it started. The test path
// installs both (tools/setup.sh --tests: gnumeric, libreoffice-calc-nogui).
//
// A file's format is its extension: csv, dif, slk (and the others the
// programs know: wks, wk1, dbf, xlsx). CSV going in or out is UTF-8 with
// commas and double quotes. What each program does that is not the file's
// fault is listed where a test meets it (tests/interop/*_test.cpp).
//
//   ssconvert   one process a file; many may run at once.
//   soffice     one process converts a batch of files to one format. Every
//               run gets a profile of its own (runs that share one lose
//               conversions) and is told from a failure by the output file
//               and its "Error" lines, since it exits 0 on every failure.

#include <string>
#include <vector>

#include "tests/interop/tables.hpp"

namespace interop {

// Whether the program is installed.
bool have_ssconvert();
bool have_soffice();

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
  std::string to;                   // "csv", "dif", "slk", ...
  std::string outdir;               // gets <base name>.<to>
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

// The whole file ("" when it cannot be read).
std::string read_file(const std::string& path);

}  // namespace interop
