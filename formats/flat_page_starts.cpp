// The page starter of Flat and Fixed-length files: where pages begin, found
// without reading what the lines hold.
//
// Line mode reads the file through a window of its bytes. Lines that cannot
// end the page (fewer than its line count, no form feed in them, each short
// enough to be one chunk) are only counted, a block of bytes at a time; the
// line that fills the page, the one after it, lines with a form feed and
// the last line of the file go through flat_walk_chunk like every line of a
// page scan, and a line longer than a chunk is read as the page scanner
// reads it. So the pages found are the pages the scanner finds.
//
// Record mode needs no reading: records are of one length.

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/error_trap.hpp"
#include "formats/flat.hpp"
#include "formats/flat_lines.hpp"
#include "report/page_scan.hpp"
#include "storage/buffered_file.hpp"

namespace {

constexpr int kGroup = 64;
constexpr int kBlock = 256;
// Bytes read into the window at once; the window keeps the rest of the line
// it stopped in before them.
constexpr int kWindowRead = 64 << 10;

// Bit k of *newlines (*form_feeds) is set when byte k of the group is a
// line feed (a form feed).
void group_masks(const char* group, uint64_t* newlines, uint64_t* form_feeds) {
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i form_feed = _mm_set1_epi8(kFormFeed);
  const auto load = [group](int k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + 16 * k));
  };
  const auto mask = [](__m128i bytes, __m128i c, int k) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, c))))
           << (16 * k);
  };
  const __m128i b0 = load(0);
  const __m128i b1 = load(1);
  const __m128i b2 = load(2);
  const __m128i b3 = load(3);
  *newlines = mask(b0, line_feed, 0) | mask(b1, line_feed, 1) | mask(b2, line_feed, 2) |
              mask(b3, line_feed, 3);
  *form_feeds = 0;
  const __m128i any_form_feed =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b0, form_feed), _mm_cmpeq_epi8(b1, form_feed)),
                   _mm_or_si128(_mm_cmpeq_epi8(b2, form_feed), _mm_cmpeq_epi8(b3, form_feed)));
  if (_mm_movemask_epi8(any_form_feed) == 0) return;
  *form_feeds = mask(b0, form_feed, 0) | mask(b1, form_feed, 1) | mask(b2, form_feed, 2) |
                mask(b3, form_feed, 3);
#else
  *newlines = 0;
  *form_feeds = 0;
  for (int k = 0; k < kGroup; ++k) {
    *newlines |= static_cast<uint64_t>(group[k] == '\n') << k;
    *form_feeds |= static_cast<uint64_t>(group[k] == kFormFeed) << k;
  }
#endif
}

// The line feeds of a block of kBlock bytes, and whether it holds a form
// feed.
struct BlockCount {
  int newlines = 0;
  bool form_feed = false;
};

BlockCount block_count(const char* block) {
  BlockCount b;
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i form_feed = _mm_set1_epi8(kFormFeed);
  __m128i counts = _mm_setzero_si128();  // line feeds per byte lane, at most kBlock / 16
  __m128i form_feeds = _mm_setzero_si128();
  for (int k = 0; k < kBlock; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
    counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, line_feed));
    form_feeds = _mm_or_si128(form_feeds, _mm_cmpeq_epi8(bytes, form_feed));
  }
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  b.newlines = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  b.form_feed = _mm_movemask_epi8(form_feeds) != 0;
#else
  for (int k = 0; k < kBlock; ++k) {
    b.newlines += block[k] == '\n';
    b.form_feed |= block[k] == kFormFeed;
  }
#endif
  return b;
}

// The file's bytes from `base` on, as far as they have been read. The
// buffer has a group's room after the bytes, so that a group may be loaded
// wherever it begins before their end.
class Window {
 public:
  Window(int handle, uint64_t base)
      : handle_(handle), base_(base), bytes_(kWindowRead + kRawLineSize + kGroup) {}

  const char* at(uint64_t offset) const { return bytes_.data() + (offset - base_); }
  int left(uint64_t offset) const { return have_ - static_cast<int>(offset - base_); }
  bool at_end() const { return at_end_; }

  // Keeps the bytes from `offset` on and reads more after them; at the end
  // of the file, at_end() becomes true. Raises -10 when the file cannot be
  // read.
  void fill_from(uint64_t offset) {
    const int keep = left(offset);
    std::memmove(bytes_.data(), at(offset), static_cast<size_t>(keep));
    base_ = offset;
    have_ = keep;
    const int room = static_cast<int>(bytes_.size()) - kGroup - have_;
    const int n = bf_read(handle_, bytes_.data() + have_, room);
    if (n < 0) raise_error(kErrWorkFileIo);
    if (n == 0) at_end_ = true;
    have_ += n;
  }

  // The file position was moved to `offset` (a line read past the window):
  // the window starts again there, empty.
  void restart(uint64_t offset) {
    base_ = offset;
    have_ = 0;
    at_end_ = false;
  }

 private:
  int handle_;
  uint64_t base_;
  std::vector<char> bytes_;
  int have_ = 0;
  bool at_end_ = false;
};

// Counts the lines of a page found.
struct StartSink {
  StartScan& s;
  void line(const char*, int, uint64_t) { ++s.lines; }
  void page_end(uint64_t next) { starts_page_end(s, next); }
  void end_of_file(uint64_t at) { starts_end_of_file(s, at); }
  bool full() const { return s.lines >= s.line_limit; }
  bool done() const { return s.done; }
};

// Counts at most `most` lines from `offset` that end in the window, before
// any form feed, each of at most kLineMax bytes with its line feed (one
// chunk); answers where the line after them begins. Whole blocks whose line
// feeds leave the count below `most` are only counted (each holds a line
// feed, so none of their lines is too long); the rest is walked a group at
// a time, line feed by line feed.
uint64_t count_lines(const Window& window, uint64_t offset, int most, int* counted) {
  const char* const start = window.at(offset);
  const int left = window.left(offset);
  int count = 0;
  int g = 0;
  for (; left - g >= kBlock; g += kBlock) {
    const BlockCount b = block_count(start + g);
    if (b.form_feed || b.newlines == 0 || count + b.newlines >= most) break;
    count += b.newlines;
  }
  // Where the line being counted begins: after the last line feed counted.
  const char* line = start;
  if (g > 0) line = static_cast<const char*>(memrchr(start + g - kBlock, '\n', kBlock)) + 1;
  for (; g < left && count < most; g += kGroup) {
    const char* const group = start + g;
    uint64_t newlines = 0;
    uint64_t form_feeds = 0;
    group_masks(group, &newlines, &form_feeds);
    if (left - g < kGroup) {
      const uint64_t inside = (uint64_t{1} << (left - g)) - 1;
      newlines &= inside;
      form_feeds &= inside;
    }
    if (form_feeds != 0) newlines &= (form_feeds & (uint64_t{0} - form_feeds)) - 1;
    for (; newlines != 0; newlines &= newlines - 1) {
      const char* end = group + __builtin_ctzll(newlines);
      if (end - line + 1 > kLineMax || count == most) break;
      line = end + 1;
      ++count;
    }
    if (newlines != 0 || form_feeds != 0 || group + kGroup - line >= kLineMax) break;
  }
  *counted = count;
  return offset + static_cast<uint64_t>(line - start);
}

void line_starts(StartScan& s) {
  ReportFile& file = s.file;
  const bool default_length = s.rd.page_length < 0;
  Window window(s.rd.handle, s.offset);
  StartSink sink{s};
  PageBreak pb;
  uint64_t pos = s.offset;
  while (!s.done) {
    if (!pb.filled) {
      int counted = 0;
      pos = count_lines(window, pos, s.line_limit - 1 - s.lines, &counted);
      s.lines += counted;
    }
    // The next line whole in the window, or a chunk's worth of it.
    const void* newline = nullptr;
    int left = window.left(pos);
    for (;;) {
      newline = std::memchr(window.at(pos), '\n', static_cast<size_t>(std::min(left, kLineMax)));
      if (newline != nullptr || left >= kLineMax || window.at_end()) break;
      window.fill_from(pos);
      left = window.left(pos);
    }
    if (left == 0) {
      starts_end_of_file(s, pos);
      break;
    }
    LineChunk chunk;
    if (newline != nullptr || (window.at_end() && left <= kLineMax)) {
      chunk.bytes = window.at(pos);
      chunk.count = newline != nullptr
                        ? static_cast<int>(static_cast<const char*>(newline) - chunk.bytes) + 1
                        : left;
      chunk.start = pos;
      chunk.end = pos + static_cast<uint64_t>(chunk.count);
      chunk.ends_file = newline == nullptr;
    } else {
      // Longer than a chunk: read as the page scanner reads it.
      if (bf_seek(s.rd.handle, static_cast<int64_t>(pos), 0) < 0) raise_error(kErrWorkFileIo);
      // (The file may have been cut short since the window was read.)
      if (!flat_read_chunk(file, s.rd, pos, file.second_buffer, &chunk)) {
        starts_end_of_file(s, pos);
        break;
      }
      window.restart(chunk.end);
    }
    pos = flat_walk_chunk(sink, pb, chunk, default_length);
    if (pos != chunk.end && !s.done) {
      if (bf_seek(s.rd.handle, static_cast<int64_t>(pos), 0) < 0) raise_error(kErrWorkFileIo);
      window.restart(pos);
    }
  }
}

// Pages of page_line_limit records; the last record may be cut short by
// the end of the file, and a page that ends there is followed by an empty
// one, as the page scanner finds.
void record_starts(StartScan& s) {
  const uint64_t size = report_file_size(s.file);
  if (size == 0) return;
  const uint64_t length = s.rd.record_length;
  uint64_t pos = s.offset;
  while (!s.done) {
    const uint64_t records = pos < size ? (size - pos + length - 1) / length : 0;
    if (records < static_cast<uint64_t>(s.line_limit)) {
      s.lines = static_cast<int>(records);
      starts_end_of_file(s, records > 0 ? size : pos);
      break;
    }
    pos = std::min(pos + length * static_cast<uint64_t>(s.line_limit), size);
    starts_page_end(s, pos);
  }
}

}  // namespace

void flat_page_starts(ReportFile& file, uint64_t offset) {
  StartScan s(file);
  if (!starts_begin(s, offset)) return;
  if (s.rd.record_length > 0) {
    record_starts(s);
  } else {
    line_starts(s);
  }
  starts_finish(s);
}
