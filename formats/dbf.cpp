/*
 * Turns dBASE II and III tables into report pages, and writes a region of a grid out as such a
 * table. Reading depends on page 0: there dbf_page_scan parses the header, settles how text is
 * held and keeps both in DbfState, which later pages and dbf_line_read rely on. The scan notes the
 * file offset of each line, and dbf_line_read lays out the record found at such an offset.
 * dbf_write makes a header from the cells or takes over the one in the file, passes each row
 * through FieldWriter into one record buffer, and updates the header's date and count last.
 * Reading, appending and replacing share dbf_parse_header.
 */
#include "formats/dbf.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "core/error_trap.hpp"
#include "ops/number_conversion.hpp"
#include "report/page_scan.hpp"
#include "storage/buffered_file.hpp"
#include "support/charset.hpp"
#include "support/format.hpp"
#include "ui/message_line.hpp"

namespace {

// 8 bytes of fixed part, 32 field slots of 16 bytes and one end mark: 8 + 512 + 1. The size does
// not depend on how many slots are used.
constexpr int kHeader2 = 521;  // a dBASE II header, its records begin here
constexpr uint8_t kEndOfFields = 0x0D;
constexpr char kEndOfFile = 0x1A;  // the byte after a table's last record, part of the format
constexpr uint8_t kLanguageCp850 = 0x02;
constexpr int kSniffBytes = 65536;  // records looked at to tell UTF-8 text
constexpr int kFieldMax = 254;      // longest field this writer makes

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The high half is widened before the shift; as a plain int, a high half of 0x8000 or more would
// be shifted into the sign bit.
uint32_t u32(const uint8_t* p) { return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16; }

// How the text of a table is held.
struct TableText {
  bool utf8 = false;
  CodePage page = CodePage::Cp850;
};

// The default covers 0x02, 0 for no driver, and every value not listed. UTF-8 is never decided
// here: callers set that flag afterwards, and only for a version 3 table whose language byte is 0.
TableText text_of_language(uint8_t language) {
  switch (language) {
    case 0x01:
      return {false, CodePage::Cp437};
    case 0x03:
      return {false, CodePage::Cp1252};
    default:
      return {false, CodePage::Cp850};
  }
}

template <class... Args>
void alert(const char* format, const Args&... args) {
  char text[kMessageWidth + 1];
  const int n = fmt_print(text, kMessageWidth, format, args...);
  message_alert(std::string_view(text, static_cast<size_t>(n)));
}

// ---- reading ----

// What the reader keeps of the open table, from the scan of page 0.
struct DbfState : ReaderState {
  // Filled while page 0 is scanned and read by every later page and by dbf_line_read. A
  // field_count of 0 means the file was not accepted as a table.
  DbfHeader header;
  TableText text;
};

// Codes of `length` bytes of the table's text into out (at most `length`
// codes); answers how many. An 8-bit table's page is the file's
// (report_use_page).
int table_codes(ReportFile& report, const DbfState& st, const char* in, int length, char* out) {
  // A UTF-8 character of several bytes becomes fewer codes, so callers must advance by the answer
  // and not by `length`. The 8-bit branch gives one code for each byte.
  if (st.text.utf8) {
    return char_table().decode_utf8(in, length, out, length, true, st.text.page).codes;
  }
  report.byte_map.translate(char_table(), in, length, out);
  return length;
}

// Tells a table without a language driver whose records are UTF-8.
bool records_are_utf8(int file, uint32_t first_record) {
  // Moves the file position, so whoever reads next has to seek first, as the record loop and
  // dbf_line_read do.
  if (bf_seek(file, first_record, 0) < 0) raise_error(kErrWorkFileIo);
  Utf8Sniffer sniffer;
  char piece[2048];
  // Reads up to 32 pieces of 2048 bytes and stops sooner at the end of the file or once the
  // sniffer has settled on 8-bit text. The pieces go to one sniffer in file order, so its verdict
  // rests on all of them together.
  for (int seen = 0; seen < kSniffBytes;) {
    const int n = bf_read(file, piece, sizeof piece);
    if (n <= 0) break;
    sniffer.feed(piece, n);
    seen += n;
    if (sniffer.verdict() == Utf8Sniffer::Verdict::EightBit) return false;
  }
  // Anything short of a definite UTF-8 verdict answers false, which leaves the table in its 8-bit
  // page.
  return sniffer.verdict() == Utf8Sniffer::Verdict::Utf8;
}

// The heading line: each name, cut to its field's length, in a column of
// length + 1.
int heading_line(ReportFile& report, const DbfState& st, char* out) {
  int at = 0;
  for (int j = 0; j < st.header.field_count && at < kLineMax; ++j) {
    const DbfField& f = st.header.fields[j];
    // The last column is clipped so that the line never passes kLineMax, which the loop condition
    // alone would not ensure.
    const int width = std::min(f.length + 1, kLineMax - at);
    std::fill_n(out + at, width, ' ');
    // Holding the name to the field's length keeps a blank before the next column: a field of
    // length 3 named AMOUNT gives "AMO" and one blank, 4 columns in all.
    const int name = std::min<int>({static_cast<int>(std::strlen(f.name)), f.length, width});
    table_codes(report, st, f.name, name, out + at);
    at += width;
  }
  return at;
}

// A negative page length selects the default, 0 the largest page there is, and a positive one is
// used up to that maximum.
int page_lines_of(const ReportDescriptor& rd) {
  if (rd.page_length < 0) return kDefaultPageLines;
  return rd.page_length > 0 ? std::min<int>(rd.page_length, kMaxPageLines) : kMaxPageLines;
}

// ---- writing ----

// Today, for the header's date of last update.
struct Today {
  int year;  // - 1900
  int month;
  int day;
};
Today today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year, tm.tm_mon + 1, tm.tm_mday};
}

// The '?' for an unknown value counts only for version 3; in a version 2 table it makes the cell
// text.
bool is_logical(std::string_view t, int version) {
  if (t.size() != 1) return false;
  const char c = t[0];
  return std::strchr("yYnNtTfF", c) != nullptr || (version == 3 && c == '?');
}

// The caller must make sure that from + count lies within the text; date_of does so by checking
// the size first.
bool digits(std::string_view t, size_t from, size_t count) {
  for (size_t k = from; k < from + count; ++k) {
    if (t[k] < '0' || t[k] > '9') return false;
  }
  return true;
}
// Expects digits only, so digits() has to have passed for the same range.
int number_at(std::string_view t, size_t from, size_t count) {
  int v = 0;
  for (size_t k = from; k < from + count; ++k) v = v * 10 + (t[k] - '0');
  return v;
}

// A date cell: MM/DD/YY, or MM/DD/YYYY. Two-digit years 30-99 are 1930-1999,
// 00-29 2000-2029. The stored form YYYYMMDD into out (8 bytes).
bool date_of(std::string_view t, char* out) {
  // The size test comes first because t[2] and t[5] are read right after it. The year is whatever
  // follows the second slash: 2 digits for size 8, 4 for size 10.
  if ((t.size() != 8 && t.size() != 10) || t[2] != '/' || t[5] != '/') return false;
  if (!digits(t, 0, 2) || !digits(t, 3, 2) || !digits(t, 6, t.size() - 6)) return false;
  const int month = number_at(t, 0, 2);
  const int day = number_at(t, 3, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (t.size() == 10) {
    std::memcpy(out, t.data() + 6, 4);
  } else {
    // 07/04/29 is stored as 20290704 and 07/04/30 as 19300704.
    std::memcpy(out, number_at(t, 6, 2) < 30 ? "20" : "19", 2);
    std::memcpy(out + 2, t.data() + 6, 2);
  }
  std::memcpy(out + 4, t.data(), 2);
  std::memcpy(out + 6, t.data() + 3, 2);
  return true;
}

// The decimals of a cell that is a plain number in US notation (its text is
// its own number text), or -1.
int plain_number_decimals(std::string_view t, char* conversion) {
  if (t.empty()) return -1;
  // The recognised text is written to `conversion`, which each call overwrites. Comparing it with
  // the cell turns away numbers whose shown form differs from their number text, since storing
  // them as N would change what the cell says.
  const Recognised r = number_recognise(t, conversion, kOutputConversionSize, Notation::US);
  if (r.length <= 0 || r.format_code == kNumberText ||
      std::string_view(conversion, static_cast<size_t>(r.length)) != t) {
    return -1;
  }
  // The low four bits of the format code hold the number of decimals, so the answer lies between 0
  // and 15.
  return r.format_code & 15;
}

// The fields of a new table, from the region: the first row's cell decides
// each type; a later cell that is not of that type makes the field C, so
// that no cell is stored where its readers would lose it. N fields take the
// most decimals of their cells and the room of their longest number; L
// fields are 1 long and D fields 8.
int fields_of_region(Grid& grid, const OutputRequest& request, char* conversion, DbfField* fields) {
  // Columns beyond the version's limit get no field. dbf_write compares the region's columns with
  // the field count and reports them as truncated.
  const int max = request.dbase_version == 2 ? kDbfMaxFields2 : kDbfMaxFields3;
  const int count = std::min(request.columns(), max);
  for (int k = 0; k < count; ++k) {
    DbfField& f = fields[k];
    const int column = request.first_column + k;
    fmt_print(f.name, 11, "FIELD%+03i", k + 1);
    const std::string_view first =
        writer_cell_text(grid, column, request.first_row, CellClean::TrimBlanks);
    char date[8];
    int decimals = 0;
    // The tests run in the order L, N, D, and C takes what is left. An empty first cell passes
    // none of them, so its column becomes C whatever follows. Version 2 has no date type, so dates
    // become C there.
    if (is_logical(first, request.dbase_version)) {
      f.type = 'L';
    } else if ((decimals = plain_number_decimals(first, conversion)) >= 0) {
      f.type = 'N';
    } else if (request.dbase_version == 3 && date_of(first, date)) {
      f.type = 'D';
    } else {
      f.type = 'C';
    }
    int longest = 0;
    // Starts at the second row, as the first has already chosen the type, and stops as soon as the
    // field has fallen back to C, because no later cell can change that. Empty cells are skipped:
    // they are stored as blanks in a field of any type.
    for (int row = request.first_row + 1; row <= request.last_row && f.type != 'C'; ++row) {
      const std::string_view t = writer_cell_text(grid, column, row, CellClean::TrimBlanks);
      if (t.empty()) continue;
      if (f.type == 'L' && !is_logical(t, request.dbase_version)) f.type = 'C';
      if (f.type == 'D' && !date_of(t, date)) f.type = 'C';
      if (f.type == 'N') {
        const int d = plain_number_decimals(t, conversion);
        if (d < 0) f.type = 'C';
        decimals = std::max(decimals, d);
        longest = std::max(longest, static_cast<int>(t.size()));
      }
    }
    // The upper bound matters because the header keeps a field's length in a single byte.
    const int width = std::clamp(writer_column_width(grid, column), 1, kFieldMax);
    f.decimals = 0;
    switch (f.type) {
      case 'L':
        f.length = 1;
        break;
      case 'D':
        f.length = 8;
        break;
      case 'N':
        // With a column width of 6 and the cells 12.5 and 1234.125, the field gets length 8 from
        // the longer number and 3 decimals, though the first cell alone would have asked for 1.
        f.length =
            std::clamp(std::max({width, longest, static_cast<int>(first.size())}), 1, kFieldMax);
        f.decimals = decimals;
        break;
      default:
        f.length = width;
    }
  }
  return count;
}

// Little-endian header bytes.
void put16(uint8_t* p, uint32_t v) {
  // Keeps the low 16 bits and drops the rest, which put32 uses to write its low half first.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// The header of a new table with `count` fields and no record yet.
int new_header(int version, const DbfField* fields, int count, uint8_t* out, DbfHeader* h) {
  // Starts at 1 for the flag byte before the fields. With 128 fields of at most 254 bytes the sum
  // is 32513, which fits the 16-bit slot in the header.
  int record_length = 1;
  for (int k = 0; k < count; ++k) record_length += fields[k].length;
  h->version = version;
  h->field_count = count;
  h->record_length = record_length;
  h->records = 0;
  std::copy_n(fields, count, h->fields);
  if (version == 2) {
    // Clearing the header first gives names their NUL padding and leaves the date and record count
    // at 0 until dbf_write fills them in at the end.
    std::memset(out, 0, kHeader2);
    out[0] = 0x02;
    put16(out + 6, static_cast<uint32_t>(record_length));
    // Field addresses count from the start of the record, so the first field is at 1, behind the
    // flag byte. Fields of lengths 10 and 5 get addresses 1 and 11.
    int address = 1;
    for (int k = 0; k < count; ++k) {
      uint8_t* d = out + 8 + 16 * k;
      std::memcpy(d, fields[k].name, std::strlen(fields[k].name));
      d[11] = static_cast<uint8_t>(fields[k].type);
      d[12] = static_cast<uint8_t>(fields[k].length);
      put16(d + 13, static_cast<uint32_t>(address));
      d[15] = static_cast<uint8_t>(fields[k].decimals);
      address += fields[k].length;
    }
    out[std::min(8 + 16 * count, kHeader2 - 1)] = kEndOfFields;
    h->version_byte = 0x02;
    h->first_record = kHeader2;
    return kHeader2;
  }
  // 32 bytes of fixed part, 32 for each field, the end mark and one zero byte. Three fields give
  // 130, with the end mark at 128 and the records from 130.
  const int length = 32 * count + 34;
  std::memset(out, 0, static_cast<size_t>(length));
  out[0] = 0x03;
  put16(out + 8, static_cast<uint32_t>(length));
  put16(out + 10, static_cast<uint32_t>(record_length));
  out[29] = kLanguageCp850;
  for (int k = 0; k < count; ++k) {
    uint8_t* d = out + 32 + 32 * k;
    std::memcpy(d, fields[k].name, std::strlen(fields[k].name));
    d[11] = static_cast<uint8_t>(fields[k].type);
    d[16] = static_cast<uint8_t>(fields[k].length);
    d[17] = static_cast<uint8_t>(fields[k].decimals);
  }
  out[length - 2] = kEndOfFields;
  h->version_byte = 0x03;
  h->language = kLanguageCp850;
  h->first_record = static_cast<uint32_t>(length);
  return length;
}

// One field's bytes of a record, written from a cell.
class FieldWriter {
 public:
  FieldWriter(int version, TableText text, OutputSink& sink)
      : version_(version), text_(text), sink_(sink), conversion_(sink.conversion()) {}
  // Stays true once any cell has been cut or left out, so dbf_write can ask once after the last
  // row.
  bool truncated() const { return truncated_; }

  // The field's `f.length` bytes for the (blank-trimmed) cell into out.
  void write(const DbfField& f, std::string_view cell, char* out) {
    // Blanking first means that the writers below need to place only their own bytes, and that a
    // cell they refuse leaves a blank field instead of part of a value. An empty cell ends here
    // and does not count as truncated.
    std::fill_n(out, f.length, ' ');
    if (cell.empty()) return;
    switch (f.type) {
      case 'L':
        return logical(f, cell, out);
      case 'D':
        return date(f, cell, out);
      case 'N':
      case 'F':
        return number(f, cell, out);
      case 'C':
        return text(f, cell, out);
      default:  // memo and other fields a cell cannot fill
        // Memo fields hold block numbers of another file, so an existing table's field of such a
        // type stays blank and the loss is reported.
        truncated_ = true;
        return;
    }
  }

 private:
  void logical(const DbfField&, std::string_view cell, char* out) {
    if (!is_logical(cell, version_)) {
      truncated_ = true;
      return;
    }
    const char c = cell[0];
    // Stored in capitals; 32 is the distance between the cases in ASCII, so 't' (116) becomes 'T'
    // (84). A '?' passes unchanged.
    out[0] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }

  void date(const DbfField& f, std::string_view cell, char* out) {
    char stored[8];
    if (!date_of(cell, stored) || f.length < 8) {
      truncated_ = true;
      // An existing table may have a date field shorter than 8. It gets the front of YYYYMMDD, and
      // the cell still counts as truncated.
      if (f.length < 8 && date_of(cell, stored)) std::copy_n(stored, f.length, out);
      return;
    }
    std::copy_n(stored, 8, out);
  }

  void number(const DbfField& f, std::string_view cell, char* out) {
    const Recognised r = number_recognise(cell, conversion_, kOutputConversionSize, Notation::US);
    if (r.length <= 0 || r.format_code == kNumberText) {
      truncated_ = true;
      return;
    }
    std::string_view shown(conversion_, static_cast<size_t>(r.length));
    char fixed[96];
    // The high half of the format code tells the kind of number, the low half its decimals; the
    // two are tested separately.
    const bool percent = (r.format_code & 0xF0) == kNumberPercent;
    if (percent || (r.format_code & 15) > f.decimals) {
      // More decimals than the field has, or a percentage: the value at
      // the field's decimals.
      double value = 0;
      std::from_chars(shown.data(), shown.data() + shown.size(), value);
      // A percentage is stored as its fraction: 12.5 percent becomes 0.125 in a field with 3
      // decimals.
      if (percent) value /= 100;
      shown = std::string_view(
          fixed, static_cast<size_t>(fmt_print(fixed, sizeof fixed, "%.nf", f.decimals, value)));
    }
    // Tested after the rounding above, so a number with too many decimals may still fit: 3.14159
    // in a field of length 4 with 2 decimals is stored as 3.14.
    if (static_cast<int>(shown.size()) > f.length) {
      // A number cut would be another number.
      truncated_ = true;
      return;
    }
    std::copy(shown.begin(), shown.end(), out);
  }

  void text(const DbfField& f, std::string_view cell, char* out) {
    if (!text_.utf8) {
      const int n = std::min(static_cast<int>(cell.size()), f.length);
      sink_.encode_8bit(text_.page, cell.substr(0, static_cast<size_t>(n)), out);
      if (n < static_cast<int>(cell.size())) truncated_ = true;
      return;
    }
    utf8_.clear();
    char_table().append_utf8(cell, &utf8_);
    // The limit counts bytes, not characters. "abcé" takes 5 bytes; in a field of length 4 the
    // first byte left out continues the é, so n steps back to 3 and "abc" is stored with a blank
    // after it.
    size_t n = std::min(utf8_.size(), static_cast<size_t>(f.length));
    // Not inside a character: back to the start of the one cut.
    if (n < utf8_.size()) {
      while (n > 0 && (static_cast<uint8_t>(utf8_[n]) & 0xC0) == 0x80) --n;
      truncated_ = true;
    }
    std::copy_n(utf8_.data(), n, out);
  }

  int version_;
  TableText text_;
  OutputSink& sink_;  // counts the characters the table's page lacks
  char* conversion_;
  std::string utf8_;
  bool truncated_ = false;
};

// The header of the table in `fd`, for appending to it or replacing its
// records; alerts and answers false when it is none of the version asked.
bool existing_table(const OutputRequest& request, DbfHeader* h, TableText* text) {
  uint8_t bytes[kDbfHeaderMax];
  // pread leaves the file position alone. An empty file or a failed read gives version 0, which is
  // refused below, and a short read is handled by dbf_parse_header through n.
  const ssize_t n = ::pread(request.fd, bytes, sizeof bytes, 0);
  const uint8_t version = n > 0 ? bytes[0] : 0;
  if (version != 0x02 && version != 0x03 && version != 0x83) {
    alert("%p is not a valid DBF file", request.shown_name);
    return false;
  }
  if (version == 0x02 && request.dbase_version == 3) {
    alert("%p is a dBASE II file", request.shown_name);
    return false;
  }
  if (version != 0x02 && request.dbase_version == 2) {
    alert("%p is a dBASE III file", request.shown_name);
    return false;
  }
  if (!dbf_parse_header(bytes, static_cast<int>(n), h)) {
    alert("%p is not a valid DBF file", request.shown_name);
    return false;
  }
  *text = text_of_language(h->version == 3 ? h->language : 0);
  if (h->version == 3 && h->language == 0) {
    // No language driver: UTF-8 when the records are.
    char sample[4096];
    // One sample of 4096 bytes from the first record decides here, where the reader looks at up to
    // 65536.
    const ssize_t m = ::pread(request.fd, sample, sizeof sample, h->first_record);
    Utf8Sniffer sniffer;
    if (m > 0) sniffer.feed(sample, static_cast<int>(m));
    text->utf8 = sniffer.verdict() == Utf8Sniffer::Verdict::Utf8;
  }
  // The records there are: a table cut short counts what it still holds.
  const off_t size = ::lseek(request.fd, 0, SEEK_END);
  // Whole records only: with the records at 98, a record length of 20 and a file of 505 bytes, 407
  // / 20 leaves 20, and a header claiming 25 is brought down to that. Appending then starts right
  // behind the last whole record. The division relies on dbf_parse_header refusing a record length
  // of 0.
  const uint64_t whole = size > static_cast<off_t>(h->first_record)
                             ? (static_cast<uint64_t>(size) - h->first_record) / h->record_length
                             : 0;
  h->records = static_cast<uint32_t>(std::min<uint64_t>(h->records, whole));
  return true;
}

}  // namespace

bool dbf_parse_header(const uint8_t* bytes, int length, DbfHeader* h) {
  // The header is reset and filled as the parse goes on, so after a false answer it may hold part
  // of a table and must not be used.
  if (length < 1) return false;
  *h = DbfHeader{};
  h->version_byte = bytes[0];
  int fields_at;
  int slot;
  int max;
  if (bytes[0] == 0x02) {
    // Version 2 needs its full 521 bytes at once, since the records cannot begin earlier. Version
    // 3 needs 32 to start with, and the loop below checks each slot as it reaches it.
    if (length < kHeader2) return false;
    h->version = 2;
    h->records = u16(bytes + 1);
    h->record_length = u16(bytes + 6);
    h->first_record = kHeader2;
    fields_at = 8;
    slot = 16;
    max = kDbfMaxFields2;
  } else if (bytes[0] == 0x03 || bytes[0] == 0x83) {
    if (length < 32) return false;
    h->version = 3;
    h->records = u32(bytes + 4);
    h->first_record = u16(bytes + 8);
    h->record_length = u16(bytes + 10);
    h->language = bytes[29];
    fields_at = 32;
    slot = 32;
    max = kDbfMaxFields3;
  } else {
    return false;
  }
  int count = 0;
  for (;; ++count) {
    const int at = fields_at + slot * count;
    if (at >= length) {
      if (h->version == 2 && count == max) break;  // all 32 slots, the mark at 520
      return false;                                // cut off before its end mark
    }
    // Looked at before the limit, so a table with exactly the allowed number of fields is
    // accepted: for version 3, slot 128 has to hold the end mark.
    if (bytes[at] == kEndOfFields) break;
    if (count == max) {
      if (h->version == 2) break;
      return false;  // more fields than dBASE III has
    }
    // The slot must lie wholly within the bytes read, as name, type, length and decimals are taken
    // from it without further checks.
    if (at + slot > length) return false;
    DbfField& f = h->fields[count];
    std::memcpy(f.name, bytes + at, 11);
    f.name[11] = 0;
    f.type = static_cast<char>(bytes[at + 11]);
    f.length = bytes[at + (h->version == 2 ? 12 : 16)];
    f.decimals = bytes[at + (h->version == 2 ? 15 : 17)];
  }
  h->field_count = count;
  // A record length of at least 1 is what lets the callers divide by it. It is not compared with
  // the sum of the field lengths, so dbf_line_read and dbf_write guard against fields reaching
  // past the record.
  if (count == 0 || h->record_length < 1) return false;
  // The end mark counts as part of the header: three fields need a first record at 129 or later.
  // The 130 that new_header writes passes too.
  if (h->version == 3 && h->first_record < static_cast<uint32_t>(fields_at + slot * count + 1)) {
    return false;
  }
  return true;
}

bool dbf_page_scan(ReportFile& report, int page) {
  PageScan s(report);
  if (!scan_begin(s, page, false)) return s.exists;
  scan_need_file_size(s);
  DbfState& st = report_reader_state<DbfState>(report);
  // A reference into the kept state, so what page 0 parses and corrects through st.header is seen
  // through h at once.
  const DbfHeader& h = st.header;
  const int file = s.rd.handle;
  // Damage is told once: while the end of the file is not known yet.
  const bool tell_damage = s.rd.last_page_lines < 0;
  uint16_t* map = report.column_map;
  uint32_t record = 0;
  uint64_t offset = s.offset;
  int line = 0;

  if (s.page == 0) {
    std::fill_n(map, kLineMax, 0);
    report.header_length = 0;
    uint8_t bytes[kDbfHeaderMax];
    const int n = bf_read(file, bytes, sizeof bytes);
    if (!dbf_parse_header(bytes, n, &st.header)) {
      // Drops whatever a failed parse left behind. The field_count of 0 makes later pages end at
      // once and dbf_line_read answer an empty line.
      st.header = DbfHeader{};
      if (tell_damage) alert("%p is not a valid DBF file", s.rd.shown_name);
      scan_end_of_file(s, 0);
      return scan_finish(s);
    }
    st.text = text_of_language(h.version == 3 ? h.language : 0);
    if (h.version == 3 && h.language == 0) st.text.utf8 = records_are_utf8(file, h.first_record);
    // Has to come before heading_line, which translates the field names through report.byte_map
    // when the table is 8-bit.
    report_use_page(report, st.text.page);
    s.rd.ascii = false;
    s.rd.encoding = st.text.utf8 ? TextEncoding::Utf8 : TextEncoding::EightBit;
    s.rd.page = st.text.page;
    // One column more than the field's length separates it from the next; dbf_line_read and
    // heading_line lay out their text to the same width.
    for (int j = 0; j < h.field_count; ++j) map[j] = static_cast<uint16_t>(h.fields[j].length + 1);
    report.header_length = heading_line(report, st, report.second_buffer);

    const uint64_t whole = s.file_size > h.first_record
                               ? (uint64_t{s.file_size} - h.first_record) / h.record_length
                               : 0;
    if (h.records > whole) {
      if (tell_damage) alert("Part of DBF file %p is missing", s.rd.shown_name);
      // Corrected in the kept state and not just here, so that later pages stop at the same
      // record.
      st.header.records = static_cast<uint32_t>(whole);
    }
    const bool memo = std::any_of(h.fields, h.fields + h.field_count,
                                  [](const DbfField& f) { return f.type == 'M'; });
    if (memo && tell_damage) alert("Memo fields of %p show their block numbers", s.rd.shown_name);
    scan_line_at(s, 0, 0);  // the heading line
    line = 1;
    // The loop takes over at the first record, with the heading line already counted: a page of 60
    // lines holds 59 records on page 0 and 60 on later ones.
    offset = h.first_record;
  } else if (h.field_count == 0) {
    // No table: the file ended where it began.
    scan_end_of_file(s, offset);
    return scan_finish(s);
  } else {
    // A page begins at the start of a record, because scan_page_end is given such an offset. With
    // the records from 130 and a length of 20, a page at 530 begins with record 20, counted from
    // 0.
    record = static_cast<uint32_t>((offset - h.first_record) / h.record_length);
  }

  int width = 0;
  for (int j = 0; j < h.field_count; ++j) width += map[j] & kWidthMask;
  const int page_lines = page_lines_of(s.rd);
  while (!s.done) {
    // The count ends the table, not the end of the file, so the end mark after the last record is
    // never taken for a flag byte.
    if (record >= h.records) {
      scan_end_of_file(s, offset);
      break;
    }
    char flag = 0;
    if (bf_seek(file, static_cast<int64_t>(offset), 0) < 0) raise_error(kErrWorkFileIo);
    if (bf_read(file, &flag, 1) != 1) {
      if (tell_damage) alert("Part of DBF file %p is missing", s.rd.shown_name);
      scan_end_of_file(s, offset);
      break;
    }
    if (flag != '*') {
      // A full page is closed only when another record to show turns up. Deleted records at the
      // end of a table therefore do not cause an empty last page.
      if (line >= page_lines) {
        scan_page_end(s, offset);
        if (s.done) break;
        line = 0;
      }
      scan_line_at(s, line, offset);
      ++line;
    }
    // Deleted records advance offset and count as well; skipping this for them would put the two
    // out of step.
    offset += h.record_length;
    ++record;
  }
  s.width = std::min(width, kLineMax);
  return scan_finish(s);
}

int dbf_line_read(ReportFile& report, uint64_t start, uint64_t, int last_col) {
  DbfState& st = report_reader_state<DbfState>(report);
  const DbfHeader& h = st.header;
  const int space = std::min(last_col + 1, kLineMax);
  if (space <= 0 || h.field_count == 0) return 0;
  // The bytes of the fields that reach into the space.
  const int wanted = std::min(h.record_length - 1, space);
  char bytes[kLineMax];
  const int file = report.descriptor.handle;
  if (bf_seek(file, static_cast<int64_t>(start) + 1, 0) < 0) raise_error(kErrWorkFileIo);
  if (wanted > 0 && bf_read(file, bytes, wanted) != wanted) {
    alert("Part of DBF file %p is missing", report.descriptor.shown_name);
    return 0;
  }
  char* out = report.line_buffer;
  int at = 0;
  int taken = 0;
  for (int j = 0; j < h.field_count && at < space && taken < wanted; ++j) {
    const DbfField& f = h.fields[j];
    const int n = std::min({f.length, space - at, wanted - taken});
    const char* field = bytes + taken;
    const int field_start = at;
    // Needs all 8 bytes; a date cut off by the space asked for is shown as stored. 19991231
    // appears as 12/31/99, which fills the field's 8 columns just as the stored form would.
    if (f.type == 'D' && f.length == 8 && n == 8 && field[0] != ' ') {
      // YYYYMMDD as MM/DD/YY.
      const int shown = fmt_print(out + at, space - at, "%b/%b/%b", std::string_view(field + 4, 2),
                                  std::string_view(field + 6, 2), std::string_view(field + 2, 2));
      at += shown;
    } else if (f.type == 'D' && field[0] == ' ') {
      const int blanks = std::min(8, space - at);
      std::fill_n(out + at, blanks, ' ');
      at += blanks;
    } else {
      at += table_codes(report, st, field, n, out + at);
    }
    // Blanks up to the column's width, the field's length + 1.
    const int end = std::min(field_start + f.length + 1, space);
    // Measured from where the field began, because UTF-8 text may give fewer codes than bytes: 10
    // bytes that make 9 codes are followed by 2 blanks, and the next field still starts at column
    // 11.
    if (at < end) std::fill(out + at, out + end, ' ');
    at = std::max(at, end);
    taken += f.length;
  }
  return at;
}

int dbf_write(Grid& grid, const OutputRequest& request, OutputSink& sink) {
  char* conversion = sink.conversion();
  DbfHeader h;
  TableText text{false, CodePage::Cp850};
  uint64_t position;
  // Mode 'c' builds its fields from the region and sends the header through the sink ahead of the
  // records; any other mode keeps the fields of the table in the file.
  if (request.dbase_mode == 'c') {
    DbfField fields[kDbfMaxFields3];
    const int count = fields_of_region(grid, request, conversion, fields);
    uint8_t header[kDbfHeaderMax];
    const int length = new_header(request.dbase_version, fields, count, header, &h);
    if (!sink.put(
            std::string_view(reinterpret_cast<const char*>(header), static_cast<size_t>(length)))) {
      return kWriteDiskFull;
    }
    position = static_cast<uint64_t>(length);
  } else {
    if (!existing_table(request, &h, &text)) return kWriteRefused;
    // Only 'a' keeps the records there are. With the records from 130, a length of 20 and 7 kept,
    // writing starts at 270, over the old end mark. For 'r' it starts at 130.
    const uint64_t kept = request.dbase_mode == 'a' ? h.records : 0;
    position = h.first_record + kept * static_cast<uint64_t>(h.record_length);
    // Needed in any case, as existing_table has moved the position to the end of the file to learn
    // its size.
    if (::lseek(request.fd, static_cast<off_t>(position), SEEK_SET) < 0) return kWriteDiskFull;
    h.records = static_cast<uint32_t>(kept);
  }

  FieldWriter writer(h.version, text, sink);
  // Columns of the region without a field of their own are dropped by the cell callback below, so
  // they count as truncated from the start.
  bool truncated = request.columns() > h.field_count;
  // Byte 0 is the flag byte. No field is placed there, so it stays blank and marks the record as
  // not deleted.
  std::string record(static_cast<size_t>(h.record_length), ' ');
  int field_at[kDbfMaxFields3 + 1];
  field_at[0] = 1;
  for (int j = 0; j < h.field_count; ++j) field_at[j + 1] = field_at[j] + h.fields[j].length;
  const int result = writer_loop(
      grid, request, sink, CellClean::TrimBlanks,
      [&](int k, int, std::string_view cell) {
        if (k >= h.field_count) return true;
        // An existing header may give fields that together exceed its record length. This test
        // keeps the write inside `record`, and such a field is left out.
        if (field_at[k + 1] <= h.record_length) {
          writer.write(h.fields[k], cell, record.data() + field_at[k]);
        } else if (!cell.empty()) {
          truncated = true;  // a field the record length leaves no room for
        }
        return true;
      },
      [&] {
        ++h.records;
        const bool put = sink.put(record);
        // Blanked again for the next row, so a field that no cell fills does not repeat the value
        // of the row before.
        std::fill(record.begin(), record.end(), ' ');
        return put;
      });
  if (result != kWriteDone) return result;
  if (!sink.put_char(kEndOfFile)) return kWriteDiskFull;
  // Becomes the length the finished table should have, the 1 being the end mark. It is what
  // ftruncate gets for mode 'r'.
  position += static_cast<uint64_t>(request.rows()) * h.record_length + 1;

  // The header's date and count.
  const Today t = today();
  uint8_t update[7];
  int update_at;
  int update_length;
  if (h.version == 2) {
    // Version 2 has 16 bits for the count, so it stops at 65535 instead of wrapping round to a
    // small number.
    put16(update, std::min<uint32_t>(h.records, 0xFFFF));
    update[2] = static_cast<uint8_t>(t.month);
    update[3] = static_cast<uint8_t>(t.day);
    update[4] = static_cast<uint8_t>(t.year);
    update_at = 1;
    update_length = 5;
  } else {
    // Version 3 puts the year first and the count after the date, the reverse of version 2. 5
    // March 2024 is 124, 3, 5 here and 3, 5, 124 there.
    update[0] = static_cast<uint8_t>(t.year);
    update[1] = static_cast<uint8_t>(t.month);
    update[2] = static_cast<uint8_t>(t.day);
    put32(update + 3, h.records);
    update_at = 1;
    update_length = 7;
  }
  // Done after the rows and the end mark, so a write that fails earlier returns without raising
  // the count in the header.
  if (!sink.write_at(update_at, std::string_view(reinterpret_cast<const char*>(update),
                                                 static_cast<size_t>(update_length)))) {
    return kWriteDiskFull;
  }
  // The file ends at its end mark: records replaced leave none of theirs.
  if (request.dbase_mode == 'r' && ::ftruncate(request.fd, static_cast<off_t>(position)) != 0) {
    return kWriteDiskFull;
  }
  if (truncated || writer.truncated()) output_notice("Data saved in %p was truncated", request);
  return kWriteDone;
}
