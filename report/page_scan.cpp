#include "report/page_scan.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/error_trap.hpp"
#include "storage/buffered_file.hpp"
#include "storage/keyed_index.hpp"
#include "support/format.hpp"
#include "ui/message_line.hpp"

namespace {

// Puts the keys held into the LineIndex; an index failure abandons the
// command with its own code. Keys arrive in increasing order, each right
// after the one before it, so they fill the leaf the last one went to. A key
// already there (from a scan abandoned half-way) gets the same offset again.
void index_flush(ReportFile& file, LineRun& run) {
  if (run.count == 0) return;
  const int rc = ix_insert_run(file.line_index, run.offsets, run.keys, run.count);
  run.count = 0;
  if (rc < 0) raise_error(rc);
}

// Indexes (page, line) -> offset, held until the run is full.
void index_put(ReportFile& file, LineRun& run, int page, int line, uint64_t offset) {
  if (run.count == LineRun::kKeys) index_flush(file, run);
  run.keys[run.count] = line_key(page, line);
  run.offsets[run.count] = offset;
  ++run.count;
}

void index_put(PageScan& s, int page, int line, uint64_t offset) {
  index_put(s.file, s.run, page, line, offset);
}

// Whether the scan indexes the lines of the page it is on: pages not known
// before, and a known one whose lines a starter left out.
bool indexing(const PageScan& s) { return s.page >= s.rd.pages_known || s.fill_first; }

// The lines a page of the scan counts for in its "%i%% read" figure: its
// page length (66 by default). A page that ends sooner (a form feed, the
// end of the file) leaves the rest of its share done at once.
int page_share(const PageScan& s) {
  return s.rd.page_length < 0 ? kDefaultPageLines : s.rd.page_length;
}

// How far the scan has got, in the units of its figure: bytes of the file
// when the file is one page, else lines of the pages from the first one
// scanned to the one asked for. Never less than an earlier value of the
// same scan, so the figure only grows while the pages go by.
int64_t scan_done(const PageScan& s, uint64_t next) {
  if (s.rd.page_length == 0) return static_cast<int64_t>(next);
  const int share = page_share(s);
  return int64_t{s.page - s.first} * share + std::min(s.lines, share);
}

// Shows "Reading NAME page N..." with the scan's figure after it.
void show_reading(PageScan& s, uint64_t next) {
  char text[kMessageWidth + 1];
  const int n =
      fmt_print(text, kMessageWidth, "Reading %p page %l...", s.rd.shown_name, s.page + 1);
  message_show(std::string_view(text, n));
  s.progress.shown = -1;  // the figure is on the line again
  progress_update(s.progress, scan_done(s, next));
}

}  // namespace

bool scan_begin(PageScan& s, int page, bool clear_map) {
  s.rd = s.file.descriptor;
  s.pi = s.file.page;
  s.requested = page;

  // A one-page file already scanned: nothing to read again.
  if (s.rd.page_length == 0 && s.rd.pages_known == 1 && s.rd.last_page_lines >= 0) {
    s.exists = page == 0;
    s.done = true;
    return false;
  }

  const int start = std::max(std::min(page, s.rd.pages_known), 0);
  uint64_t offset = s.first_line;
  if (s.rd.pages_known >= 0) (void)report_index_find(s.file, start, 0, &offset);
  // A known page whose second line is not indexed was found by a starter
  // (or holds no line, and has nothing to index).
  uint64_t second = 0;
  s.fill_first = start < s.rd.pages_known && !report_index_find(s.file, start, 1, &second);
  if (bf_seek(s.rd.handle, static_cast<int64_t>(offset), 0) < 0) raise_error(kErrWorkFileIo);

  if (clear_map) std::memset(s.file.column_map, 0, sizeof s.file.column_map);
  // The size is asked of the file system only where it is needed: for the
  // percentage of a one-page file and to skip the rest of records longer
  // than a line (Fnd loads page after page).
  if (s.rd.page_length == 0 || s.rd.record_length > kLineMax)
    s.file_size = report_file_size(s.file);
  s.page = start;
  s.first = start;
  s.lines = 0;
  s.width = 0;
  s.offset = offset;
  s.progress = progress_start("%i%% read", s.rd.page_length == 0
                                               ? static_cast<int64_t>(s.file_size)
                                               : int64_t{page - start + 1} * page_share(s));
  show_reading(s, offset);
  if (s.rd.pages_known < start) index_put(s, start, 0, offset);
  return true;
}

void scan_line(PageScan& s, uint64_t next, int length) {
  if (indexing(s)) index_put(s, s.page, s.lines + 1, next);
  ++s.lines;
  s.width = std::max(s.width, std::min(length, kLineMax));
  progress_update(s.progress, scan_done(s, next));
}

void scan_line_at(PageScan& s, int line, uint64_t offset) {
  if (indexing(s)) index_put(s, s.page, line, offset);
  s.lines = std::max(s.lines, line + 1);
  progress_update(s.progress, s.rd.page_length != 0 ? s.lines : static_cast<int64_t>(offset));
}

void scan_need_file_size(PageScan& s) {
  if (s.file_size == 0) s.file_size = report_file_size(s.file);
}

int page_line_limit(const ReportDescriptor& rd) {
  if (rd.page_length < 0) return kDefaultPageLines;
  return rd.page_length > 0 ? std::min<int>(rd.page_length, kMaxPageLines) : kMaxPageLines;
}

bool scan_page_full(const PageScan& s) { return s.lines >= page_line_limit(s.rd); }

void scan_page_end(PageScan& s, uint64_t next) {
  if (s.page == s.requested) {
    if (s.rd.pages_known < s.page + 1) {
      s.rd.pages_known = s.page + 1;
      index_put(s, s.page + 1, 0, next);
    }
    s.pi.break_line = static_cast<int16_t>(s.lines);
    s.done = true;
    return;
  }
  if (s.page >= s.rd.pages_known) index_put(s, s.page + 1, 0, next);
  ++s.page;
  s.lines = 0;
  s.width = 0;
  show_reading(s, next);
}

void scan_end_of_file(PageScan& s, uint64_t eof) {
  const int lines = std::max(s.lines, 1);
  int reached;
  if (s.rd.last_page_lines < 0) {
    index_put(s, s.page + 1, 0, eof);
    s.rd.last_page_lines = static_cast<int16_t>(lines);
    reached = s.page;
    s.lines = lines;
  } else {
    reached = std::max(s.rd.pages_known - 1, 0);
    // A scan that started beyond the last page leaves that page with no lines.
    if (reached != s.page) {
      s.lines = 0;
      s.width = 0;
    } else {
      s.lines = lines;
    }
  }
  s.page = reached;
  s.rd.pages_known = reached + 1;
  s.pi.break_line = -1;
  s.done = true;
}

const char* scan_read_chunk(PageScan& s, int* chunk, int* taken) {
  return report_read_chunk(s.file, s.rd, chunk, taken, &s.chunk_plain);
}

const char* report_read_chunk(ReportFile& file, const ReportDescriptor& rd, int* chunk, int* taken,
                              bool* plain) {
  const int handle = rd.handle;
  if (rd.encoding == TextEncoding::EightBit) {
    const int n = std::max(bf_read_line(handle, file.line_buffer, kLineMax), 0);
    *chunk = *taken = n;
    *plain = true;
    return file.line_buffer;
  }
  char* raw = file.raw_buffer;
  int n = std::max(bf_read_line(handle, raw, kLineMax), 0);
  // A line of ASCII bytes holds as many characters: at most kLineMax.
  *plain = ascii_only(raw, n);
  if (*plain) {
    *chunk = *taken = n;
    return raw;
  }
  // Reading k more bytes adds at most k characters, so the line is read on
  // until it ends or holds kLineMax characters; decoding into the second
  // buffer counts them.
  int decoded = 0;  // bytes counted so far
  int codes = 0;    // their characters
  int cut = -1;     // the chunk's end when the line goes on past kLineMax characters
  while (n > 0) {
    const Utf8Decoded d = report_decode(file, raw + decoded, n - decoded, file.second_buffer,
                                        kLineMax - codes, raw[n - 1] == '\n');
    decoded += d.bytes;
    codes += d.codes;
    if (codes >= kLineMax) {
      cut = decoded;
      break;
    }
    if (raw[n - 1] == '\n') break;
    const int more = bf_read_line(handle, raw + n, std::min(kLineMax - codes, kRawLineSize - n));
    if (more <= 0) break;
    n += more;
  }
  *taken = n;
  *chunk = cut >= 0 ? cut : n;
  return raw;
}

bool scan_finish(PageScan& s) {
  index_flush(s.file, s.run);
  progress_update(s.progress, s.progress.total);
  s.pi.page = s.page;
  s.pi.width = static_cast<int16_t>(s.width);
  s.pi.lines = static_cast<int16_t>(s.lines);
  s.file.page = s.pi;
  s.file.descriptor = s.rd;
  s.exists = s.page == s.requested;
  return s.exists;
}

bool starts_begin(StartScan& s, uint64_t beyond) {
  s.rd = s.file.descriptor;
  s.beyond = beyond;
  if (s.rd.last_page_lines >= 0 || s.rd.pages_known < 0) return false;
  if (!report_index_find(s.file, s.rd.pages_known, 0, &s.offset) || s.offset > beyond) return false;
  if (bf_seek(s.rd.handle, static_cast<int64_t>(s.offset), 0) < 0) raise_error(kErrWorkFileIo);
  s.page = s.rd.pages_known;
  s.lines = 0;
  s.line_limit = page_line_limit(s.rd);
  return true;
}

void starts_page_end(StartScan& s, uint64_t next) {
  index_put(s.file, s.run, s.page + 1, 0, next);
  ++s.page;
  s.lines = 0;
  s.rd.pages_known = s.page;
  if (next > s.beyond) s.done = true;
}

void starts_end_of_file(StartScan& s, uint64_t eof) {
  index_put(s.file, s.run, s.page + 1, 0, eof);
  s.rd.last_page_lines = static_cast<int16_t>(std::max(s.lines, 1));
  s.rd.pages_known = s.page + 1;
  s.done = true;
}

void starts_finish(StartScan& s) {
  index_flush(s.file, s.run);
  s.file.descriptor = s.rd;
}
