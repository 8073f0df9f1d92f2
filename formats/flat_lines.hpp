#pragma once
// Where the lines of a Flat file end and where its pages break, for the
// page scanner, which reads every line, and the page starter, which only
// counts them (formats/flat.hpp).
//
// Line mode reads one chunk per physical line: its bytes up to and
// including the line feed, or, of a longer line, the bytes of its first
// kLineMax characters with the rest of the line skipped (report_read_chunk).
// Form feeds inside a chunk split it into further lines. Offsets are the
// file's bytes, lengths characters.
//
// A page that reaches its line count ends where the next line begins, and
// what comes there is seen only when it is read: a form feed right there
// ends nothing more (the page has ended already; the next page begins after
// it), and the end of the file right there makes the page the last one. So
// a print-out of 66-line pages each followed by a form feed has as many
// pages as were printed.

#include <cstdint>
#include <cstring>

#include "report/report_file.hpp"

inline constexpr char kFormFeed = '\f';
inline constexpr char kCtrlZ = 26;

// One chunk of a physical line.
struct LineChunk {
  const char* bytes = nullptr;
  int count = 0;           // bytes of the chunk
  uint64_t start = 0;      // the offset of its first byte
  uint64_t end = 0;        // the offset after the physical line
  bool ends_file = false;  // the file ends right after the chunk, which has no line feed
  bool plain = false;      // every byte of the chunk is its own code
};

// Reads the chunk of the physical line that begins at `at`, the position of
// the file `rd` describes, and skips the rest of a longer line with `spare`
// (kLineMax bytes; not the line buffer or the raw buffer, where the chunk
// is). False at the end of the file.
[[nodiscard]] bool flat_read_chunk(ReportFile& file, const ReportDescriptor& rd, uint64_t at,
                                   char* spare, LineChunk* chunk);

// What carries over from one chunk to the next: the current page has its
// lines and ends at `filled_at` unless a form feed begins the next chunk.
struct PageBreak {
  bool filled = false;
  uint64_t filled_at = 0;
};

// Walks one chunk with the page-break rules, telling `sink`
//   line(text, length, next): a line of `length` characters (the carriage
//     return before its line feed not counted) whose bytes begin at `text`;
//     the next line begins at `next`;
//   page_end(next): the current page ends; the next one begins at `next`;
//   end_of_file(at): the file ends at `at` (the chunk is a last form feed or
//     Ctrl-Z at a line's start, which adds nothing);
//   full(): whether the current page has its lines;
//   done(): whether to stop.
// `default_length`: the page length is the default one, where a form feed
// ends the page (otherwise it is a line of its own).
// Answers where the reading goes on: the chunk's end, or, when a page ends
// inside a chunk cut from a longer line, where that page begins: a page's
// first line is read from there afresh, as a scan that starts at the page
// reads it, so the pages found do not depend on where a scan started.
template <class Sink>
uint64_t flat_walk_chunk(Sink& sink, PageBreak& pb, const LineChunk& c, bool default_length) {
  const char* buffer = c.bytes;
  const int n = c.count;
  const bool cut = c.end != c.start + static_cast<uint64_t>(n);
  // Ends the page; true when the walk stops there.
  const auto end_page = [&](uint64_t next) {
    sink.page_end(next);
    return sink.done() || (cut && next > c.start && next < c.end);
  };
  int begin = 0;
  while (begin < n && !sink.done()) {
    const char first = buffer[begin];
    if ((first == kFormFeed || first == kCtrlZ) && begin == n - 1 && c.ends_file) {
      sink.end_of_file(c.start + static_cast<uint64_t>(begin));
      break;
    }
    // Where what follows a form feed at `begin` begins.
    const uint64_t after_first = begin == n - 1 ? c.end : c.start + begin + 1;
    if (pb.filled) {
      pb.filled = false;
      if (first == kFormFeed && default_length) {
        if (end_page(after_first)) return after_first;
        ++begin;
        continue;
      }
      if (end_page(pb.filled_at)) return pb.filled_at;
    }
    if (first == kFormFeed) {
      if (default_length) {
        if (end_page(after_first)) return after_first;
      } else {
        sink.line(buffer + begin, 0, after_first);
        pb.filled = sink.full();
        pb.filled_at = after_first;
      }
      ++begin;
      continue;
    }

    // The line ends at the chunk's last byte or at a form feed before it.
    const void* form_feed = std::memchr(buffer + begin, kFormFeed, n - 1 - begin);
    const int end = form_feed != nullptr
                        ? static_cast<int>(static_cast<const char*>(form_feed) - buffer)
                        : n - 1;
    const char last = buffer[end];
    int length = end - begin;
    if (length > 0 && buffer[end - 1] == '\r') --length;
    if (last != '\n' && last != kFormFeed) ++length;

    // A form feed that ends the line begins the next one.
    const uint64_t next = last == kFormFeed ? c.start + end : c.end;
    sink.line(buffer + begin, length, next);
    pb.filled = sink.full();
    pb.filled_at = next;
    begin = last == kFormFeed ? end : n;
  }
  return c.end;
}
