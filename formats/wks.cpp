#include "formats/wks.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

#include "core/error_trap.hpp"
#include "ops/number_conversion.hpp"
#include "report/page_scan.hpp"
#include "storage/buffered_file.hpp"
#include "support/charset.hpp"
#include "support/format.hpp"
#include "support/real_render.hpp"
#include "ui/message_line.hpp"

namespace {

enum Opcode : uint16_t {
  kBof = 0,
  kEof = 1,
  kRange = 6,
  kWindow1 = 7,
  kColw1 = 8,
  kInteger = 13,
  kNumber = 14,
  kLabel = 15,
  kFormula = 16,
  kSymphonyWindow = 50,
  kString = 51,
};

constexpr int kBodyMax = 2000;  // a longer body is read this far, the rest skipped
constexpr int kDefaultWidth = 9;
constexpr uint8_t kGeneralFormat = 0x71;
constexpr uint16_t kVersionWk1 = 0x0406;

// What the reader keeps between the scans of one file: set at the scan of
// page 0, from BOF, RANGE and the window records.
struct WksState : ReaderState {
  uint8_t default_format = kGeneralFormat;
  int first_column = 0;
  int first_row = 0;
};

CodePage page_of_version(uint16_t version) {
  return version == kVersionWk1 ? CodePage::Cp437 : CodePage::Cp850;
}

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Record {
  uint16_t opcode = 0;
  int length = 0;       // as the header says
  int body_length = 0;  // read into the body: at most kBodyMax
};

// Reads the record at the file position, its body into `body`; what lies
// beyond kBodyMax is skipped. False when the header or the body is cut off.
bool read_record(int file, Record* r, uint8_t* body) {
  uint8_t header[4];
  if (bf_read(file, header, 4) != 4) return false;
  r->opcode = u16(header);
  r->length = u16(header + 2);
  r->body_length = std::min(r->length, kBodyMax);
  if (r->body_length > 0 && bf_read(file, body, r->body_length) != r->body_length) return false;
  if (r->length > kBodyMax && bf_seek(file, r->length - kBodyMax, 1) < 0) {
    raise_error(kErrWorkFileIo);
  }
  return true;
}

// A cell record: where it stands, its format byte and, for labels and
// strings, its text (after the prefix).
struct Cell {
  int column = 0;
  int row = 0;
  uint8_t format = 0;
  char prefix = 0;  // the label's alignment prefix; 0 for a STRING
  std::string_view text;
  bool is_text = false;
  double value = 0;
};

// The cell a record holds, or false for any other record (and for a cell
// record too short for its fields).
bool cell_of(const Record& r, const uint8_t* body, Cell* c) {
  static constexpr int kFields = 5;  // format, column, row
  int value_at = kFields;
  switch (r.opcode) {
    case kInteger:
      if (r.body_length < kFields + 2) return false;
      c->value = static_cast<int16_t>(u16(body + value_at));
      break;
    case kNumber:
    case kFormula: {
      if (r.body_length < kFields + 8) return false;
      uint64_t bits = 0;
      for (int k = 7; k >= 0; --k) bits = bits << 8 | body[value_at + k];
      c->value = std::bit_cast<double>(bits);
      break;
    }
    case kLabel:
      if (r.body_length < kFields + 1) return false;
      c->prefix = static_cast<char>(body[kFields]);
      value_at = kFields + 1;
      c->is_text = true;
      break;
    case kString:
      if (r.body_length < kFields) return false;
      c->is_text = true;
      break;
    default:
      return false;
  }
  c->format = body[0];
  c->column = u16(body + 1);
  c->row = u16(body + 3);
  if (c->is_text) {
    const auto* text = reinterpret_cast<const char*>(body + value_at);
    const int room = r.body_length - value_at;
    const void* nul = std::memchr(text, 0, static_cast<size_t>(room));
    c->text = std::string_view(
        text, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : room);
  }
  return true;
}

int width_of(const uint16_t* map, int column) { return map[column] & kWidthMask; }

// The start of report column j: the sum of the widths before it, walked on
// from the last column asked for (cells come in column order).
class ColumnStarts {
 public:
  explicit ColumnStarts(const uint16_t* map) : map_(map) {}
  int start_of(int column) {
    if (column < column_) {
      column_ = 0;
      start_ = 0;
    }
    for (; column_ < column; ++column_) start_ += width_of(map_, column_);
    return start_;
  }

 private:
  const uint16_t* map_;
  int column_ = 0;
  int start_ = 0;
};

// How far a cell reaches on its line: its column, or a longer label's text.
int cell_extent(const Cell& c, int column_start, int width) {
  return column_start + std::max(width, c.is_text ? static_cast<int>(c.text.size()) : 0);
}

void set_default_width(uint16_t* map, int width) {
  for (int j = 0; j < kLineMax; ++j) {
    map[j] = static_cast<uint16_t>((map[j] & kMarkerBit) | (width & kWidthMask));
  }
}

template <class... Args>
void alert(const char* format, const Args&... args) {
  char text[kMessageWidth + 1];
  const int n = fmt_print(text, kMessageWidth, format, args...);
  message_alert(std::string_view(text, static_cast<size_t>(n)));
}

// ---- rendering one cell into a line ----

// Where a cell is drawn: the line, the cell's column start and width, and
// the room left on the line from the column start.
struct Slot {
  char* line;
  int start;
  int width;  // w, the column width; the number field is w - 1
  int room;
};

// Puts a rendered number: `text` (n characters), or asterisks when it is
// longer than `used`, the width its conversion was given.
void put_number(const Slot& at, const char* text, int n, int used) {
  if (n > used) {
    std::fill_n(at.line + at.start, std::min(n, at.room), ' ');
    std::fill_n(at.line + at.start, std::min(used + 1, at.room), '*');
    return;
  }
  std::copy_n(text, std::min(n, at.room), at.line + at.start);
}

void render_number(const Slot& at, const Cell& c, uint8_t default_format) {
  uint8_t f = c.format;
  if (f == 0x7F || f == 0xFF) f = default_format;
  const int decimals = f & 15;
  const int type = (f >> 4) & 7;
  const int w = at.width;
  const int field = std::clamp(w - 1, 0, kLineMax);
  char text[kLineMax + 96];
  const int size = static_cast<int>(sizeof text);
  const double v = c.value;
  switch (type) {
    case 0:
      put_number(at, text, fmt_print(text, size, "%+ n.nf", field, decimals, v), field);
      return;
    case 1:
      put_number(at, text, fmt_print(text, size, "%+ n.nd", field, decimals, v), field);
      return;
    case 2:
      put_number(at, text, fmt_print(text, size, "%+ n.n$", w, decimals, v), w);
      return;
    case 3: {
      // Percent: the value times 100, then the sign.
      char digits[96];
      const int n = real_render_fixed(digits, v, field - decimals - 1, decimals, 2);
      put_number(
          at, text,
          fmt_print(text, size, "%+ nb%%", field, std::string_view(digits, static_cast<size_t>(n))),
          w);
      return;
    }
    case 4:
      put_number(at, text, fmt_print(text, size, "%+ n.n,", w, decimals, v), w);
      return;
    case 5:
    case 6:
      std::fill_n(at.line + at.start, std::min(at.room, field), ' ');
      return;
    default:
      break;
  }
  switch (decimals) {  // type 7: the special formats
    case 0:
      put_number(at, text, fmt_print(text, size, "%- n!", field, v), field);
      return;
    case 1:
    case 5:
    case 6:
      put_number(at, text, fmt_print(text, size, "%+ ng", field, v), field);
      return;
    case 2:
    case 3:
    case 4:
    case 9:
    case 10: {
      // A serial no date stands for counts as too wide.
      char date[16];
      const bool dated = fmt_print(date, sizeof date, "%.nz", decimals, v) > 0;
      const int n = fmt_print(text, size, "%+ n.nz", field, decimals, v);
      put_number(at, text, dated ? n : w, field);
      return;
    }
    case 7:
    case 8:
    case 11:
    case 12:
      put_number(at, text, fmt_print(text, size, "%+ n.nt", field, decimals, v), field);
      return;
    default:  // 13-15
      put_number(at, text, fmt_print(text, size, "%+ n.nf", field, 2, v), field);
      return;
  }
}

// A label's text, in the line's codes, aligned by its prefix.
void render_label(const Slot& at, const Cell& c, ByteMap& map) {
  const int field = std::max(at.width - 1, 0);
  const int length = std::min(static_cast<int>(c.text.size()), at.room);
  char* out = at.line + at.start;
  if (c.prefix == 0) {
    // A formula's text value takes the place of the number drawn before it.
    std::fill_n(out, std::min(at.width, at.room), ' ');
  }
  if (length == 0) return;
  CharTable& table = char_table();
  switch (c.prefix) {
    case '"': {
      const int offset = std::max(0, std::min(at.room, field) - length);
      map.translate(table, c.text.data(), std::min(length, at.room - offset), out + offset);
      return;
    }
    case '^': {
      const int offset = std::clamp((field - length) / 2, 0, at.room);
      map.translate(table, c.text.data(), std::min(length, at.room - offset), out + offset);
      return;
    }
    case '\\': {
      const int fill = std::min(at.room, at.width);
      for (int k = 0; k < fill; k += length) {
        map.translate(table, c.text.data(), std::min(length, fill - k), out + k);
      }
      return;
    }
    default:
      map.translate(table, c.text.data(), length, out);
      return;
  }
}

// ---- writing ----

class RecordWriter {
 public:
  explicit RecordWriter(OutputSink& sink) : sink_(sink) {}
  [[nodiscard]] bool header(uint16_t opcode, int length) {
    return word(opcode) && word(static_cast<uint16_t>(length));
  }
  [[nodiscard]] bool byte(uint8_t b) { return sink_.put_char(static_cast<char>(b)); }
  [[nodiscard]] bool word(uint16_t w) { return byte(w & 0xFF) && byte(w >> 8); }
  [[nodiscard]] bool real(double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    for (int k = 0; k < 8; ++k) {
      if (!byte(static_cast<uint8_t>(bits >> (8 * k)))) return false;
    }
    return true;
  }
  [[nodiscard]] bool bytes(std::string_view b) { return sink_.put(b); }

 private:
  OutputSink& sink_;
};

// The value of a number text of the recogniser; false when it reads as none.
bool number_value(std::string_view text, double* value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

uint16_t wks_version_for_name(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return 0x0404;
  std::string extension(name.substr(dot + 1, 3));
  for (char& ch : extension) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  if (extension == "wrk") return 0x0405;
  if (extension == "wk1" || extension == "wr1") return kVersionWk1;
  return 0x0404;
}

bool wks_page_scan(ReportFile& report, int page) {
  PageScan s(report);
  if (!scan_begin(s, page, false)) return s.exists;
  scan_need_file_size(s);
  WksState& st = report_reader_state<WksState>(report);
  uint16_t* map = report.column_map;
  const int file = s.rd.handle;
  // Damage is told once: while the end of the file is not known yet.
  const bool tell_damage = s.rd.last_page_lines < 0;
  uint8_t body[kBodyMax];
  Record r;
  uint64_t offset = s.offset;
  auto complete = [&](uint64_t at) {
    return s.file_size == 0 || static_cast<uint64_t>(at) + 4 + r.length <= s.file_size;
  };

  if (s.page == 0) {
    st.default_format = kGeneralFormat;
    st.first_column = 0;
    st.first_row = 0;
    std::fill_n(map, kLineMax, static_cast<uint16_t>(kDefaultWidth));
    if (!read_record(file, &r, body) || r.opcode != kBof || !complete(0)) {
      if (tell_damage) alert("%p is not a valid WKS file", s.rd.shown_name);
      scan_end_of_file(s, 0);
      return scan_finish(s);
    }
    report_use_page(report, page_of_version(r.body_length >= 2 ? u16(body) : 0));
    s.rd.ascii = false;
    s.rd.encoding = TextEncoding::EightBit;
    s.rd.page = report.descriptor.page;
    offset = static_cast<uint64_t>(4 + r.length);
  }

  const int page_lines = s.rd.page_length < 0   ? kDefaultPageLines
                         : s.rd.page_length > 0 ? std::min<int>(s.rd.page_length, kMaxPageLines)
                                                : kMaxPageLines;
  ColumnStarts starts(map);
  int row = -1;    // worksheet row of the current line; -1 before the first
  int line = 0;    // its line on the page
  int extent = 0;  // how far the current line reaches
  auto end_line = [&] { s.width = std::max(s.width, std::min(extent, kLineMax)); };
  while (!s.done) {
    const uint64_t at = offset;
    if (!read_record(file, &r, body) || !complete(at)) {
      if (tell_damage) alert("Part of WKS file %p is missing", s.rd.shown_name);
      end_line();
      scan_end_of_file(s, at);
      break;
    }
    offset = at + 4 + static_cast<uint64_t>(r.length);
    Cell c;
    switch (r.opcode) {
      case kEof:
        end_line();
        scan_end_of_file(s, at);
        continue;
      case kRange:
        if (r.body_length >= 4) {
          // An empty worksheet's range starts at -1.
          st.first_column = u16(body) == 0xFFFF ? 0 : u16(body);
          st.first_row = u16(body + 2) == 0xFFFF ? 0 : u16(body + 2);
        }
        continue;
      case kWindow1:
        if (r.body_length >= 8) {
          st.default_format = body[4];
          set_default_width(map, u16(body + 6));
        }
        continue;
      case kSymphonyWindow:
        if (r.body_length >= 24) {
          st.default_format = body[20];
          set_default_width(map, u16(body + 22));
        }
        continue;
      case kColw1:
        if (r.body_length >= 3) {
          const int j = u16(body) - st.first_column;
          if (j >= 0 && j < kLineMax)
            map[j] = static_cast<uint16_t>((map[j] & kMarkerBit) | body[2]);
        }
        continue;
      default:
        if (!cell_of(r, body, &c)) continue;
        break;
    }
    const int j = c.column - st.first_column;
    const int file_line = c.row - st.first_row;
    if (j < 0 || j >= kLineMax || file_line < 0) continue;
    if (c.row > row) {
      // A new line; a row beyond the page's last line begins a later page.
      end_line();
      extent = 0;
      int next_line = std::max(file_line - s.page * page_lines, line);
      while (next_line >= page_lines && !s.done) {
        s.lines = page_lines;
        scan_page_end(s, at);
        next_line -= page_lines;
        line = 0;
      }
      if (s.done) break;
      scan_line_at(s, next_line, at);
      row = c.row;
      line = next_line;
    }
    extent = std::max(extent, cell_extent(c, starts.start_of(j), width_of(map, j)));
  }
  return scan_finish(s);
}

int wks_line_read(ReportFile& report, uint64_t start, uint64_t next, int last_col) {
  const int space = std::min(last_col + 1, static_cast<int>(report.page.width));
  if (space <= 0 || next <= start) return 0;
  WksState& st = report_reader_state<WksState>(report);
  const uint16_t* map = report.column_map;
  char* line = report.line_buffer;
  std::fill_n(line, space, ' ');
  const int file = report.descriptor.handle;
  if (bf_seek(file, static_cast<int64_t>(start), 0) < 0) raise_error(kErrWorkFileIo);

  const auto range = static_cast<int64_t>(std::min<uint64_t>(next - start, 32767));
  int64_t consumed = 0;
  int extent = 0;
  int last_end = 0;
  int overflow_end = 0;  // where the text of a label running over later columns ends
  ColumnStarts starts(map);
  uint8_t body[kBodyMax];
  Record r;
  while (consumed < range) {
    if (!read_record(file, &r, body)) {
      alert("Part of WKS file %p is missing", report.descriptor.shown_name);
      return 0;
    }
    consumed += 4 + r.length;
    Cell c;
    if (!cell_of(r, body, &c)) continue;
    const int j = c.column - st.first_column;
    if (j < 0 || j >= kLineMax) continue;
    const int column_start = starts.start_of(j);
    const int width = width_of(map, j);
    extent = std::max(extent, cell_extent(c, column_start, width));
    last_end = column_start + width;
    if (column_start >= space) continue;
    const Slot at{line, column_start, width, space - column_start};
    // A label running over this column stops where the cell begins.
    if (overflow_end > column_start) std::fill(line + column_start, line + overflow_end, ' ');
    overflow_end =
        std::min(column_start + (c.is_text ? static_cast<int>(c.text.size()) : 0), space);
    if (c.is_text) {
      render_label(at, c, report.byte_map);
    } else {
      render_number(at, c, st.default_format);
    }
  }
  return std::min(std::max(extent, last_end), space);
}

int wks_write(Grid& grid, const OutputRequest& request, OutputSink& sink) {
  RecordWriter out(sink);
  const uint16_t version = wks_version_for_name(request.name);
  const CodePage page = page_of_version(version);
  // BOF, and the range of the cells (which some readers need to see any
  // cell beyond the first).
  if (!out.header(kBof, 2) || !out.word(version)) return kWriteDiskFull;
  if (!out.header(kRange, 8) || !out.word(0) || !out.word(0) ||
      !out.word(static_cast<uint16_t>(request.columns() - 1)) ||
      !out.word(static_cast<uint16_t>(request.rows() - 1))) {
    return kWriteDiskFull;
  }
  char* conversion = sink.conversion();
  int row = 0;
  const int result = writer_loop(
      grid, request, sink, CellClean::TrimBlanks,
      [&](int k, int width, std::string_view text) {
        const auto column = static_cast<uint16_t>(k);
        if (row == 0 && !(out.header(kColw1, 3) && out.word(column) &&
                          out.byte(static_cast<uint8_t>(std::min(width, 240))))) {
          return false;
        }
        if (text.empty()) return true;
        const Recognised number =
            number_recognise(text, conversion, kOutputConversionSize, Notation::US);
        double value = 0;
        if (!is_quoted(text) && number.format_code != kNumberText &&
            number_value(std::string_view(conversion, static_cast<size_t>(number.length)),
                         &value)) {
          if ((number.format_code & 0xF0) == kNumberPercent) value /= 100;
          return out.header(kNumber, 13) && out.byte(number.format_code) && out.word(column) &&
                 out.word(static_cast<uint16_t>(row)) && out.real(value);
        }
        const std::string_view label = unquote(text);
        const int length = std::min(static_cast<int>(label.size()), kOutputConversionSize);
        sink.encode_8bit(page, label.substr(0, static_cast<size_t>(length)), conversion);
        return out.header(kLabel, length + 7) && out.byte(kNumberText) && out.word(column) &&
               out.word(static_cast<uint16_t>(row)) && out.byte('\'') &&
               out.bytes(std::string_view(conversion, static_cast<size_t>(length))) && out.byte(0);
      },
      [&] {
        ++row;
        return true;
      });
  if (result != kWriteDone) return result;
  if (!out.header(kEof, 0)) return kWriteDiskFull;
  return kWriteDone;
}
