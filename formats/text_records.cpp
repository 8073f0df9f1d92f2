/*
 * Lines are read through a caller's buffer while the offset advances by the raw bytes taken, so
 * stripped line ends and skipped tails still count. The two helpers work on a report line: one
 * places a value in its field, the other keeps the column wide enough for it. Both leave one
 * character for the blank between columns.
 */
#include "formats/text_records.hpp"

#include <algorithm>
#include <cstring>

#include "storage/buffered_file.hpp"

namespace {

constexpr char kCtrlZ = 26;

}  // namespace

TextLines::TextLines(int file, uint64_t offset, char* buffer)
    : file_(file), offset_(offset), line_start_(offset), buffer_(buffer) {}

bool TextLines::next(std::string_view* text) {
  line_start_ = offset_;
  cut_ = false;
  const int n = bf_read_line(file_, buffer_, kLineMax);
  if (n <= 0) return false;
  offset_ += static_cast<uint64_t>(n);
  int length = n;
  if (buffer_[n - 1] == '\n') {
    --length;
  } else {
    // The last line of the file, or the first kLineMax bytes of a longer
    // line whose rest is skipped.
    bool last = true;
    for (;;) {
      const int m = bf_read_line(file_, spare_, kLineMax);
      if (m <= 0) break;
      last = false;
      cut_ = true;
      offset_ += static_cast<uint64_t>(m);
      if (spare_[m - 1] == '\n') break;
    }
    // Only the file's final byte qualifies; if it stands alone, the offset steps back so that the
    // data ends before it.
    if (last && buffer_[length - 1] == kCtrlZ) {
      --length;
      if (length == 0) {
        offset_ = line_start_;
        return false;
      }
    }
  }
  if (length > 0 && buffer_[length - 1] == '\r') --length;
  *text = std::string_view(buffer_, static_cast<size_t>(length));
  if (line_start_ == 0 && text->substr(0, 3) == "\xEF\xBB\xBF") text->remove_prefix(3);
  return true;
}

// Each piece is clamped to the room left: "42" right-justified in width 5 from 0 returns 6, but
// with space 4 only "4" fits and 4 is returned.
int layout_field(char* out, int at, int space, std::string_view text, int width, bool left) {
  const int fill = std::max(width - static_cast<int>(text.size()), 0);
  auto blanks = [&](int count) {
    const int n = std::clamp(space - at, 0, count);
    std::memset(out + at, ' ', static_cast<size_t>(n));
    at += n;
  };
  if (!left) blanks(fill);
  const int n = std::clamp(space - at, 0, static_cast<int>(text.size()));
  std::memcpy(out + at, text.data(), static_cast<size_t>(n));
  at += n;
  if (left) blanks(fill);
  blanks(1);
  return at;
}

void widen_column(uint16_t* column_map, int column, int length) {
  if (column < 0 || column >= kLineMax) return;
  // The cap keeps a huge length out of the marker bit.
  const int wanted = std::min(length + 1, static_cast<int>(kWidthMask));
  uint16_t& word = column_map[column];
  if ((word & kWidthMask) < wanted) word = static_cast<uint16_t>((word & kMarkerBit) | wanted);
}
