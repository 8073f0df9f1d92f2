#include "formats/flat.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/error_trap.hpp"
#include "report/page_scan.hpp"
#include "report/report_file.hpp"
#include "storage/buffered_file.hpp"

namespace {

constexpr char kFormFeed = '\f';
constexpr char kCtrlZ = 26;

bool needs_expansion(const char* text, int count) {
  return std::memchr(text, '\t', count) != nullptr || std::memchr(text, '\0', count) != nullptr;
}

// Counts the non-blank positions of one line into the histogram. Counters
// stop at their greatest value instead of wrapping.
void count_line(uint16_t* histogram, const char* text, int length) {
  for (int j = 0; j < length; ++j) {
    if (text[j] != ' ' && histogram[j] != 0xFFFF) ++histogram[j];
  }
}

// Counts the first `length` characters of `text` (expanding tabs and NULs
// into `spare` when there are any) and answers the length after expansion.
int count_expanded(uint16_t* histogram, const char* text, int length, char* spare) {
  if (needs_expansion(text, length)) {
    std::memcpy(spare, text, length);
    length = expand_tabs(spare, length, kLineMax);
    text = spare;
  }
  count_line(histogram, text, length);
  return length;
}

// The codes of a line's `length` bytes for counting: the bytes themselves
// for an 8-bit file (the histogram only tells blanks, tabs and NULs, which
// are ASCII in every page), decoded into `codes` for a UTF-8 one. Answers
// the text and its length in *length.
const char* line_codes(ReportFile& report, const char* bytes, int* length, char* codes) {
  if (report.descriptor.encoding == TextEncoding::EightBit) return bytes;
  *length = report_decode(report, bytes, *length, codes, kLineMax, true).codes;
  return codes;
}

// Line mode. Each chunk is one physical line, or its first kLineMax
// characters; form feeds inside it split it into further lines. Offsets
// are the file's bytes, lengths and positions characters.
void scan_lines(PageScan& s, ReportFile& report, uint16_t* histogram, char* spare) {
  const int file = s.rd.handle;
  uint32_t offset = s.offset;
  while (!s.done) {
    int n = 0;
    int taken = 0;
    const char* buffer = scan_read_chunk(s, &n, &taken);
    if (n <= 0) {
      scan_end_of_file(s, offset);
      return;
    }
    const uint32_t chunk_start = offset;
    offset += static_cast<uint32_t>(taken);

    // A chunk without a line feed is the last line of the file or the start
    // of an over-long line, whose rest is skipped.
    bool file_ends_after_chunk = false;
    if (buffer[taken - 1] != '\n') {
      bool first_piece = true;
      for (;;) {
        const int m = bf_read_line(file, spare, kLineMax);
        if (m <= 0) {
          file_ends_after_chunk = first_piece && taken == n;
          break;
        }
        first_piece = false;
        offset += static_cast<uint32_t>(m);
        if (spare[m - 1] == '\n') break;
      }
    }

    int begin = 0;
    while (begin < n && !s.done) {
      const char first = buffer[begin];
      if ((first == kFormFeed || first == kCtrlZ) && begin == n - 1 && file_ends_after_chunk) {
        // A final form feed or Ctrl-Z adds nothing: the file ends before it.
        offset = chunk_start + static_cast<uint32_t>(begin);
        break;
      }
      if (first == kFormFeed) {
        const uint32_t next = begin == n - 1 ? offset : chunk_start + begin + 1;
        if (s.rd.page_length < 0) {
          scan_page_end(s, next);
        } else {
          scan_line(s, next, 0);
          if (scan_page_full(s)) scan_page_end(s, next);
        }
        ++begin;
        continue;
      }

      int end = begin;
      while (end < n - 1 && buffer[end] != kFormFeed) ++end;
      const char last = buffer[end];
      const int index = end - begin;
      int length = index;
      if (index > 0 && buffer[end - 1] == '\r') --length;
      if (last != '\n' && last != kFormFeed) ++length;

      // A form feed that ends the line begins the next one.
      const uint32_t next = last == kFormFeed ? chunk_start + end : offset;
      const char* text = line_codes(report, buffer + begin, &length, report.line_buffer);
      length = count_expanded(histogram, text, length, spare);
      scan_line(s, next, length);
      if (scan_page_full(s)) scan_page_end(s, next);
      begin = last == kFormFeed ? end : n;
    }
  }
}

// Record mode: every record is one line of the page; a record is its
// bytes, the characters they hold.
void scan_records(PageScan& s, ReportFile& report, uint16_t* histogram, char* spare,
                  int record_length) {
  const int file = s.rd.handle;
  const bool utf8 = s.rd.encoding == TextEncoding::Utf8;
  char* buffer = utf8 ? report.raw_buffer : report.line_buffer;
  const int chunk = std::min(record_length, kLineMax);
  uint32_t offset = s.offset;
  while (!s.done) {
    const int n = bf_read(file, buffer, chunk);
    if (n <= 0) {
      scan_end_of_file(s, offset);
      return;
    }
    uint32_t next = offset + static_cast<uint32_t>(n);
    if (record_length > kLineMax && n == chunk) {
      uint32_t rest = static_cast<uint32_t>(record_length - kLineMax);
      if (s.file_size > 0) rest = std::min(rest, s.file_size > next ? s.file_size - next : 0u);
      if (bf_seek(file, rest, 1) < 0) raise_error(kErrWorkFileIo);
      next += rest;
    }
    int length = n - 1;
    if (n >= 2 && buffer[n - 2] == '\r') --length;
    length = std::max(length, 0);
    const char* text = line_codes(report, buffer, &length, report.line_buffer);
    length = count_expanded(histogram, text, length, spare);
    scan_line(s, next, length);
    if (scan_page_full(s)) scan_page_end(s, next);
    offset = next;
  }
}

}  // namespace

bool flat_page_scan(ReportFile& report, int page) {
  PageScan s(report);
  if (!scan_begin(s, page, true)) return s.exists;
  const int record_length = report.descriptor.record_length;
  uint16_t* histogram = report.column_map;
  if (record_length > 0) {
    scan_records(s, report, histogram, report.second_buffer, record_length);
    if (s.lines > 0) s.width = std::min(record_length, kLineMax);
  } else {
    scan_lines(s, report, histogram, report.second_buffer);
  }
  detect_columns(histogram);
  return scan_finish(s);
}

int flat_line_read(ReportFile& report, uint32_t start, uint32_t next, int last_col) {
  const int file = report.descriptor.handle;
  if (next <= start || last_col < 0) return 0;
  const int wanted = std::min(last_col + 1, kLineMax);
  const bool utf8 = report.descriptor.encoding == TextEncoding::Utf8;
  // The bytes of `wanted` characters: as many for an 8-bit file, up to four
  // times as many in UTF-8 (and a byte order mark).
  char* bytes = utf8 ? report.raw_buffer : report.line_buffer;
  const int count = static_cast<int>(
      std::min<uint32_t>(next - start, static_cast<uint32_t>(utf8 ? 4 * wanted + 3 : wanted)));
  if (bf_seek(file, start, 0) < 0) return 0;
  int n = bf_read(file, bytes, count);
  if (n <= 0) return 0;
  if (report.descriptor.record_length == 0) {
    const auto line_end = [](char c) { return c == '\n' || c == '\r'; };
    if (line_end(bytes[n - 1])) {
      --n;
      if (n > 0 && line_end(bytes[n - 1])) --n;
    }
  }
  char* buffer = report.line_buffer;
  n = report_decode(report, bytes, n, buffer, wanted, true).codes;
  if (needs_expansion(buffer, n)) n = expand_tabs(buffer, n, kLineMax);
  return std::min(n, last_col + 1);
}

int expand_tabs(char* text, int count, int limit) {
  assert(limit <= kLineMax);
  char out[kLineMax];
  int pos = 0;
  for (int i = 0; i < count && pos < limit; ++i) {
    const char c = text[i];
    if (c == '\t') {
      const int blanks = std::min(8 - pos % 8, limit - pos - 1);
      std::memset(out + pos, ' ', std::max(blanks, 0));
      pos += std::max(blanks, 0);
    } else {
      out[pos++] = c == '\0' ? ' ' : c;
    }
  }
  std::memcpy(text, out, pos);
  return pos;
}

void detect_columns(uint16_t* histogram) {
  const auto [low, high] = std::minmax_element(histogram, histogram + kLineMax);
  const int min_count = *low;
  const int t = std::max((*high - min_count) / 2, 1);

  int out = 0;  // next width word to write
  int start = 0;
  int p = 0;
  for (;;) {
    // Rise to the peak of the text stretch.
    int running_max = -1;
    int peak = p;
    int q = p;
    for (; q < kLineMax; ++q) {
      const int count = histogram[q];
      if (count > running_max) {
        running_max = count;
        peak = q;
      }
      if (count < running_max - t) break;
    }
    if (q >= kLineMax) break;

    // Fall to the valley of the blanks after it.
    int running_min = 0x10000;
    int valley = peak;
    for (q = peak; q < kLineMax; ++q) {
      const int count = histogram[q];
      if (count <= running_min) {
        running_min = count;
        valley = q;
      }
      const int slack = running_min == min_count ? t / 2 : t;
      if (count > running_min + slack) break;
    }
    histogram[out++] = static_cast<uint16_t>(valley - start + 1);
    if (q >= kLineMax) break;
    start = p = valley + 1;
  }
  histogram[out] = kLineMax;
}

// ---- writing ----

int flat_write(Grid& grid, const OutputRequest& request, OutputSink& sink) {
  const int last = request.columns() - 1;
  return writer_loop(
      grid, request, sink, CellClean::Unquote,
      [&](int k, int width, std::string_view text) {
        if (k == last) return sink.put_text(text);
        return sink.put_text(text) && sink.put_blanks(width - static_cast<int>(text.size()));
      },
      [&] { return sink.put("\r\n") && sink.flush(); });
}

int fixed_write(Grid& grid, const OutputRequest& request, OutputSink& sink) {
  const int length = request.record_length;
  int left = length;  // space left in the record
  return writer_loop(
      grid, request, sink, CellClean::Unquote,
      [&](int, int width, std::string_view text) {
        const int field = std::min(std::max(width, static_cast<int>(text.size())), left);
        const int shown = std::min(static_cast<int>(text.size()), field);
        left -= field;
        return sink.put_text(text.substr(0, static_cast<size_t>(shown))) &&
               sink.put_blanks(field - shown);
      },
      [&] {
        const bool ok = sink.put_blanks(left) && sink.flush();
        left = length;
        return ok;
      });
}
