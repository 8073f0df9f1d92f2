#include "formats/sylk.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/error_trap.hpp"
#include "core/version.hpp"
#include "formats/sylk_index.hpp"
#include "formats/text_records.hpp"
#include "screen/screen.hpp"
#include "storage/buffered_file.hpp"
#include "support/format.hpp"
#include "ui/message_line.hpp"

namespace {

// SYLK files are read, when they are not UTF-8, in Windows-1252 and written
// in Latin-1.
constexpr CodePage kSylkReadPage = CodePage::Cp1252;
constexpr CodePage kSylkWritePage = CodePage::Latin1;

constexpr int kFirstWidth = 9;  // every column is at least this wide

// ---- records and fields ----

// Where the field that begins at `from` ends: at the first ";" that is not
// doubled, or the end of the text.
size_t field_end(std::string_view text, size_t from) {
  size_t k = from;
  while (k < text.size()) {
    if (text[k] == ';') {
      if (k + 1 < text.size() && text[k + 1] == ';') {
        k += 2;
        continue;
      }
      break;
    }
    ++k;
  }
  return k;
}

// Calls fn(letter, value, value_position) for each field of a record after
// its type; value_position is where the value begins in `record`.
template <class Fn>
void each_field(std::string_view record, Fn&& fn) {
  size_t k = field_end(record, 0);
  while (k < record.size()) {
    const size_t start = k + 1;
    const size_t end = field_end(record, start);
    if (end > start) fn(record[start], record.substr(start + 1, end - start - 1), start + 1);
    k = end;
  }
}

// A number with nothing else in the text; a large one is taken as large.
bool parse_number(std::string_view text, long* value) {
  if (text.empty()) return false;
  long n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    if (n < 1000000000L) n = n * 10 + (c - '0');
  }
  *value = n;
  return true;
}

// Leading digits of `text` (advancing it); -1 when there are none.
long take_number(std::string_view* text) {
  size_t k = 0;
  long n = 0;
  while (k < text->size() && (*text)[k] >= '0' && (*text)[k] <= '9') {
    if (n < 1000000000L) n = n * 10 + ((*text)[k] - '0');
    ++k;
  }
  if (k == 0) return -1;
  text->remove_prefix(k);
  return n;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A ;K value as the text it stands for, into `out`: a string without its
// quotes and with ";;" as ";", a number without trailing control bytes.
struct CellValue {
  std::string_view text;
  bool string = false;
  bool unclosed = false;  // a string without its closing quote
};

CellValue cell_value(std::string_view value, char* out) {
  CellValue v;
  size_t n = 0;
  if (!value.empty() && value.front() == '"') {
    v.string = true;
    value.remove_prefix(1);
    for (size_t k = 0; k < value.size(); ++k) {
      out[n++] = value[k];
      if (value[k] == ';' && k + 1 < value.size() && value[k + 1] == ';') ++k;
    }
    if (n > 0 && out[n - 1] == '"') {
      --n;
    } else {
      v.unclosed = true;
    }
  } else {
    while (!value.empty() &&
           (static_cast<unsigned char>(value.back()) < 0x20 || value.back() == 0x7F)) {
      value.remove_suffix(1);
    }
    std::memcpy(out, value.data(), value.size());
    n = value.size();
  }
  v.text = std::string_view(out, n);
  return v;
}

// ---- the first scan ----

// Page length in rows: 66 for the default, 0 for one page.
int rows_per_page(const ReportDescriptor& rd) {
  return rd.page_length < 0 ? kDefaultPageLines : rd.page_length;
}

enum class Damage : uint8_t { None, BadId, RowOrder, OutOfRange, Unclosed, NoRecords };

struct ScanState {
  explicit ScanState(ReportFile& report) : file(report) {}
  ReportFile& file;
  long column = 1;  // the current SYLK column and row, kept from record to record
  long row = 1;
  int last_row = -1;  // row - 1 of the last cell indexed
  long cells = 0;
  long left_out = 0;  // cells beyond kSylkMaxColumn or kSylkMaxRow
  bool id_seen = false;
  bool ended = false;
  Damage damage = Damage::None;
  long damage_line = 0;
  char text[kLineMax];

  void note(Damage d, long line) {
    if (damage != Damage::None) return;
    damage = d;
    damage_line = line;
  }
};

void f_record(ScanState& st, std::string_view record) {
  uint16_t* widths = st.file.column_map;
  each_field(record, [&](char letter, std::string_view value, size_t) {
    long n = 0;
    switch (letter) {
      case 'X':
        if (parse_number(value, &n)) st.column = n;
        break;
      case 'Y':
        if (parse_number(value, &n)) st.row = n;
        break;
      case 'D': {
        // A format letter, digits, an alignment letter, the width.
        if (!value.empty() && is_letter(value.front())) value.remove_prefix(1);
        if (take_number(&value) < 0) break;
        if (!value.empty() && is_letter(value.front())) value.remove_prefix(1);
        const long width = take_number(&value);
        if (width > 0) {
          for (int j = 0; j < kLineMax; ++j) widen_column(widths, j, static_cast<int>(width));
        }
        break;
      }
      case 'W': {
        // first last width, blank-separated, columns counted from 1.
        long numbers[3];
        for (long& x : numbers) {
          while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
          x = take_number(&value);
        }
        const long first = std::max(numbers[0], 1L);
        const long last = std::min<long>(numbers[1], kLineMax);
        if (numbers[0] >= 0 && numbers[1] >= numbers[0] && numbers[2] >= 0) {
          for (long j = first; j <= last; ++j) {
            widen_column(widths, static_cast<int>(j - 1), static_cast<int>(numbers[2]));
          }
        }
        break;
      }
      default:
        break;
    }
  });
}

void c_record(ScanState& st, std::string_view record, uint64_t line_start, long line_no, bool cut) {
  bool has_value = false;
  size_t value_at = 0;
  std::string_view value;
  each_field(record, [&](char letter, std::string_view v, size_t at) {
    long n = 0;
    if (letter == 'X' && parse_number(v, &n)) st.column = n;
    if (letter == 'Y' && parse_number(v, &n)) st.row = n;
    if (letter == 'K') {
      has_value = true;
      value = v;
      value_at = at;
    }
  });
  if (!has_value) return;
  if (st.column < 1 || st.column > kSylkMaxColumn || st.row < 1 || st.row > kSylkMaxRow) {
    ++st.left_out;
    st.note(Damage::OutOfRange, line_no);
    return;
  }
  const int row = static_cast<int>(st.row - 1);
  if (row < st.last_row) {
    st.note(Damage::RowOrder, line_no);
    st.ended = true;
    return;
  }
  const CellValue v = cell_value(value, st.text);
  if (v.unclosed && !cut) st.note(Damage::Unclosed, line_no);
  char codes[kLineMax];
  const int n =
      report_decode(st.file, v.text.data(), static_cast<int>(v.text.size()), codes, kLineMax, true)
          .codes;
  widen_column(st.file.column_map, static_cast<int>(st.column - 1), n);
  sylk_index_append({static_cast<uint16_t>(row), static_cast<uint16_t>(st.column - 1),
                     static_cast<uint64_t>(line_start) + value_at});
  st.last_row = row;
  ++st.cells;
}

// One record of the file.
void handle_record(ScanState& st, std::string_view record, uint64_t line_start, long line_no,
                   bool cut) {
  auto starts = [&](std::string_view type) { return record.substr(0, type.size()) == type; };
  if (starts("ID")) {
    if (line_no != 1 || !starts("ID;P")) {
      st.note(Damage::BadId, line_no);
      st.ended = true;
      return;
    }
    st.id_seen = true;
  } else if (starts("F")) {
    f_record(st, record);
  } else if (starts("B")) {
    // the sheet's size: read past
  } else if (starts("C")) {
    c_record(st, record, line_start, line_no, cut);
  } else if (starts("NN") || starts("NE") || starts("NV") || starts("W")) {
    // names, links and windows: ignored
  } else if (starts("E")) {
    st.ended = true;
  }
}

// Builds the LineIndex from the SYLK index: one key per row, the pages by
// the page length, the sentinel after the last page.
void reindex(ReportFile& report, ReportDescriptor& rd, uint32_t end) {
  message_show("Reindexing...");
  screen_flush();  // a long step that polls no input: show it now
  const int length = rows_per_page(rd);
  int page = 0;
  int base = 0;
  int previous_row = -1;
  int previous_page = -1;
  report_index_put(report, 0, 0, 0);
  SylkEntry entries[256];
  uint32_t at = 0;
  for (int n; (n = sylk_index_read(at, entries, 256)) > 0;) {
    for (int k = 0; k < n; ++k, at += kSylkEntrySize) {
      const int row = entries[k].row;
      // One page a step: a row far beyond the page's base lands on the
      // next page with a line number beyond the page length.
      if (length > 0 && row - base >= length) {
        ++page;
        base += length;
        report_index_put(report, page, 0, at);
      }
      if (row != previous_row || page != previous_page) {
        report_index_put(report, page, row - base, at);
      }
      previous_row = row;
      previous_page = page;
    }
  }
  report_index_put(report, page + 1, 0, end);
  rd.pages_known = page + 1;
  rd.last_page_lines = static_cast<int16_t>(previous_row < 0 ? 0 : previous_row - base + 1);
}

// The first scan: the whole file into the SYLK index, then the LineIndex.
// False when the file is to read as an empty page.
bool first_scan(ReportFile& report, ReportDescriptor& rd) {
  message_show_format("Scanning SYLK file %p ...", rd.shown_name);
  for (uint16_t& word : report.column_map) word = kFirstWidth;
  if (!sylk_index_reset()) {
    message_alert_format("Can't create SYLK index '%p'", sylk_index_name());
    return false;
  }
  if (bf_seek(rd.handle, 0, 0) < 0) raise_error(kErrWorkFileIo);
  TextLines in(rd.handle, 0, report.second_buffer);
  ScanState st(report);
  Progress progress = progress_start("%i%% read", report_file_size(report));
  std::string_view line;
  for (long line_no = 1; !st.ended && in.next(&line); ++line_no) {
    handle_record(st, line, in.line_start(), line_no, in.cut());
    progress_update(progress, in.offset());
  }
  progress_update(progress, progress.total);
  const uint32_t end = sylk_index_finish();
  if (!st.id_seen && st.cells == 0 && st.damage == Damage::None) st.note(Damage::NoRecords, 0);

  const bool readable =
      !(st.damage == Damage::BadId && st.damage_line == 1) && st.damage != Damage::NoRecords;
  if (readable) reindex(report, rd, end);
  switch (st.damage) {
    case Damage::None:
      break;
    case Damage::BadId:
      message_alert_format("Invalid SYLK file -- bad ID record");
      break;
    case Damage::RowOrder:
      message_alert_format("SYLK file format bad -- Row order");
      break;
    case Damage::OutOfRange:
      message_alert_format("%l cells beyond column ZZ or row 9999 not shown", st.left_out);
      break;
    case Damage::Unclosed:
      message_alert_format("No closing quote in line %l of %p", st.damage_line, rd.shown_name);
      break;
    case Damage::NoRecords:
      message_alert_format("%p is not a valid SYLK file", rd.shown_name);
      break;
  }
  return readable;
}

// ---- pages ----

// The file as one empty page, the end known.
void make_empty(ReportFile& report, ReportDescriptor& rd) {
  report_index_put(report, 0, 0, 0);
  report_index_put(report, 1, 0, 0);
  rd.pages_known = 1;
  rd.last_page_lines = 0;
}

// Where each column starts, for the columns that start below `space`;
// answers how many do.
int column_starts(const uint16_t* widths, int space, int* starts) {
  int count = 0;
  int at = 0;
  while (count < kLineMax && at < space) {
    starts[count] = at;
    at += widths[count++] & kWidthMask;
  }
  return count;
}

}  // namespace

bool sylk_page_scan(ReportFile& report, int page) {
  report_use_page(report, kSylkReadPage);
  ReportDescriptor rd = report.descriptor;
  PageInfo pi = report.page;
  if (rd.pages_known < 0 && !first_scan(report, rd)) make_empty(report, rd);

  const int known = rd.pages_known;
  const int reached = std::clamp(page, 0, known - 1);
  message_show_format("Scanning page %i...", reached + 1);
  uint64_t start = 0;
  uint64_t end = 0;
  (void)report_index_find(report, reached, 0, &start);
  (void)report_index_find(report, reached + 1, 0, &end);
  const int base = reached * rows_per_page(rd);

  int greatest_column = -1;
  int last_row = -1;
  Progress progress = progress_start("%i%% read", end > start ? end - start : 0);
  SylkEntry entries[256];
  for (uint64_t at = start; at < end;) {
    const int n =
        sylk_index_read(static_cast<uint32_t>(at), entries,
                        static_cast<int>(std::min<uint64_t>(256, (end - at) / kSylkEntrySize)));
    if (n <= 0) break;
    for (int k = 0; k < n; ++k) {
      greatest_column = std::max<int>(greatest_column, entries[k].column);
      last_row = std::max<int>(last_row, entries[k].row);
    }
    at += static_cast<uint64_t>(n) * kSylkEntrySize;
    progress_update(progress, at - start);
  }
  progress_update(progress, progress.total);

  const bool exists = page == reached;
  int width = 0;
  for (int j = 0; j <= greatest_column && width < kLineMax; ++j) {
    width += report.column_map[j] & kWidthMask;
  }
  const int lines = last_row < 0 ? 0 : last_row - base + 1;
  pi.page = reached;
  pi.width = static_cast<int16_t>(exists ? std::min(width, kLineMax) : 0);
  pi.lines = static_cast<int16_t>(exists ? lines : 0);
  pi.break_line = static_cast<int16_t>(reached + 1 < known ? lines : -1);
  report.page = pi;
  report.descriptor = rd;
  return exists;
}

int sylk_line_read(ReportFile& report, uint64_t start, uint64_t next, int last_col) {
  if (next <= start || last_col < 0) return 0;
  char* out = report.line_buffer;
  const int space = std::min(last_col + 1, kLineMax);
  std::memset(out, ' ', static_cast<size_t>(space));
  int starts[kLineMax];
  const int columns = column_starts(report.column_map, space, starts);
  const int file = report.descriptor.handle;
  char* bytes = report.second_buffer;
  char text[kLineMax];
  char codes[kLineMax];
  SylkEntry entries[64];
  int produced = 0;
  for (uint64_t at = start; at < next;) {
    const int n =
        sylk_index_read(static_cast<uint32_t>(at), entries,
                        static_cast<int>(std::min<uint64_t>(64, (next - at) / kSylkEntrySize)));
    if (n <= 0) break;
    at += static_cast<uint64_t>(n) * kSylkEntrySize;
    for (int k = 0; k < n; ++k) {
      const SylkEntry& e = entries[k];
      // The cells of a row come in any column order: one beyond the space
      // does not end the row.
      if (e.column >= columns) continue;
      if (e.value > 0xFFFFFFFFu || bf_seek(file, static_cast<int64_t>(e.value), 0) < 0) {
        raise_error(kErrWorkFileIo);
      }
      int length = bf_read_line(file, bytes, kLineMax);
      if (length <= 0) continue;
      if (bytes[length - 1] == '\n') --length;
      if (length > 0 && bytes[length - 1] == '\r') --length;
      const std::string_view rest(bytes, static_cast<size_t>(length));
      const CellValue v = cell_value(rest.substr(0, field_end(rest, 0)), text);
      const int count = report_decode(report, v.text.data(), static_cast<int>(v.text.size()), codes,
                                      kLineMax, true)
                            .codes;
      const int width = (report.column_map[e.column] & kWidthMask) - 1;
      const int end =
          layout_field(out, starts[e.column], space,
                       std::string_view(codes, static_cast<size_t>(count)), width, v.string);
      produced = std::max(produced, end);
    }
  }
  return produced;
}

int sylk_write(Grid& grid, const OutputRequest& request, OutputSink& sink) {
  char id[40];
  const int id_length = fmt_print(id, sizeof id, "ID;P%p\r\n", kProgramName);
  if (!sink.put(std::string_view(id, static_cast<size_t>(id_length)))) return kWriteDiskFull;
  int row = 0;
  const int result = writer_loop(
      grid, request, sink, CellClean::TrimBlanks,
      [&](int k, int, std::string_view text) {
        char head[40];
        if (k == 0) ++row;
        const int n = k == 0 ? fmt_print(head, sizeof head, "C;Y%i;X%i;K", row, 1)
                             : fmt_print(head, sizeof head, "C;X%i;K", k + 1);
        if (!sink.put(std::string_view(head, static_cast<size_t>(n)))) return false;
        if (writer_is_number(text, sink.conversion())) return sink.put(text) && sink.put("\r\n");
        // A text: ";" doubled, quotes as they are.
        std::string_view rest = writer_text(text);
        if (!sink.put_char('"')) return false;
        for (size_t semi; (semi = rest.find(';')) != std::string_view::npos;) {
          if (!sink.put_8bit(kSylkWritePage, rest.substr(0, semi + 1)) || !sink.put_char(';')) {
            return false;
          }
          rest.remove_prefix(semi + 1);
        }
        return sink.put_8bit(kSylkWritePage, rest) && sink.put("\"\r\n");
      },
      [&] { return sink.flush(); });
  if (result != kWriteDone) return result;
  return sink.put("E\r\n") ? kWriteDone : kWriteDiskFull;
}
