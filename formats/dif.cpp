#include "formats/dif.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/error_trap.hpp"
#include "formats/text_records.hpp"
#include "report/page_scan.hpp"
#include "storage/buffered_file.hpp"
#include "support/format.hpp"
#include "ui/message_line.hpp"

namespace {

// DIF files are read, when they are not UTF-8, and written in Windows-1252.
constexpr CodePage kDifPage = CodePage::Cp1252;

// ---- items ----

enum class ItemKind : uint8_t { Bot, Eod, Number, String, Broken };

// One data item: where it begins and its value (a number's text, or a
// string's text with its quotes taken off and doubled quotes made single).
struct Item {
  ItemKind kind = ItemKind::Broken;
  uint64_t start = 0;
  std::string_view text;
  bool unclosed = false;  // a string whose closing quote is missing
  char value[kLineMax];
};

bool equals_word(std::string_view text, std::string_view word) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.size() != word.size()) return false;
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = (text[k] >= 'a' && text[k] <= 'z') ? static_cast<char>(text[k] - 32) : text[k];
    if (c != word[k]) return false;
  }
  return true;
}

// An integer with blanks around it and nothing else.
bool parse_int(std::string_view text, int* value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  long n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    if (n < 1000000000) n = n * 10 + (c - '0');
  }
  *value = static_cast<int>(std::min(n, 1000000000L) * (negative ? -1 : 1));
  return true;
}

// "number,value": the integer before the first comma and the text after it.
bool split_pair(std::string_view line, int* number, std::string_view* value) {
  const size_t comma = line.find(',');
  if (comma == std::string_view::npos || !parse_int(line.substr(0, comma), number)) return false;
  *value = line.substr(comma + 1);
  return true;
}

// A string line: the text between its quotes (double or single), or the
// whole line when it begins with none. A doubled quote inside stands for one.
void take_string(std::string_view line, Item* item) {
  size_t n = 0;
  if (!line.empty() && (line.front() == '"' || line.front() == '\'')) {
    const char quote = line.front();
    while (line.size() > 1 && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    line.remove_prefix(1);
    if (!line.empty() && line.back() == quote) {
      line.remove_suffix(1);
    } else {
      item->unclosed = true;
    }
    for (size_t k = 0; k < line.size(); ++k) {
      item->value[n++] = line[k];
      if (line[k] == quote && k + 1 < line.size() && line[k + 1] == quote) ++k;
    }
  } else {
    std::memcpy(item->value, line.data(), line.size());
    n = line.size();
  }
  item->text = std::string_view(item->value, n);
}

// Reads the next data item. Broken when a line is missing, the first line
// holds no integer and comma or nothing after the comma, or the type or
// the keyword of a -1 item is none of the known.
void read_item(TextLines& in, Item* item) {
  item->kind = ItemKind::Broken;
  item->unclosed = false;
  item->text = {};
  std::string_view line;
  if (!in.next(&line)) {
    item->start = in.offset();
    return;
  }
  item->start = in.line_start();
  int type = 0;
  std::string_view value;
  if (!split_pair(line, &type, &value) || value.empty()) return;
  if (type == 0) {
    std::memcpy(item->value, value.data(), value.size());
    item->text = std::string_view(item->value, value.size());
  }
  if (!in.next(&line)) return;
  switch (type) {
    case -1:
      if (equals_word(line, "BOT")) item->kind = ItemKind::Bot;
      if (equals_word(line, "EOD")) item->kind = ItemKind::Eod;
      return;
    case 0:
      item->kind = ItemKind::Number;  // the indicator line is not examined
      return;
    case 1:
      take_string(line, item);
      if (in.cut()) item->unclosed = false;  // its end lies beyond what is read
      item->kind = ItemKind::String;
      return;
    default:
      return;
  }
}

// ---- the header ----

struct Header {
  int vectors = -1;
  int tuples = -1;
  uint64_t data_start = 0;  // the first data item
};

// Reads the header from the start of the file. False when it is not one:
// no TABLE first, its number not 1, a line missing, DATA before VECTORS
// and TUPLES.
bool read_header(ReportFile& file, Header* header) {
  if (bf_seek(file.descriptor.handle, 0, 0) < 0) raise_error(kErrWorkFileIo);
  TextLines in(file.descriptor.handle, 0, file.second_buffer);
  std::string_view line;
  for (bool first = true;; first = false) {
    // keyword / vector,count / string; the keyword is kept over the next
    // two lines, which reuse the buffer.
    if (!in.next(&line)) return false;
    char keyword[16];
    const size_t keyword_length = std::min(line.size(), sizeof keyword);
    std::memcpy(keyword, line.data(), keyword_length);
    const std::string_view word(keyword, keyword_length);
    if (first && !(word.size() >= 5 && equals_word(word.substr(0, 5), "TABLE"))) return false;

    int vector = 0;
    int count = 0;
    std::string_view value;
    if (!in.next(&line) || !split_pair(line, &vector, &value)) return false;
    const bool counted = parse_int(value, &count);
    if (first && !(counted && count == 1)) return false;
    if (!in.next(&line)) return false;

    // A count that is no number checks nothing.
    const int declared = counted ? std::max(count, 0) : kLineMax;
    if (equals_word(word, "VECTORS")) header->vectors = declared;
    if (equals_word(word, "TUPLES")) header->tuples = declared;
    if (equals_word(word, "DATA")) {
      if (header->vectors < 0 || header->tuples < 0) return false;
      header->data_start = in.offset();
      return true;
    }
  }
}

// ---- reading ----

// What the scan found wrong, told once when it ends.
enum class Damage : uint8_t { None, Missing, LongTuple, Unclosed };

// The number of tuple `line` of page `page`, counted from 1 in the file.
long tuple_number(const ReportDescriptor& rd, int page, int line) {
  const int length = rd.page_length < 0 ? kDefaultPageLines : rd.page_length;
  return static_cast<long>(page) * length + line + 1;
}

}  // namespace

bool dif_page_scan(ReportFile& report, int page) {
  report_use_page(report, kDifPage);
  Header header;
  const bool valid = read_header(report, &header);
  if (!valid && report.descriptor.pages_known < 0) {
    message_alert_format("%p is not a valid DIF file", report.descriptor.shown_name);
  }

  PageScan s(report);
  s.first_line = valid ? header.data_start : 0;
  if (!scan_begin(s, page, true)) return s.exists;
  uint16_t* widths = report.column_map;
  Damage damage = Damage::None;
  long damaged_tuple = 0;
  if (!valid) {
    scan_end_of_file(s, s.offset);
  } else {
    TextLines in(s.rd.handle, s.offset, report.second_buffer);
    Item item;
    char codes[kLineMax];
    bool line_open = false;  // values before the first BOT form a line too
    int k = 0;
    // Damage is told where the scan reads a page for the first time.
    auto note = [&](Damage d) {
      if (damage == Damage::None && s.page >= s.rd.pages_known) {
        damage = d;
        damaged_tuple = tuple_number(s.rd, s.page, s.lines);
      }
    };
    while (!s.done) {
      read_item(in, &item);
      switch (item.kind) {
        case ItemKind::Broken:
          if (s.rd.last_page_lines < 0) note(Damage::Missing);
          [[fallthrough]];
        case ItemKind::Eod:
          if (line_open) scan_line(s, item.start, 0);
          scan_end_of_file(s, item.start);
          break;
        case ItemKind::Bot:
          if (line_open) {
            scan_line(s, item.start, 0);
            if (scan_page_full(s)) scan_page_end(s, item.start);
          }
          line_open = true;
          k = 0;
          break;
        case ItemKind::Number:
        case ItemKind::String: {
          line_open = true;
          if (k == header.vectors) note(Damage::LongTuple);
          if (item.unclosed) note(Damage::Unclosed);
          const int n = report_decode(report, item.text.data(), static_cast<int>(item.text.size()),
                                      codes, kLineMax, true)
                            .codes;
          widen_column(widths, k++, n);
          break;
        }
      }
    }
  }
  int width = 0;
  for (int j = 0; j < kLineMax && width < kLineMax; ++j) width += widths[j] & kWidthMask;
  s.width = std::min(width, kLineMax);
  const bool exists = scan_finish(s);

  const std::string& name = s.rd.shown_name;
  switch (damage) {
    case Damage::None:
      break;
    case Damage::Missing:
      message_alert_format("Part of DIF file %p is missing", name);
      break;
    case Damage::LongTuple:
      message_alert_format("More than %i values in tuple %l of %p", header.vectors, damaged_tuple,
                           name);
      break;
    case Damage::Unclosed:
      message_alert_format("No closing quote in tuple %l of %p", damaged_tuple, name);
      break;
  }
  return exists;
}

int dif_line_read(ReportFile& report, uint64_t start, uint64_t next, int last_col) {
  if (next <= start || last_col < 0) return 0;
  const int file = report.descriptor.handle;
  if (bf_seek(file, start, 0) < 0) raise_error(kErrWorkFileIo);
  TextLines in(file, start, report.second_buffer);
  char* out = report.line_buffer;
  const int space = std::min(last_col + 1, kLineMax);
  Item item;
  char codes[kLineMax];
  int written = 0;
  int k = 0;
  // A damaged item ends the line quietly: the scan has told about it.
  while (in.offset() < next && written < space && k < kLineMax) {
    read_item(in, &item);
    if (item.kind == ItemKind::Broken || item.kind == ItemKind::Eod) break;
    if (item.kind == ItemKind::Bot) continue;
    const int n = report_decode(report, item.text.data(), static_cast<int>(item.text.size()), codes,
                                kLineMax, true)
                      .codes;
    const int width = (report.column_map[k++] & kWidthMask) - 1;
    written = layout_field(out, written, space, std::string_view(codes, static_cast<size_t>(n)),
                           width, item.kind == ItemKind::String);
  }
  return written;
}

int dif_write(Grid& grid, const OutputRequest& request, OutputSink& sink) {
  char head[160];
  const int n = fmt_print(head, sizeof head,
                          "\"\r\n"
                          "VECTORS\r\n0,%i\r\n\"\"\r\n"
                          "TUPLES\r\n0,%i\r\n\"\"\r\n"
                          "DATA\r\n0,0\r\n\"\"\r\n",
                          request.columns(), request.rows());
  if (!sink.put("TABLE\r\n0,1\r\n\"") || !sink.put_8bit(kDifPage, request.shown_name) ||
      !sink.put(std::string_view(head, static_cast<size_t>(n)))) {
    return kWriteDiskFull;
  }

  const int result = writer_loop(
      grid, request, sink, CellClean::TrimBlanks,
      [&](int k, int, std::string_view text) {
        if (k == 0 && !sink.put("-1,0\r\nBOT\r\n")) return false;
        if (text.empty()) return sink.put("1,0\r\n\"\"\r\n");
        if (writer_is_number(text, sink.conversion())) {
          return sink.put("0,") && sink.put(text) && sink.put("\r\nV\r\n");
        }
        return sink.put("1,0\r\n\"") && sink.put_8bit(kDifPage, writer_text(text)) &&
               sink.put("\"\r\n");
      },
      [&] { return sink.flush(); });
  if (result != kWriteDone) return result;
  return sink.put("-1,0\r\nEOD\r\n") ? kWriteDone : kWriteDiskFull;
}
