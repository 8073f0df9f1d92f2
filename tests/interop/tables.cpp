/*
 * Holds the sample tables for the conversion tests and the means to write, read back and compare
 * them. A test takes a source table, turns it into CSV with csv_of or into the expected cells with
 * trawlex_cells, and parses a program's output with table_of_csv or table_of_dif. compare_cells
 * then sets expected against actual by position, as numbers where both sides are numbers and as
 * exact text otherwise. The TextCells filled along the way let it also check whether a value came
 * back as text or as a number.
 */
#include "tests/interop/tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace interop {

namespace {

// Gives a header C01 to C40 and 500 rows of 40 cells, the same on every call. A row's 40 cells are
// 5 more than a multiple of 7, so the kinds shift from row to row and no column holds just one
// kind. In row 1, column 0 has 40 % 7 = 5 and gets w1, column 2 has 42 % 7 = 0 and gets 102, and
// column 3 gets -1.03.
Table wide_table() {
  Table t(1);
  for (int c = 0; c < 40; ++c) t[0].push_back((c < 9 ? "C0" : "C") + std::to_string(c + 1));
  for (int r = 1; r <= 500; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < 40; ++c) {
      switch ((r * 40 + c) % 7) {
        case 0:
          row.push_back(std::to_string(r * 100 + c));
          break;
        case 1:
          row.push_back("-" + std::to_string(r) + "." + (c < 10 ? "0" : "") + std::to_string(c));
          break;
        case 2:
          row.push_back("t" + std::to_string(r) + "_" + std::to_string(c));
          break;
        case 3:
          row.push_back("");
          break;
        case 4:
          row.push_back(std::to_string(c) + ".5");
          break;
        case 5:
          row.push_back("w" + std::to_string(r));
          break;
        default:
          row.push_back(std::to_string(c));
          break;
      }
    }
    t.push_back(row);
  }
  return t;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [+-]digits[.digits][e[+-]digits], or [+-].digits..., blanks around.
bool is_number(std::string text, double* value) {
  // For a text of blanks only, the search finds nothing and this erases everything; the next line
  // then adds 1 to npos, which wraps to 0, and erases nothing more.
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  size_t k = 0;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
  // Counts digits on both sides of the point together, so "5." and ".5" are numbers while "." and
  // "-" are not.
  size_t digits = 0;
  while (k < text.size() && is_digit(text[k])) ++k, ++digits;
  if (k < text.size() && text[k] == '.') {
    ++k;
    while (k < text.size() && is_digit(text[k])) ++k, ++digits;
  }
  if (digits == 0) return false;
  if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
    ++k;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    size_t exponent = 0;
    while (k < text.size() && is_digit(text[k])) ++k, ++exponent;
    if (exponent == 0) return false;
  }
  // Anything left over makes it a text: "12%" and "1-2-3" start like numbers but stop early. This
  // check comes before strtod because strtod would accept such a beginning, and also hexadecimal,
  // inf and nan.
  if (k != text.size()) return false;
  *value = std::strtod(text.c_str(), nullptr);
  return true;
}

// Writes one to three bytes, enough up to U+FFFF and so for all that from_cp1252 passes in. U+00E9
// becomes C3 A9 and U+20AC becomes E2 82 AC.
void append_utf8(char32_t ch, std::string* out) {
  if (ch < 0x80) {
    *out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    *out += static_cast<char>(0xC0 | (ch >> 6));
    *out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (ch >> 12));
    *out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// Windows-1252 to UTF-8 (its bytes 0x80-0x9F; the others are Latin-1's).
std::string from_cp1252(const std::string& bytes) {
  // Indexed by the byte minus 0x80. The five bytes without a character of their own (81, 8D, 8F,
  // 90, 9D) keep their value as control characters, so no byte is lost.
  static const char32_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would miss the
    // range test and turn into wrong code points.
    const auto b = static_cast<unsigned char>(c);
    append_utf8(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b, &out);
  }
  return out;
}

}  // namespace

// Built on the first call and kept, so references into it stay valid for later callers. In each
// table the first row is the header. In "dates" a row writes one day four ways, the last as a
// serial day number: 36525 and 36526 are the neighbours 1999-12-31 and 2000-01-01.
const std::vector<NamedTable>& source_tables() {
  static const std::vector<NamedTable> tables = {
      {"numbers",
       {{"INT", "NEG", "DEC", "BIG", "TINY", "SCI"},
        {"1", "-1", "0.5", "123456789", "0.001", "1.5E+10"},
        {"42", "-42", "-12.75", "9876543210", "0.000123", "-2.5E-3"},
        {"0", "-0.5", "3.14159", "1234567890123", "0.1", "6.02e23"},
        {"7", "-1000", "1000.01", "2147483648", "0.3", "1e-7"},
        {"65535", "-65536", "99.999", "4294967296", "0.25", "1.0E+100"}}},
      {"texts",
       {{"QUOTE", "COMMA", "SEMI", "BLANKS", "EMPTY", "DIGITS"},
        {"say \"hi\"", "a,b", "a;b", "  lead", "", "007"},
        {"\"quoted\"", "x, y, z", ";;", "trail  ", "x", "00123"},
        {"it's", ",", ";", "  both  ", "", "1-2-3"},
        {"", "", "", "", "", ""},
        {"end", "last,", "last;", " ", "y", "12%"}}},
      {"dates",
       {{"MDY", "ISO", "DMY", "SERIAL"},
        {"03/15/94", "1994-03-15", "15.03.1994", "34408"},
        {"12/31/99", "1999-12-31", "31.12.1999", "36525"},
        {"01/01/00", "2000-01-01", "01.01.2000", "36526"},
        {"02/29/96", "1996-02-29", "29.02.1996", "35124"}}},
      {"wide", wide_table()},
      {"latin1",
       {{"NAME", "AMOUNT", "NOTE"},
        {"Jos\u00e9 Luis", "12.5", "caf\u00e9 au lait"},
        {"M\u00fcller", "-3", "Stra\u00dfe"},
        {"\u00d8rsted", "1000", "\u00c6blegr\u00f8d"},
        {"\u00d1and\u00fa gris", "7", "a\u00f1o"}}},
  };
  return tables;
}

// An unknown name gives an empty table instead of an error. It is static so that the returned
// reference outlives the call.
const Table& source_table(const std::string& name) {
  for (const NamedTable& t : source_tables()) {
    if (t.name == name) return t.cells;
  }
  static const Table none;
  return none;
}

// Trims blanks first and then takes off one enclosing pair of quotes, so blanks inside the quotes
// survive. A cell "quoted" loses its quotes, while say "hi" keeps them because it does not start
// with one. The size test leaves a lone quote as it is.
Table trawlex_cells(const Table& table) {
  Table out = table;
  for (auto& row : out) {
    for (std::string& cell : row) {
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
        cell = cell.substr(1, cell.size() - 2);
      }
    }
  }
  return out;
}

// Quotes a cell only if it holds a comma, a quote or a line end, and doubles the quotes inside:
// say "hi" is written as "say ""hi""". Outer blanks do not cause quoting and are written as they
// are.
std::string csv_of(const Table& table) {
  std::string out;
  for (const auto& row : table) {
    for (size_t k = 0; k < row.size(); ++k) {
      if (k > 0) out += ',';
      const std::string& cell = row[k];
      if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        out += cell;
        continue;
      }
      out += '"';
      for (const char c : cell) {
        out += c;
        if (c == '"') out += '"';
      }
      out += '"';
    }
    out += '\n';
  }
  return out;
}

// Parses one cell per turn of the loop and closes the row at a line end or at the end of the data.
// On an error the rows finished so far are returned and the one in progress is dropped. `texts`
// may be null; otherwise it gains one entry for each finished row and is not cleared first.
Table table_of_csv(const std::string& bytes, std::string* error, TextCells* texts) {
  Table rows;
  std::vector<std::string> row;
  std::vector<bool> row_texts;
  size_t end = bytes.size();
  // A last byte 0x1A is the old DOS end-of-file mark, not data.
  if (end > 0 && bytes[end - 1] == '\x1a') --end;
  size_t i = 0;
  while (i < end) {
    std::string cell;
    // Whether a cell was quoted is known only here, before the quotes are removed; an unquoted 7
    // and a quoted "7" give the same cell text.
    row_texts.push_back(bytes[i] == '"');
    if (bytes[i] == '"') {
      for (++i;; ++i) {
        if (i >= end) {
          *error = "an unclosed quote";
          return rows;
        }
        if (bytes[i] == '"') {
          // Two quotes in a row stand for one and the cell goes on; a single one ends it. Commas
          // and line ends met before that are part of the cell.
          if (i + 1 < end && bytes[i + 1] == '"') {
            cell += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        cell += bytes[i];
      }
    } else {
      while (i < end && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n') {
        cell += bytes[i++];
      }
    }
    row.push_back(cell);
    if (i < end && bytes[i] == ',') {
      ++i;
      continue;
    }
    if (i < end && bytes[i] == '\r') ++i;
    // Reached after a closing quote followed by other text, or after a carriage return without its
    // newline.
    if (i < end && bytes[i] != '\n') {
      *error = "a field ends without a comma or a row end at byte " + std::to_string(i);
      return rows;
    }
    // Steps over the newline, or past the end when the last row has none, which also ends the
    // loop.
    ++i;
    rows.push_back(row);
    row.clear();
    if (texts != nullptr) texts->push_back(row_texts);
    row_texts.clear();
  }
  return rows;
}

// Splits the bytes into lines, skips the header up to DATA and reads pairs of lines from there.
// BOT opens a row, and only EOD ends the table without an error. Values that come before the first
// BOT are refused.
Table table_of_dif(const std::string& bytes, std::string* error) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  Table rows;
  size_t k = 0;
  while (k < lines.size() && lines[k] != "DATA") ++k;
  // Skips DATA and the two lines that complete its header entry. If DATA was never found, k is
  // already past the end, the loop does not run and the missing EOD is reported.
  for (k += 3; k + 1 < lines.size(); k += 2) {
    const std::string& item = lines[k];
    const std::string& value = lines[k + 1];
    if (item == "-1,0" && value == "BOT") {
      rows.emplace_back();
    } else if (item == "-1,0" && value == "EOD") {
      return rows;
    } else if (item.rfind("0,", 0) == 0 && !rows.empty()) {
      // A number stands in the pair's first line after the type, so "0,12.5" gives 12.5; the
      // second line is not looked at.
      rows.back().push_back(item.substr(2));
    } else if (item == "1,0" && value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
               !rows.empty()) {
      // Texts are decoded from Windows-1252 so that they can be compared with the UTF-8 source
      // tables.
      rows.back().push_back(from_cp1252(value.substr(1, value.size() - 2)));
    } else {
      *error = "line " + std::to_string(k + 1) + " is no DIF item: " + item;
      return rows;
    }
  }
  *error = "no EOD";
  return rows;
}

std::string cell_name(size_t row, size_t column) {
  std::string letters;
  // Letters count from 1 with no zero digit, hence the c - 1 in both places. Column 27 starts with
  // c = 28: 27 % 26 = 1 gives B, then c = 1 gives A, so the name is AB.
  for (size_t c = column + 1; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(row + 1);
}

// Walks the larger extent of both tables, and a cell that one side lacks counts as empty, so
// dropped trailing empty cells are no difference. A quirk replaces the expected value at its cell.
// The result has one line per difference and is empty when there are none.
std::string compare_cells(const Table& expected, const Table& actual, const Comparison& how,
                          const TextCells* texts) {
  std::map<std::string, std::string> quirks;
  for (const Quirk& q : how.quirks) quirks[q.cell] = q.becomes;
  std::string differences;
  const size_t rows = std::max(expected.size(), actual.size());
  for (size_t r = 0; r < rows; ++r) {
    const size_t columns = std::max(r < expected.size() ? expected[r].size() : 0,
                                    r < actual.size() ? actual[r].size() : 0);
    for (size_t c = 0; c < columns; ++c) {
      const std::string name = cell_name(r, c);
      std::string e = r < expected.size() && c < expected[r].size() ? expected[r][c] : "";
      const std::string a = r < actual.size() && c < actual[r].size() ? actual[r][c] : "";
      const auto q = quirks.find(name);
      if (q != quirks.end()) e = q->second;
      double ev = 0;
      double av = 0;
      // Numbers are compared by value, so 1.5E+10 matches 15000000000. The allowed gap scales with
      // the larger magnitude: with `relative` at 0.001, 1000 matches 1001 but 1 does not match 2.
      const bool numbers = is_number(e, &ev) && is_number(a, &av);
      const bool same = numbers
                            ? ev == av || std::fabs(ev - av) <=
                                              how.relative * std::max(std::fabs(ev), std::fabs(av))
                            : e == a;
      if (!same) {
        differences += name + ": expected \"" + e + "\", got \"" + a + "\"\n";
      } else if (texts != nullptr && q == quirks.end() && !e.empty()) {
        const bool text = r < texts->size() && c < (*texts)[r].size() && (*texts)[r][c];
        // A leading zero before another digit marks a code that must stay text: 007 is wanted as
        // text although it equals 7 above, while 0 and 0.5 are wanted as numbers.
        const bool digit_text = e.size() > 1 && e[0] == '0' && is_digit(e[1]);
        const bool wanted = !is_number(e, &ev) || digit_text;
        if (text != wanted) {
          differences +=
              name + ": \"" + e + "\" came back as a " + (text ? "text" : "number") + "\n";
        }
      }
    }
  }
  return differences;
}

}  // namespace interop
