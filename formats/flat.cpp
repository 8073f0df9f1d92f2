#include "formats/flat.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/error_trap.hpp"
#include "formats/flat_lines.hpp"
#include "report/page_scan.hpp"
#include "report/report_file.hpp"
#include "storage/buffered_file.hpp"

namespace {

bool needs_expansion(const char* text, int count) {
  return std::memchr(text, '\t', count) != nullptr || std::memchr(text, '\0', count) != nullptr;
}

// Counts the non-blank positions of one line into the histogram. Counters
// stop at their greatest value instead of wrapping. Every line of every
// page a scan passes comes through here, so the line goes in pieces of 16
// positions, which the compiler counts all at once; a line of 16 or more
// ends with the piece of its last 16 positions, where those counted already
// are left out.
void count_line(uint16_t* histogram, const char* text, int length) {
  const auto count_piece = [](uint16_t* at, const char* text_at, int from) {
    char piece[16];
    uint16_t counts[16];
    std::memcpy(piece, text_at, sizeof piece);
    std::memcpy(counts, at, sizeof counts);
    for (int k = 0; k < 16; ++k) {
      counts[k] = static_cast<uint16_t>(counts[k] +
                                        ((piece[k] != ' ') & (counts[k] != 0xFFFF) & (k >= from)));
    }
    std::memcpy(at, counts, sizeof counts);
  };
  if (length < 16) {
    for (int j = 0; j < length; ++j) {
      histogram[j] =
          static_cast<uint16_t>(histogram[j] + ((text[j] != ' ') & (histogram[j] != 0xFFFF)));
    }
    return;
  }
  int j = 0;
  for (; j + 16 <= length; j += 16) count_piece(histogram + j, text + j, 0);
  if (j < length) count_piece(histogram + length - 16, text + length - 16, j - (length - 16));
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
// are ASCII in every page) or a chunk of ASCII bytes, decoded into `codes`
// for other UTF-8 (`plain` false). Answers the text and its length in
// *length.
const char* line_codes(bool plain, ReportFile& report, const char* bytes, int* length,
                       char* codes) {
  if (plain) return bytes;
  *length = report_decode(report, bytes, *length, codes, kLineMax, true).codes;
  return codes;
}

}  // namespace

bool flat_read_chunk(ReportFile& file, const ReportDescriptor& rd, uint64_t at, char* spare,
                     LineChunk* chunk) {
  int n = 0;
  int taken = 0;
  chunk->bytes = report_read_chunk(file, rd, &n, &taken, &chunk->plain);
  if (n <= 0) return false;
  chunk->count = n;
  chunk->start = at;
  chunk->end = at + static_cast<uint64_t>(taken);
  chunk->ends_file = false;
  // A chunk without a line feed is the last line of the file or the start
  // of an over-long line, whose rest is skipped.
  if (chunk->bytes[taken - 1] != '\n') {
    bool first_piece = true;
    for (;;) {
      const int m = bf_read_line(rd.handle, spare, kLineMax);
      if (m <= 0) {
        chunk->ends_file = first_piece && taken == n;
        break;
      }
      first_piece = false;
      chunk->end += static_cast<uint64_t>(m);
      if (spare[m - 1] == '\n') break;
    }
  }
  return true;
}

namespace {

// Line mode, every line read: its characters counted into the histogram,
// its offset indexed (report/page_scan.hpp).
struct ScanSink {
  PageScan& s;
  ReportFile& report;
  uint16_t* histogram;
  char* spare;
  bool plain = false;  // the chunk's bytes are its codes

  void line(const char* text, int length, uint64_t next) {
    text = line_codes(plain, report, text, &length, report.line_buffer);
    length = count_expanded(histogram, text, length, spare);
    scan_line(s, next, length);
  }
  void page_end(uint64_t next) { scan_page_end(s, next); }
  void end_of_file(uint64_t at) { scan_end_of_file(s, at); }
  bool full() const { return scan_page_full(s); }
  bool done() const { return s.done; }
};

void scan_lines(PageScan& s, ReportFile& report, uint16_t* histogram, char* spare) {
  ScanSink sink{s, report, histogram, spare};
  PageBreak pb;
  uint64_t offset = s.offset;
  LineChunk chunk;
  while (!s.done) {
    if (!flat_read_chunk(report, s.rd, offset, spare, &chunk)) {
      scan_end_of_file(s, offset);
      return;
    }
    sink.plain = chunk.plain;
    offset = flat_walk_chunk(sink, pb, chunk, s.rd.page_length < 0);
    if (offset != chunk.end && !s.done) {
      if (bf_seek(s.rd.handle, static_cast<int64_t>(offset), 0) < 0) raise_error(kErrWorkFileIo);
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
  uint64_t offset = s.offset;
  while (!s.done) {
    const int n = bf_read(file, buffer, chunk);
    if (n <= 0) {
      scan_end_of_file(s, offset);
      return;
    }
    uint64_t next = offset + static_cast<uint64_t>(n);
    if (record_length > kLineMax && n == chunk) {
      uint64_t rest = static_cast<uint64_t>(record_length - kLineMax);
      if (s.file_size > 0)
        rest = std::min<uint64_t>(rest, s.file_size > next ? s.file_size - next : 0);
      if (bf_seek(file, static_cast<int64_t>(rest), 1) < 0) raise_error(kErrWorkFileIo);
      next += rest;
    }
    int length = n - 1;
    if (n >= 2 && buffer[n - 2] == '\r') --length;
    length = std::max(length, 0);
    const char* text = line_codes(!utf8, report, buffer, &length, report.line_buffer);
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

int flat_line_read(ReportFile& report, uint64_t start, uint64_t next, int last_col) {
  const int file = report.descriptor.handle;
  if (next <= start || last_col < 0) return 0;
  const int wanted = std::min(last_col + 1, kLineMax);
  const bool utf8 = report.descriptor.encoding == TextEncoding::Utf8;
  // The bytes of `wanted` characters: as many for an 8-bit file, up to four
  // times as many in UTF-8 (and a byte order mark).
  char* bytes = utf8 ? report.raw_buffer : report.line_buffer;
  const int count = static_cast<int>(
      std::min<uint64_t>(next - start, static_cast<uint64_t>(utf8 ? 4 * wanted + 3 : wanted)));
  if (bf_seek(file, static_cast<int64_t>(start), 0) < 0) return 0;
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
  // Positions past the last one counted hold 0. The walk through them is
  // known without walking it (a page is seldom wider than a fraction of the
  // 2000 positions, and Fnd lays out every page it passes): a rise that
  // reaches them goes on to the end unless its peak stands more than t
  // above them, and a fall that reaches them ends at the last position.
  int extent = kLineMax;
  while (extent > 0 && histogram[extent - 1] == 0) --extent;
  int min_count = 0;
  int max_count = 0;
  if (extent > 0) {
    const auto [low, high] = std::minmax_element(histogram, histogram + extent);
    min_count = extent < kLineMax ? 0 : *low;
    max_count = *high;
  }
  const int t = std::max((max_count - min_count) / 2, 1);

  int out = 0;  // next width word to write
  int start = 0;
  int p = 0;
  for (;;) {
    // Rise to the peak of the text stretch.
    int running_max = -1;
    int peak = p;
    int q = p;
    for (; q < extent; ++q) {
      const int count = histogram[q];
      if (count > running_max) {
        running_max = count;
        peak = q;
      }
      if (count < running_max - t) break;
    }
    if (q >= extent && (extent == kLineMax || running_max <= t)) break;

    // Fall to the valley of the blanks after it.
    int running_min = 0x10000;
    int valley = peak;
    for (q = peak; q < extent; ++q) {
      const int count = histogram[q];
      if (count <= running_min) {
        running_min = count;
        valley = q;
      }
      const int slack = running_min == min_count ? t / 2 : t;
      if (count > running_min + slack) break;
    }
    if (q >= extent && extent < kLineMax) {
      valley = kLineMax - 1;
      q = kLineMax;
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
