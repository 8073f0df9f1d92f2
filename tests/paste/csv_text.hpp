#pragma once
// A reader of the common CSV rules for the tests that check what Trawlex
// writes: "," between fields, double quotes around a field, a doubled quote
// inside one stands for one, nothing else may hold a quote. It is written
// independently of Trawlex's own reader, so the tests do not check the
// program against itself.

#include <string>
#include <vector>

struct CsvCell {
  std::string text;
  bool quoted = false;
};
using CsvRows = std::vector<std::vector<CsvCell>>;

// Reads rows ended by `row_end`. False, with `error` naming the byte, when
// the text breaks the rules.
inline bool csv_parse_rows(const std::string& text, const std::string& row_end, CsvRows& rows,
                           std::string& error) {
  size_t i = 0;
  std::vector<CsvCell> row;
  while (i < text.size()) {
    CsvCell cell;
    if (text[i] == '"') {
      cell.quoted = true;
      ++i;
      for (;;) {
        if (i >= text.size()) {
          error = "unclosed quote";
          return false;
        }
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          cell.text += '"';
          i += 2;
        } else if (text[i] == '"') {
          ++i;
          break;
        } else {
          cell.text += text[i++];
        }
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        if (text[i] == '"') {
          error = "a quote inside an unquoted field at byte " + std::to_string(i);
          return false;
        }
        cell.text += text[i++];
      }
    }
    row.push_back(cell);
    if (i < text.size() && text[i] == ',') {
      ++i;
    } else if (text.compare(i, row_end.size(), row_end) == 0) {
      i += row_end.size();
      rows.push_back(row);
      row.clear();
    } else {
      error = "a field ends without a delimiter or a row end at byte " + std::to_string(i);
      return false;
    }
  }
  return true;
}

// A file written by Trawlex: rows ended by CR LF, nothing after the last.
inline bool csv_parse_file(const std::string& bytes, CsvRows& rows, std::string& error) {
  return csv_parse_rows(bytes, "\r\n", rows, error);
}

// A plain number as the writers put it: an optional "-", digits with at
// most one ".", and an exponent ("e" or "E", a sign, digits) after a digit.
inline bool plain_number(const std::string& s) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if ((c == 'e' || c == 'E') && digit) {
      size_t k = i + 1;
      if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
      if (k == s.size()) return false;
      for (; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
      }
      return true;
    } else {
      return false;
    }
  }
  return digit;
}
