/*
 * Turns the bytes of the Report File into numbered pages of lines. Attaching or opening a file
 * fills the descriptor, settles the encoding and loads page 0 through the scan routine of the
 * file's format. An index maps page and line to a byte offset; a line is fetched by looking up its
 * offset and the next one and giving that range to the format's line reader. While a memory page
 * is active, its text is served in place of the file's. Readers must be installed before a load,
 * and the index must exist, or load_page returns false. Negative index codes are raised as errors.
 */
#include "report/report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "core/error_trap.hpp"
#include "storage/buffered_file.hpp"
#include "storage/keyed_index.hpp"
#include "storage/near_heap.hpp"
#include "support/format.hpp"
#include "ui/message_line.hpp"

namespace {

// A format outside the table is clamped to its nearest row, so the index stays in bounds; the row
// must have been installed already.
const ReaderRow& reader_of(const ReportFile& file, ReportFormat format) {
  const ReaderRow& row = file.readers[std::clamp(static_cast<int>(format), 0, kFormatCount - 1)];
  assert(row.scan != nullptr && row.read != nullptr && "report_install_reader first");
  return row;
}

// Puts the column map back when a page load is abandoned half-way, so that
// the current page keeps its layout.
class ColumnMapGuard {
 public:
  explicit ColumnMapGuard(ReportFile& file) : file_(file) {
    std::memcpy(copy_, file.column_map, sizeof copy_);
  }
  // Without commit() the words copied at construction go back, widths and markers alike.
  ~ColumnMapGuard() {
    if (!committed_) std::memcpy(file_.column_map, copy_, sizeof copy_);
  }
  ColumnMapGuard(const ColumnMapGuard&) = delete;
  ColumnMapGuard& operator=(const ColumnMapGuard&) = delete;
  void commit() { committed_ = true; }

 private:
  ReportFile& file_;
  uint16_t copy_[kLineMax];
  bool committed_ = false;
};

// Frees every slot of a memory page and makes it inactive.
void free_page(MemoryPage& memory) {
  for (int line = 0; line < kMemoryPageLines; ++line) {
    mem_free(memory.text[line]);
    memory.text[line] = nullptr;
    memory.length[line] = 0;
  }
  memory.active = false;
}

// When no index can be created, line_index keeps its value and load_page goes on refusing. On
// success position 0 gets its marker at once, as report_check demands one whenever an index is
// open.
void index_create(ReportFile& file) {
  const VmPtr header = ix_create(kIxNodeSize, kIxFillRuns, kIxKeyTypeWide);
  if (header == 0) return;
  file.line_index = ix_open(header);
  file.column_map[0] |= kMarkerBit;
}

// Sets the open file's encoding from its first kEncodingSniffBytes and the
// choice of the command line.
// The formats whose files are text: a NUL byte in one says it is something
// else.
bool text_format(ReportFormat format) {
  return format == ReportFormat::Flat || format == ReportFormat::Csv ||
         format == ReportFormat::Dif || format == ReportFormat::Sylk;
}

// Uses raw_buffer as scratch space and moves the file position, so it runs before the first page
// is loaded. The flags for the one-time messages start afresh here for each file.
void find_encoding(ReportFile& file) {
  ReportDescriptor& rd = file.descriptor;
  const EncodingChoice& choice = file.encoding_choice;
  Utf8Sniffer sniffer;
  bool whole = false;
  file.binary_pending = false;
  if (bf_seek(rd.handle, 0, 0) >= 0) {
    char* piece = file.raw_buffer;
    // Reads piece by piece up to the sniffing limit and stops early once the verdict is EightBit,
    // which more bytes need not confirm. A read of 0 or less counts as the end of the file.
    for (int seen = 0; seen < kEncodingSniffBytes;) {
      const int n = bf_read(rd.handle, piece, std::min(kRawLineSize, kEncodingSniffBytes - seen));
      if (n <= 0) {
        whole = true;
        break;
      }
      // Only the start of the first piece is searched for a NUL, and only for text formats, since
      // the other formats may hold NUL bytes by nature.
      if (seen == 0) {
        file.binary_pending = text_format(rd.format) &&
                              std::memchr(piece, 0, std::min(n, kBinarySniffBytes)) != nullptr;
      }
      sniffer.feed(piece, n);
      if (sniffer.verdict() == Utf8Sniffer::Verdict::EightBit) break;
      seen += n;
    }
  }
  // A sequence cut off by the end of the part looked at goes on after it.
  const Utf8Sniffer::Verdict verdict = whole ? sniffer.finish() : sniffer.verdict();
  rd.ascii = verdict == Utf8Sniffer::Verdict::Ascii;
  rd.page = choice.page;
  switch (choice.force) {
    // Pure ASCII is handled as UTF-8 too, as the bytes mean the same there; rd.ascii records the
    // difference, and report_encoding_name then gives no name.
    case EncodingChoice::Force::Detect:
      rd.encoding =
          verdict == Utf8Sniffer::Verdict::EightBit ? TextEncoding::EightBit : TextEncoding::Utf8;
      break;
    case EncodingChoice::Force::Utf8:
      rd.encoding = TextEncoding::Utf8;
      break;
    case EncodingChoice::Force::EightBit:
      rd.encoding = TextEncoding::EightBit;
      break;
  }
  file.byte_map = ByteMap(rd.page);
  file.not_utf8_pending = false;
  file.not_utf8_told = false;
}

}  // namespace

ReportFile::~ReportFile() { memory_page_clear(*this); }

void report_install_reader(ReportFile& file, ReportFormat format, const ReaderRow& row) {
  file.readers[std::clamp(static_cast<int>(format), 0, kFormatCount - 1)] = row;
}

const ReaderRow& report_reader(const ReportFile& file, ReportFormat format) {
  return reader_of(file, format);
}

// The index is keyed by page and line and holds the byte offset where that line starts.
void report_index_put(ReportFile& file, int64_t page, int line, uint64_t offset) {
  const int rc = ix_insert(file.line_index, offset, line_key(page, line));
  if (rc < 0) raise_error(rc);
}

// A missing key is an ordinary answer, false; only negative codes raise an error.
bool report_index_find(const ReportFile& file, int64_t page, int line, uint64_t* offset) {
  const int rc = ix_find(file.line_index, offset, line_key(page, line));
  if (rc < 0) raise_error(rc);
  return rc == 1;
}

// Without an open file, or when the size cannot be had (negative), the answer is 0.
uint64_t report_file_size(const ReportFile& file) {
  if (file.descriptor.handle < 0) return 0;
  return static_cast<uint64_t>(std::max<int64_t>(bf_size(file.descriptor.handle), 0));
}

// The byte map is derived from the page, so the two are changed together; setting one alone would
// translate 8-bit bytes by the wrong table.
void report_use_page(ReportFile& file, CodePage page) {
  ReportDescriptor& rd = file.descriptor;
  if (rd.page == page) return;
  rd.page = page;
  file.byte_map = ByteMap(page);
}

void report_store_init(ReportFile& file) {
  if (file.line_index < 0) index_create(file);
}

// Handle and index are set to -1 after closing, so a second call closes nothing twice.
void report_store_close(ReportFile& file) {
  if (file.descriptor.handle >= 0) bf_close(file.descriptor.handle);
  file.descriptor.handle = -1;
  file.reader_state.reset();
  memory_page_clear(file);
  if (file.line_index >= 0) ix_close(file.line_index);
  file.line_index = -1;
}

// The old file's memory text, line offsets and reader state are dropped before the new file is
// scanned, since the index keys hold no file name and old offsets would be taken for the new
// file's.
void report_file_attach(ReportFile& file, std::string_view name, int handle, ReportFormat format,
                        int page_length, int record_length, char delimiter) {
  memory_page_clear(file);
  if (file.line_index < 0) {
    index_create(file);
  } else {
    message_show("Initializing new file...");
    ix_clear(file.line_index);
  }
  // Attaching the handle already in use must not close it, for it is read right below.
  if (file.descriptor.handle >= 0 && file.descriptor.handle != handle) {
    bf_close(file.descriptor.handle);
  }
  ReportDescriptor rd;
  rd.handle = static_cast<int16_t>(handle);
  rd.name = std::string(name);
  rd.shown_name = utf8_to_text(name, file.encoding_choice.page);
  rd.format = format;
  rd.page_length = static_cast<int16_t>(page_length < 0 ? -1 : page_length);
  // Only Fixed format has a record length; other formats get 0 whatever the caller passed.
  rd.record_length = static_cast<uint16_t>(rd.format == ReportFormat::Fixed ? record_length : 0);
  rd.delimiter = delimiter;
  file.descriptor = rd;
  // No page is current until load_page has run, so no fetch takes the old file's page for the new
  // one's.
  file.page.page = -1;
  file.header_length = 0;
  file.reader_state.reset();
  // Comes before load_page because report_decode follows the encoding set here.
  find_encoding(file);

  // An empty or unreadable file still becomes the Report File.
  (void)load_page(file, 0);
}

// Directories, pipes and devices are refused with -1 before any open is tried.
int report_file_open(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return bf_open(name.c_str(), 0);
}

// Repeats the checks of report_file_open to find the one that failed. O_NONBLOCK keeps the trial
// open from waiting. When nothing fails this time, the text for too many open files is given.
std::string report_file_open_reason(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "Not a regular file";
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return std::strerror(EMFILE);
}

// Tries the name as UTF-8 first, then in the 8-bit code page, for names stored on disk in that
// form. The second try is skipped when the name cannot be encoded or comes out the same, as a
// plain ASCII name does. *name ends as the form that opened, or as UTF-8 when neither did.
int report_file_open_typed(const ReportFile& file, std::string_view typed, std::string* name) {
  *name = text_to_utf8(typed);
  int handle = report_file_open(*name);
  if (handle >= 0) return handle;
  std::string eight_bit(typed.size(), '\0');
  if (char_table().encode_8bit(file.encoding_choice.page, typed, eight_bit.data()) == 0 &&
      eight_bit != *name) {
    handle = report_file_open(eight_bit);
    if (handle >= 0) *name = eight_bit;
  }
  return handle;
}

// Unlike report_file_attach this keeps the descriptor's format, page length and delimiter, which
// were set beforehand. It clears no index, so it is for the first file only.
void report_open_initial(ReportFile& file, std::string_view name, int handle) {
  ReportDescriptor& rd = file.descriptor;
  rd.handle = static_cast<int16_t>(handle);
  rd.name = std::string(name);
  rd.shown_name = utf8_to_text(name, file.encoding_choice.page);
  rd.pages_known = -1;
  rd.last_page_lines = -1;
  if (rd.format != ReportFormat::Fixed) rd.record_length = 0;
  find_encoding(file);
  if (load_page(file, 0)) {
    memory_page_clear(file);
  } else {
    // The status text takes an empty name to mean that there is no Report File.
    rd.name.clear();
    rd.shown_name.clear();
  }
}

const char* report_encoding_name(const ReportDescriptor& rd) {
  if (rd.ascii) return nullptr;
  if (rd.encoding == TextEncoding::Utf8) return "utf8";
  return codepage_name(rd.page);
}

Utf8Decoded report_decode(ReportFile& file, const char* in, int length, char* out, int max_codes,
                          bool at_end) {
  const ReportDescriptor& rd = file.descriptor;
  if (rd.encoding == TextEncoding::EightBit) {
    // One byte gives one character here, so the count is the smaller of the two limits, and a
    // negative length gives 0: 300 bytes with room for 255 give 255.
    const int n = std::clamp(std::min(length, max_codes), 0, max_codes);
    file.byte_map.translate(char_table(), in, n, out);
    return Utf8Decoded{n, n, 0};
  }
  const Utf8Decoded d = char_table().decode_utf8(in, length, out, max_codes, at_end, rd.page);
  // Decoding only notes the bad bytes; report_tell_not_utf8 shows the message later, and once it
  // has, the flag is not raised again for this file.
  if (d.invalid > 0 && !file.not_utf8_told) file.not_utf8_pending = true;
  return d;
}

void report_tell_not_utf8(ReportFile& file) {
  if (!file.not_utf8_pending) return;
  // The flags change before the message is shown, so the alert comes once per file however many
  // lines have such bytes.
  file.not_utf8_pending = false;
  file.not_utf8_told = true;
  char line[200];
  const int n = fmt_print(line, sizeof line, "Bytes of %p that are not UTF-8 show as %p",
                          file.descriptor.shown_name, codepage_name(file.descriptor.page));
  message_alert(std::string_view(line, static_cast<size_t>(n)));
}

void report_tell_binary(ReportFile& file) {
  if (!file.binary_pending) return;
  file.binary_pending = false;
  char line[200];
  const int n =
      fmt_print(line, sizeof line, "%p looks like a binary file", file.descriptor.shown_name);
  message_alert(std::string_view(line, static_cast<size_t>(n)));
}

bool load_page(ReportFile& file, int page) {
  const ReportDescriptor& rd = file.descriptor;
  if (page < 0 || rd.handle < 0 || file.line_index < 0) return false;
  ColumnMapGuard guard(file);
  // A scan that passes pages ends a figure on each; the terminal gets the
  // last one when the scan ends.
  const ProgressBatch batch;
  const bool exists = reader_of(file, rd.format).scan(file, page);
  // Markers are rebuilt from the widths whether or not the page exists. The commit comes last, so
  // a load abandoned before this point brings the former map back.
  reset_markers(file);
  guard.commit();
  return exists;
}

namespace {

// Characters first_col .. last_col of a Report File line whose bytes are
// [start, next), through the format's line reader. In Flat format a line
// that begins with a form feed is that one character.
std::string_view line_between(ReportFile& file, uint64_t start, uint64_t next, int first_col,
                              int last_col) {
  const ReportDescriptor& rd = file.descriptor;
  const int produced =
      std::clamp(reader_of(file, rd.format).read(file, start, next, last_col), 0, kLineMax);
  const char* text = file.line_buffer;
  if (rd.format == ReportFormat::Flat && produced > 0 && text[0] == '\f') return {text, 1};
  // last_col is inclusive. With 15 characters produced, asking for 10..19 gives the 5 at 10..14;
  // asking from 15 on gives none.
  const int length = std::min(produced, last_col + 1) - first_col;
  if (length <= 0) return {};
  return {text + first_col, static_cast<size_t>(length)};
}

// The dBASE header line, shown as line 0 of page 0.
bool is_header_line(const ReportFile& file, int page, int line) {
  return file.descriptor.format == ReportFormat::Dbf && page == 0 && line == 0 &&
         file.header_length > 0;
}

std::string_view header_line(const ReportFile& file, int first_col, int last_col) {
  const int length = std::min(file.header_length - first_col, last_col - first_col + 1);
  if (length <= 0) return {};
  return {file.second_buffer + first_col, static_cast<size_t>(length)};
}

}  // namespace

// The result points into the memory page, the header buffer or line_buffer, not to a copy: use it
// before the next fetch or change of page. Positions are clipped to the line limit, and a line
// that does not exist gives an empty view. Asking for a page other than the current one loads it.
std::string_view fetch_line(ReportFile& file, int page, int line, int first_col, int last_col) {
  first_col = std::max(first_col, 0);
  last_col = std::min(last_col, kLineMax - 1);
  if (last_col < first_col || line < 0) return {};

  const MemoryPage& memory = file.memory;
  if (memory.active) {
    if (line >= kMemoryPageLines || memory.text[line] == nullptr) return {};
    const int length = std::min(memory.length[line] - first_col, last_col - first_col + 1);
    if (length <= 0) return {};
    return {memory.text[line] + first_col, static_cast<size_t>(length)};
  }
  if (is_header_line(file, page, line)) return header_line(file, first_col, last_col);

  if (page < 0 || line > kMaxPageLines) return {};
  if (page != file.page.page && !load_page(file, page)) return {};

  uint64_t start = 0;
  int rc = ix_find(file.line_index, &start, line_key(page, line));
  if (rc < 0) raise_error(rc);
  if (rc == 0) return {};
  uint64_t next = start;
  int64_t next_key = 0;
  // A line ends where the next key's line starts, even if that is on the next page. At the end of
  // the index next equals start, so the reader gets an empty range.
  rc = ix_next(file.line_index, &next, &next_key);
  if (rc == -1)
    next = start;
  else if (rc < 0)
    raise_error(rc);
  return line_between(file, start, next, first_col, last_col);
}

// Gathers the offsets in one walk, so that drawing a page needs no index search per line. An
// active memory page leaves the list empty, and page_lines_fetch then goes through fetch_line.
void page_lines_load(ReportFile& file, PageLines& lines) {
  const int page = file.page.page;
  const int count = file.page.lines;
  lines.page = page;
  lines.offsets.clear();
  if (file.memory.active) return;
  uint64_t offset = 0;
  int rc = ix_find(file.line_index, &offset, line_key(page, 0));
  if (rc < 0) raise_error(rc);
  if (rc == 0) return;
  lines.offsets.push_back(offset);
  // The key after the page's last line is the next page's first, or the
  // end of the file: every line is bounded.
  for (int line = 1; line <= count; ++line) {
    int64_t key = 0;
    rc = ix_next(file.line_index, &offset, &key);
    if (rc == -1) break;
    if (rc < 0) raise_error(rc);
    lines.offsets.push_back(offset);
  }
}

std::string_view page_lines_fetch(ReportFile& file, const PageLines& lines, int line) {
  assert(lines.page == file.page.page);
  if (file.memory.active) return fetch_line(file, lines.page, line, 0, kLineMax - 1);
  if (is_header_line(file, lines.page, line)) return header_line(file, 0, kLineMax - 1);
  if (line < 0 || static_cast<size_t>(line) + 1 >= lines.offsets.size()) return {};
  return line_between(file, lines.offsets[line], lines.offsets[line + 1], 0, kLineMax - 1);
}

// Goes left to the nearest marker and right to just before the next. With markers at 0, 10 and 25
// on a page 40 wide, position 12 gives 10..24 and position 30 gives 25..39.
ColumnSpan column_at(const ReportFile& file, int position) {
  ColumnSpan span;
  if (position < 0) return span;
  int start = std::min(position, kLineMax - 1);
  while (start >= 0 && (file.column_map[start] & kMarkerBit) == 0) --start;
  if (start < 0) return span;
  span.start = start;
  span.found = true;
  span.end = file.page.width - 1;
  for (int k = position + 1; k < file.page.width && k < kLineMax; ++k) {
    if ((file.column_map[k] & kMarkerBit) != 0) {
      span.end = k - 1;
      break;
    }
  }
  return span;
}

// A word of the map serves two ends: its width bits belong to the column with that number, its
// marker bit to the position with that number. Widths 10, 15, 0 put markers at 0, 10 and 25, and
// the 0 ends the list. A column starting at or past the page width gets no marker.
void reset_markers(ReportFile& file) {
  uint16_t* map = file.column_map;
  for (int j = 0; j < kLineMax; ++j) map[j] &= kWidthMask;
  map[0] |= kMarkerBit;
  int start = 0;
  for (int j = 0; j < kLineMax; ++j) {
    const int width = map[j] & kWidthMask;
    if (width == 0) break;
    start += width;
    if (start >= file.page.width || start >= kLineMax) break;
    map[start] |= kMarkerBit;
  }
}

// Trailing spaces are not stored, and a line of nothing else frees its slot, yet still makes the
// memory page active.
void memory_page_put(ReportFile& file, int line, std::string_view text) {
  if (line < 0 || line >= kMemoryPageLines) return;
  MemoryPage& memory = file.memory;
  size_t length = std::min<size_t>(text.size(), kLineMax);
  while (length > 0 && text[length - 1] == ' ') --length;
  memory.active = true;
  char*& slot = memory.text[line];
  if (length == 0) {
    mem_free(slot);
    slot = nullptr;
    memory.length[line] = 0;
    return;
  }
  if (slot == nullptr || memory.length[line] != static_cast<int16_t>(length)) {
    // Allocated before the old text is freed, so a raised allocation error leaves the slot as it
    // was.
    char* fresh = static_cast<char*>(mem_alloc_or_raise(length));
    mem_free(slot);
    slot = fresh;
    memory.length[line] = static_cast<int16_t>(length);
  }
  std::memcpy(slot, text.data(), length);
}

void memory_page_clear(ReportFile& file) { free_page(file.memory); }

void memory_page_fill(ReportFile& file, const std::vector<std::string>& lines) {
  // Ownership of the old slots passes to kept while a new page is built. If building fails, the
  // partial page is freed, the old one put back and the error raised again; otherwise the old text
  // is freed last.
  MemoryPage kept = file.memory;
  file.memory = MemoryPage{};
  const int rc = run_protected([&] {
    for (size_t j = 0; j < lines.size() && j < kMemoryPageLines; ++j)
      memory_page_put(file, static_cast<int>(j), lines[j]);
    file.memory.active = true;
  });
  if (rc != 0) {
    free_page(file.memory);
    file.memory = kept;
    raise_error(rc);
  }
  free_page(kept);
}

void memory_page_layout(ReportFile& file, int width, int lines) {
  file.page.page = 0;
  file.page.width = static_cast<int16_t>(width);
  file.page.lines = static_cast<int16_t>(lines);
  file.page.break_line = -1;
  file.descriptor.pages_known = 1;
  file.descriptor.last_page_lines = static_cast<int16_t>(lines);
  // Clears the markers, position 0's too, while the widths stay; reset_markers can set them again
  // from those widths.
  for (uint16_t& word : file.column_map) word &= kWidthMask;
}

std::string report_check(const ReportFile& file) {
  const ReportDescriptor& rd = file.descriptor;
  if (file.line_index >= 0 && rd.handle >= 0 && rd.pages_known >= 0) {
    for (int page = 0; page <= rd.pages_known; ++page) {
      uint64_t offset = 0;
      const int rc = ix_find(file.line_index, &offset, line_key(page, 0));
      if (rc != 1) return "1: key (" + std::to_string(page) + ", 0) of a known page is missing";
    }
  }
  const PageInfo& pi = file.page;
  if (pi.lines > kMaxPageLines || pi.width > kLineMax) {
    return "2: a page of more lines than a key's line number holds";
  }
  if ((file.column_map[0] & kMarkerBit) == 0 && file.line_index >= 0) {
    return "3: no marker at position 0";
  }
  for (int line = 0; line < kMemoryPageLines; ++line) {
    const bool has_text = file.memory.text[line] != nullptr;
    if (has_text != (file.memory.length[line] != 0) || file.memory.length[line] > kLineMax) {
      return "4: memory page slot " + std::to_string(line) + " disagrees with its length";
    }
  }
  return "";
}
