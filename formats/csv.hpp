#pragma once
// Delimited (CSV) files: one record per line, fields separated by one
// delimiter character, each field optionally enclosed in double (34) or
// single (39) quotes.
//
// Reading: every record becomes one report line with its fields laid out in
// columns. Column j is as wide as the longest field j of the page plus one
// blank (word j of the ColumnMap, low 15 bits); quoted fields are shown
// left-justified, unquoted ones right-justified.
//
// Writing: numbers (cells whose text is exactly its plain number in US
// notation and holds no delimiter) go out as they are; every other cell is
// enclosed in double quotes (a cell already enclosed, as Txt leaves it,
// keeps just that pair), with embedded double quotes doubled, which is how
// spreadsheets read them back; "\r\n" after each row. The file ends with the last
// row's "\r\n" (no 0x1A: Linux tools would read it as one more row).
// Text is written in UTF-8 (ASCII byte for byte).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/output_writer.hpp"
#include "report/report_file.hpp"

inline constexpr int kCsvMaxFields = 2000;
inline constexpr int kCsvLineMax = 2000;

// One field of a line: the text between its quotes as it stands in the
// line. Inside a quoted field a doubled quote character stands for one;
// each() and length() give the field's text with the pairs made single.
struct CsvField {
  std::string_view text;
  bool quoted = false;
  char quote = 0;

  template <class Put>
  void each(Put&& put) const {
    for (size_t k = 0; k < text.size(); ++k) {
      put(text[k]);
      if (quoted && text[k] == quote && k + 1 < text.size() && text[k + 1] == quote) ++k;
    }
  }
  int length() const {
    int n = 0;
    each([&n](char) { ++n; });
    return n;
  }
};

// Splits one line into its fields and calls field(index, CsvField) for each,
// index from 0. `line` holds the record's bytes up to and including its line
// feed; a missing line feed (the last line of a file) is taken as present. A
// carriage return before the line end is not part of the last field.
// A quote opens a field only as the line's first character or right after a
// delimiter, and only the same character closes it, when followed by the
// delimiter or the line end. Inside, the quote character doubled is one quote
// of text, as other programs (and Trawlex's writer) write it: "a""b" gives
// a"b and "x"",y" is the one field x",y; a single one not followed by the
// delimiter or the line end is text too.
// Returns the number of fields.
template <class FieldFn>
int csv_split_fields(std::string_view line, char delimiter, FieldFn&& field);

// Lays one line out in columns: field j is written as its text in a field of
// (width_word[j] & 0x7FFF) - 1 characters, left-justified when quoted,
// right-justified otherwise, followed by one blank; a longer text is written
// whole. Output stops at `out_size` characters, after `width_count` fields,
// or at the line's end. Returns the number of characters written.
int csv_layout_line(std::string_view line, char delimiter, const uint16_t* width_word,
                    int width_count, char* out, int out_size);

// Widens the column widths of a page by one line: word j becomes
// max(its low 15 bits, length of field j + 1), bit 15 kept; at most
// kCsvMaxFields fields count.
void csv_count_widths(std::string_view line, char delimiter, uint16_t* width_word);

// The reader pair of the Delimited format (report/report_file.hpp), with
// the descriptor's delimiter. The scanner widens the column
// widths of column_map by every line of every page it passes (they are
// cleared when a scan starts); the page width is their sum, at most 2000. A
// Ctrl-Z that is the file's last byte is no data.
bool csv_page_scan(ReportFile& file, int page);
int csv_line_read(ReportFile& file, uint64_t start, uint64_t next, int last_col);

// The Delimited writer (for write_output).
int csv_write(Grid& grid, const OutputRequest& request, OutputSink& sink);

// ---- implementation of the template ----
template <class FieldFn>
int csv_split_fields(std::string_view line, char delimiter, FieldFn&& field) {
  // Where the line's text ends: before its line feed and a carriage return
  // in front of it.
  size_t end = line.size();
  if (end > 0 && line[end - 1] == '\n') --end;
  if (end > 0 && line[end - 1] == '\r') --end;

  int index = 0;
  size_t i = 0;
  for (;;) {
    // A field starts at i.
    CsvField f;
    size_t start = i;
    char quote = 0;
    if (i < end && (line[i] == '"' || line[i] == '\'')) {
      quote = line[i];
      f.quoted = true;
      f.quote = quote;
      start = ++i;
    }
    size_t stop = end;  // where the field's text ends
    size_t next = end;  // where the walk goes on: a delimiter, or the end
    for (; i < end; ++i) {
      const char c = line[i];
      if (quote != 0 && c == quote) {
        // A doubled quote is one quote of text.
        if (i + 1 < end && line[i + 1] == quote) {
          ++i;
          continue;
        }
        // The closing quote only before a delimiter or the line end; else
        // it is text and the walk stays inside the quotes.
        if (i + 1 >= end || line[i + 1] == delimiter || line[i + 1] == '\r') {
          stop = i;
          next = (i + 1 < end && line[i + 1] == delimiter) ? i + 1 : end;
          break;
        }
      } else if (quote == 0 && c == delimiter) {
        stop = i;
        next = i;
        break;
      }
    }
    f.text = line.substr(start, stop - start);
    field(index++, f);
    if (next < end && line[next] == delimiter) {
      i = next + 1;
      continue;
    }
    return index;
  }
}
