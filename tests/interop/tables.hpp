#pragma once
// The tables the interchange tests send through Trawlex and the real
// programs, the files they are carried in, and the comparison of what comes
// back with what went in, cell by cell.
//
// A Table is rows of cell texts in UTF-8. Numbers compare by value (with a
// tolerance), every other text exactly; a missing cell is an empty one. A
// difference that is a known way of one of the programs is a Quirk: the
// test names the cell, what the program makes of it and why, and the
// comparison expects exactly that.

#include <string>
#include <vector>

namespace interop {

using Table = std::vector<std::vector<std::string>>;

struct NamedTable {
  std::string name;
  Table cells;
};

// The source tables, each with a title row: numbers (integers, negatives,
// decimals, large and small, exponents), texts (quotes, commas, semicolons,
// blanks at the ends, empty cells, digit texts), dates (as texts of three
// layouts and as serial numbers), wide (40 columns by 500 rows, kinds mixed
// in a column) and latin1 (accented letters of Latin-1).
const std::vector<NamedTable>& source_tables();
const Table& source_table(const std::string& name);

// What Trawlex's cells hold of a table: blanks trimmed at both ends (the
// cell rule of Pst), and a text in a pair of double quotes, which the cell
// rule takes as marked as text, written without the pair.
Table trawlex_cells(const Table& table);

// CSV by the common rules: commas, double quotes around a text that needs
// them, doubled inside; LF after each row.
std::string csv_of(const Table& table);
// Which cells a program or a file holds as texts (true) rather than numbers,
// by row and column; a cell beyond a row's end is no text.
using TextCells = std::vector<std::vector<bool>>;

// Reads CSV by the same rules, rows ended by LF or CR LF; a 0x1A at the
// very end is no row. `error` names the first byte that breaks the rules.
// A field in double quotes is a text in *texts (when given): for CSV written
// with every text quoted.
Table table_of_csv(const std::string& bytes, std::string* error, TextCells* texts = nullptr);

// The cells of a DIF file whose strings are in Windows-1252 (as Trawlex
// writes it), as UTF-8.
Table table_of_dif(const std::string& bytes, std::string* error);

struct Quirk {
  std::string cell;  // "F2"
  std::string becomes;
  std::string why;
};

struct Comparison {
  double relative = 1e-12;  // for numbers
  std::vector<Quirk> quirks;
};

// "" when `actual` holds `expected`'s cells, with the quirks applied; else a
// line for every difference, naming the cell. With `texts` (what the
// program holds as texts) a cell that is a number in `expected` must be a
// number there and every other one a text; a digit text with a leading
// zero (007) is a text. Empty cells and cells with a quirk are compared by
// their value alone.
std::string compare_cells(const Table& expected, const Table& actual, const Comparison& how,
                          const TextCells* texts = nullptr);

// The name of the cell at (row, column), both from 0: "A1", "AN501".
std::string cell_name(size_t row, size_t column);

}  // namespace interop
