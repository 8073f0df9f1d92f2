#include "formats/csv.hpp"

#include <algorithm>

#include "core/error_trap.hpp"
#include "report/page_scan.hpp"
#include "report/report_file.hpp"
#include "storage/buffered_file.hpp"

namespace {

constexpr char kCtrlZ = 26;

// Writes one blank-trimmed cell (without the delimiter before it): a plain
// number as it is, anything else enclosed in double quotes.
bool put_cell(OutputSink& sink, std::string_view text, char delimiter) {
  if (text.empty()) return sink.put("\"\"");
  if (text.find(delimiter) == std::string_view::npos && writer_is_number(text, sink.conversion())) {
    return sink.put_text(text);
  }
  // A text: enclosed in double quotes. A text that already is (marked by
  // Txt) loses its own pair; quotes inside are doubled, so no character of
  // the cell is lost.
  const std::string_view inner = writer_text(text);
  if (!sink.put_char('"')) return false;
  size_t from = 0;
  for (size_t k = 0; k < inner.size(); ++k) {
    if (inner[k] != '"') continue;
    if (!sink.put_text(inner.substr(from, k + 1 - from)) || !sink.put_char('"')) return false;
    from = k + 1;
  }
  return sink.put_text(inner.substr(from)) && sink.put_char('"');
}

}  // namespace

int csv_layout_line(std::string_view line, char delimiter, const uint16_t* width_word,
                    int width_count, char* out, int out_size) {
  int written = 0;
  auto put = [&](char c) {
    if (written < out_size) out[written++] = c;
  };
  csv_split_fields(line, delimiter, [&](int j, const CsvField& f) {
    if (j >= width_count || written >= out_size) return;
    const int width = (width_word[j] & 0x7FFF) - 1;
    const int text = f.length();
    const int fill = std::max(width - text, 0);
    if (!f.quoted) {
      for (int k = 0; k < fill; ++k) put(' ');
    }
    f.each(put);
    if (f.quoted) {
      for (int k = 0; k < fill; ++k) put(' ');
    }
    put(' ');
  });
  return written;
}

void csv_count_widths(std::string_view line, char delimiter, uint16_t* width_word) {
  csv_split_fields(line, delimiter, [&](int j, const CsvField& f) {
    if (j >= kCsvMaxFields) return;
    const int wanted = std::min(f.length() + 1, 0x7FFF);
    const int width = std::max<int>(width_word[j] & 0x7FFF, wanted);
    width_word[j] = static_cast<uint16_t>((width_word[j] & 0x8000) | width);
  });
}

int csv_write(Grid& grid, const OutputRequest& request, OutputSink& sink) {
  return writer_loop(
      grid, request, sink, CellClean::TrimBlanks,
      [&](int k, int, std::string_view text) {
        if (k > 0 && !sink.put_text_char(request.delimiter)) return false;
        return put_cell(sink, text, request.delimiter);
      },
      [&] { return sink.put("\r\n") && sink.flush(); });
}

bool csv_page_scan(ReportFile& report, int page) {
  PageScan s(report);
  if (!scan_begin(s, page, true)) return s.exists;
  uint16_t* column_map_words = report.column_map;
  char* codes = report.line_buffer;
  char* spare = report.second_buffer;
  const int file = s.rd.handle;
  const char delimiter = s.rd.delimiter;
  uint64_t offset = s.offset;
  while (!s.done) {
    int n = 0;
    int taken = 0;
    const char* bytes = scan_read_chunk(s, &n, &taken);
    if (n <= 0) {
      scan_end_of_file(s, offset);
      break;
    }
    const uint64_t line_start = offset;
    offset += static_cast<uint64_t>(taken);
    if (bytes[taken - 1] != '\n') {
      // The last line of the file, or the first kCsvLineMax characters of
      // a longer line whose rest is skipped.
      bool last_piece = taken == n;
      for (;;) {
        const int m = bf_read_line(file, spare, kCsvLineMax);
        if (m <= 0) break;
        last_piece = false;
        offset += static_cast<uint64_t>(m);
        if (spare[m - 1] == '\n') break;
      }
      if (last_piece && bytes[n - 1] == kCtrlZ) {
        --n;
        if (n == 0) {
          scan_end_of_file(s, line_start);
          break;
        }
      }
    }
    // Fields are split in codes: the delimiter is a character.
    n = report_decode(report, bytes, n, codes, kCsvLineMax, true).codes;
    csv_count_widths(std::string_view(codes, static_cast<size_t>(n)), delimiter, column_map_words);
    scan_line(s, offset, 0);
    if (scan_page_full(s)) scan_page_end(s, offset);
  }
  int width = 0;
  for (int j = 0; j < kCsvMaxFields && width < kCsvLineMax; ++j) {
    width += column_map_words[j] & 0x7FFF;
  }
  s.width = std::min(width, kCsvLineMax);
  return scan_finish(s);
}

int csv_line_read(ReportFile& report, uint64_t start, uint64_t next, int last_col) {
  if (next <= start || last_col < 0) return 0;
  const int file = report.descriptor.handle;
  // The record's bytes are read (into the raw buffer for UTF-8), its codes
  // go to the spare buffer and are laid out into the line buffer.
  const bool utf8 = report.descriptor.encoding == TextEncoding::Utf8;
  char* line_input = report.second_buffer;
  char* bytes = utf8 ? report.raw_buffer : line_input;
  const int count = static_cast<int>(
      std::min<uint64_t>(next - start, utf8 ? kRawLineSize : static_cast<uint64_t>(kCsvLineMax)));
  if (bf_seek(file, static_cast<int64_t>(start), 0) < 0) raise_error(kErrWorkFileIo);
  int n = bf_read_line(file, bytes, count);
  if (n <= 0) return 0;
  if (bytes[n - 1] == kCtrlZ) --n;
  n = report_decode(report, bytes, n, line_input, kCsvLineMax, true).codes;
  return csv_layout_line(std::string_view(line_input, static_cast<size_t>(n)),
                         report.descriptor.delimiter, report.column_map, kCsvMaxFields,
                         report.line_buffer, std::min(last_col + 1, kCsvLineMax));
}
