#pragma once
// What the readers of the two text interchange formats, DIF and SYLK, share:
// the Report File read line by line with the offset of every line, and a
// value laid out in its column of a report line.
//
// Both formats keep one item or record per line, and both readers show each
// value of a row in a column of its own: a number right-justified, a text
// left-justified, each followed by one blank, in a field one less than the
// column's width.

#include <cstdint>
#include <string_view>

#include "report/report_file.hpp"

// The lines of the Report File from an offset on, each without its line
// end (a line feed, and a carriage return before it). A line longer than
// kLineMax bytes gives its first kLineMax bytes; the rest is skipped and
// counted into the offsets. A 0x1A at the very end of the file is no data,
// and neither is a UTF-8 byte order mark at its very start.
class TextLines {
 public:
  // Reads through `buffer` (kLineMax bytes at least), from the file
  // position, which is `offset`.
  TextLines(int file, uint64_t offset, char* buffer);
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;

  // The next line in *text (valid until the next call); false at the end of
  // the file (a failed read counts as the end).
  [[nodiscard]] bool next(std::string_view* text);
  // Where the line last read begins, and where the line after it begins.
  uint64_t line_start() const { return line_start_; }
  uint64_t offset() const { return offset_; }
  // The line last read was longer than kLineMax bytes and is cut.
  bool cut() const { return cut_; }

 private:
  int file_;
  uint64_t offset_;
  uint64_t line_start_;
  bool cut_ = false;
  char* buffer_;
  char spare_[kLineMax];  // the skipped rest of a long line
};

// Writes `text` at out[at] in a field of `width` characters (left-justified
// when `left`, else right-justified; a longer text is written whole), then
// one blank, never at or past out[space]. Answers the position after what
// was written.
int layout_field(char* out, int at, int space, std::string_view text, int width, bool left);

// Widens word `column` of the column map to `length` + 1 characters (the
// low 15 bits; the marker bit is kept). Columns at kLineMax and beyond have
// no word and are ignored.
void widen_column(uint16_t* column_map, int column, int length);
