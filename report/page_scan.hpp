#pragma once
// The common frame of every format's page scanner.
//
// A scanner reads the Report File line by line from the start of the first
// page it needs and tells the frame about every line end, page end and the
// end of the file. The frame indexes the lines of pages not scanned before,
// decides where pages end, shows the "Reading %p page %i..." progress and
// finally stores the page and the descriptor in the ReportFile. A scanner
// looks like:
//
//   PageScan s(file);
//   if (!scan_begin(s, page, /*clear_map=*/true)) return s.exists;
//   while (!s.done) {
//     ... read one line; on end of file: scan_end_of_file(s, offset); break;
//     scan_line(s, offset_after_line, length);
//     if (scan_page_full(s)) scan_page_end(s, offset_after_line);
//   }
//   ... finish the column widths in file.column_map ...
//   return scan_finish(s);
//
// Nothing global changes before scan_finish, so a scan abandoned by a raised
// error leaves the Report File state as it was (the index may hold keys of
// some of the lines read so far; inserting them again changes nothing).
//
// A page found by a page starter (below) is known but holds only its first
// line in the LineIndex: the first scan of it indexes the others.

#include <cstdint>

#include "report/report_file.hpp"
#include "ui/message_line.hpp"

// Keys of lines found and not yet in the LineIndex: they go in as one run
// when the run is full and when the scan finishes.
struct LineRun {
  static constexpr int kKeys = 256;
  int count = 0;
  int64_t keys[kKeys];
  uint64_t offsets[kKeys];
};

struct PageScan {
  explicit PageScan(ReportFile& report) : file(report) {}
  ReportFile& file;
  ReportDescriptor rd;  // working copies, stored back by scan_finish
  PageInfo pi;
  int requested = 0;    // the page asked for
  int first = 0;        // the first page scanned
  int page = 0;         // the page being scanned
  int lines = 0;        // lines of that page so far
  int width = 0;        // widest line of that page so far
  uint64_t offset = 0;  // file offset where the scan started (set by scan_begin)
  // Where page 0's first line begins when nothing is indexed yet: after a
  // header that is no line of the report (set before scan_begin).
  uint64_t first_line = 0;
  // The file's size, for the percentage of one-page files and the records
  // longer than a line; 0 otherwise.
  uint64_t file_size = 0;
  Progress progress;  // the "%i%% read" figure, from the first page to the one asked for
  LineRun run;
  // The first page is known, its lines not indexed yet (a starter found it).
  bool fill_first = false;
  // The last chunk's bytes are its codes (scan_read_chunk).
  bool chunk_plain = false;
  bool done = false;    // the requested page ended, or the file did
  bool exists = false;  // result of the scan
};

// Steps 1-3 of a scan: copies the state, handles the one-page file already
// scanned (answers false with s.exists set), finds and seeks to the start
// offset of the first page to scan, clears the column map when asked,
// shows the progress message and indexes that page's first line. The
// "%i%% read" figure counts the whole scan (the bytes of a one-page file,
// else the lines of the pages up to the one asked for), so it only grows as
// page after page is read on the way.
// Answers true when the caller must read lines. Raises -10 on a failed seek.
// Requires: a Report File is open; page >= 0.
[[nodiscard]] bool scan_begin(PageScan& s, int page, bool clear_map);

// A line of `length` characters ended; the next line begins at `next`.
// Indexes that next line (on pages not scanned before), counts the line,
// widens the page and updates the percentage.
void scan_line(PageScan& s, uint64_t next, int length);

// For readers whose lines are found record by record (a worksheet's rows,
// which may skip numbers; a table's records, between which deleted ones lie):
// line `line` of the current page begins at `offset`. Indexes it on pages
// not scanned before, makes the page hold at least line + 1 lines and
// updates the percentage. The caller keeps the page width.
// Requires: 0 <= line < kMaxPageLines.
void scan_line_at(PageScan& s, int line, uint64_t offset);

// Sets s.file_size from the file system where scan_begin left it 0 (it
// stays 0 when the size cannot be had): for readers whose headers and
// records claim lengths that the file must hold.
void scan_need_file_size(PageScan& s);

// The lines that fill a page: 66 with the default page length, page_length
// when positive, and never more than kMaxPageLines.
[[nodiscard]] int page_line_limit(const ReportDescriptor& rd);

// True when the current page has reached its line limit (page_line_limit).
[[nodiscard]] bool scan_page_full(const PageScan& s);

// The current page ends here; the next page begins at `next`. Ends the scan
// when this was the requested page, else starts the next page.
void scan_page_end(PageScan& s, uint64_t next);

// The file ends at `eof`. A last line without a line end has been counted
// like any other; a final line end starts no further line. A page with no
// line at all (an empty file, or a page that begins at the end of the file)
// counts one empty line. Records the end of the file and ends the scan.
void scan_end_of_file(PageScan& s, uint64_t eof);

// The first chunk of the next physical line: the line's bytes up to and
// including its line feed, or, of a longer line, the bytes of its first
// kLineMax characters (so a position counts characters whatever the
// encoding, and the characters of an over-long line shown are the same in
// every encoding). The bytes are in the line buffer for an 8-bit file, in
// the raw buffer for a UTF-8 one (the second buffer is used meanwhile); the
// answer points at them, with their count in *chunk (0 at the end of the
// file) and the bytes taken from the file in *taken: a UTF-8 chunk may have
// taken bytes past its end, where the rest of an over-long line begins.
// *plain tells that every byte of the chunk is its own code: an 8-bit file,
// or a UTF-8 line of ASCII bytes only. Read from the position of the file
// `rd` describes, in its encoding.
const char* report_read_chunk(ReportFile& file, const ReportDescriptor& rd, int* chunk, int* taken,
                              bool* plain);
// report_read_chunk for a scan, *plain in s.chunk_plain.
const char* scan_read_chunk(PageScan& s, int* chunk, int* taken);

// Step 7: puts the keys still held into the LineIndex, shows 100%, stores
// the page (page, width, lines, break_line) and
// the descriptor; answers whether the requested page was reached.
// Requires: s.done.
[[nodiscard]] bool scan_finish(PageScan& s);

// ---- Page starts ----
//
// The frame of a format's page starter (ReaderRow::starts). The starter
// reads on from where the first page not known begins, without looking at
// what the lines hold beyond what ends them, and tells the frame where each
// page ends and where the file does. Each page found goes into the
// LineIndex with its first line only; the reading stops once a page begins
// beyond the offset asked for. Nothing is shown and the current page stays
// as it is. A starter looks like:
//
//   StartScan s(file);
//   if (!starts_begin(s, offset)) return;
//   while (!s.done) {
//     ... read on; on end of file: starts_end_of_file(s, offset); break;
//     ... count the lines in s.lines; where the page ends:
//     starts_page_end(s, next);
//   }
//   starts_finish(s);
//
// As with a page scan, the Report File's state changes only in
// starts_finish.
struct StartScan {
  explicit StartScan(ReportFile& report) : file(report) {}
  ReportFile& file;
  ReportDescriptor rd;  // working copy, stored back by starts_finish
  uint64_t beyond = 0;  // the reading ends once a page begins past this offset
  int page = 0;         // the page being read
  int lines = 0;        // lines of that page so far
  int line_limit = 0;   // the lines that fill a page (page_line_limit)
  uint64_t offset = 0;  // where the reading starts (set by starts_begin)
  LineRun run;
  bool done = false;
};

// Copies the descriptor and finds where the first page not known begins.
// Answers false when there is nothing to find: the end of the file is
// known, nothing is known yet, or a known page begins beyond `beyond`
// already. Raises -10 on a failed seek to that offset.
[[nodiscard]] bool starts_begin(StartScan& s, uint64_t beyond);

// The current page ends; the next one begins at `next`. Ends the reading
// when that is beyond the offset asked for.
void starts_page_end(StartScan& s, uint64_t next);

// The file ends at `eof`: the current page is the last one, of s.lines
// lines (one empty line when it has none). Ends the reading.
void starts_end_of_file(StartScan& s, uint64_t eof);

// Puts the keys still held into the LineIndex and stores the descriptor.
void starts_finish(StartScan& s);
