#pragma once
// The Report File and its page store.
//
// The Report File is the one input file the Report Area shows. It is divided
// into pages lazily: a page is scanned the first time it is asked for, and
// the file offset of every line of every scanned page is kept in the
// LineIndex (a keyed index of the vmem store). A line's text is rebuilt on
// demand by the format's line reader from the bytes between its offset and
// the next indexed offset. Only the current page's width, line count and
// column layout are kept in memory (page, column_map).
//
// ReportFile holds all of it; the program owns one (app/app.hpp) and passes
// it to the code that pages, reads and draws the file. The page store knows
// no format itself: each format's row (ReaderRow) is installed at start-up
// from the format table.
//
// LineIndex (a wide index, keyed_index.hpp key type 4, filling runs): key
// (page, line) as ix_wide_key(page, line), so keys order by page, then line;
// the value is the 64-bit offset of the line's first byte (for SYLK, an
// offset in its own index file). Lines are indexed in increasing key order,
// so the leaves fill. A page scan indexes every line of every page it
// passes; a page starter (Fnd) only the first line of each page, the page's
// other lines going in between when it is first loaded.
//
// Invariants between calls:
//  1. descriptor.pages_known < 0: nothing of the file is indexed yet.
//     Otherwise the first line of every page 0 .. pages_known-1 is indexed
//     and so is key (pages_known, 0): where the first unscanned page begins,
//     or the end-of-file offset once the end is known (last_page_lines >=
//     0). Every line of a page is indexed once it has been loaded.
//  2. No page holds more than kMaxPageLines lines, so a line number fits
//     its 16 bits of the key. Page numbers need no limit of their own: every
//     known page p has its key (p, 0), and a store of kVmMaxPages pages
//     holds fewer than 2^31 keys of 16 bytes, so "Virtual memory full" comes
//     long before a page number would leave its 32 bits.
//  3. Position 0 of column_map always carries a marker.
//  4. The memory page, when active, overlays the Report File for fetch_line.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/keyed_index.hpp"
#include "support/charset.hpp"

// The seven file formats, shared by input and output (formats/format_table.hpp
// holds a row for each).
enum class ReportFormat : int16_t {
  Flat = 0,
  Wks = 1,
  Dif = 2,
  Csv = 3,
  Sylk = 4,
  Fixed = 5,
  Dbf = 6,
};
inline constexpr int kFormatCount = 7;

// What a Report File of a format carries besides its page length.
enum class ReportSetting : uint8_t {
  None,
  RecordLength,  // Fixed-length: bytes per record
  Delimiter,     // Delimited: the field delimiter
};

inline constexpr int kLineMax = 2000;         // characters of a line, columns of a page
inline constexpr int kLineBufferSize = 2002;  // both line buffers
// The bytes of a line's first kLineMax characters in UTF-8 (four bytes at
// most each), with room for a sequence left incomplete.
inline constexpr int kRawLineSize = 4 * kLineMax + 4;
// How much of a Report File is looked at to find its encoding.
inline constexpr int kEncodingSniffBytes = 1 << 20;
// The first block of a text Report File: a NUL byte in it says the file looks
// binary (report_tell_binary).
inline constexpr int kBinarySniffBytes = 4096;
inline constexpr int kDefaultPageLines = 66;  // page_length -1
inline constexpr int kMaxPageLines = 32767;   // a page ends here whatever page_length says
inline constexpr int kMemoryPageLines = 66;
inline constexpr uint16_t kMarkerBit = 0x8000;
inline constexpr uint16_t kWidthMask = 0x7FFF;

// How the readers take a Report File's bytes to characters.
enum class TextEncoding : uint8_t {
  Utf8,      // UTF-8; a byte that is no part of it is its character in the 8-bit page
  EightBit,  // every byte is one character of the 8-bit page
};

// What the command line says about the encoding of Report Files; opening a
// file sets its descriptor's encoding, 8-bit page and ascii flag from it
// and gives the file a fresh ByteMap. Detect:
// a file is UTF-8 unless its first kEncodingSniffBytes hold a byte that is
// no part of valid UTF-8; then it is 8-bit. Utf8 and EightBit force the one
// or the other. `page` is the 8-bit page either way.
struct EncodingChoice {
  enum class Force : uint8_t { Detect, Utf8, EightBit };
  Force force = Force::Detect;
  CodePage page = CodePage::Cp437;
};

struct ReportDescriptor {
  int16_t handle = -1;     // buffered-file number of the open file; -1 none
  std::string name;        // the bytes the system gave or the user typed (case kept)
  std::string shown_name;  // the name in codes (support/charset.hpp), as shown
  TextEncoding encoding = TextEncoding::Utf8;
  CodePage page = CodePage::Cp437;  // the 8-bit page
  bool ascii = true;                // no byte above 0x7F where the encoding was looked for
  int32_t pages_known = -1;         // see invariant 1
  int16_t last_page_lines = -1;     // -1 until the end is met; then lines of the last page
  ReportFormat format = ReportFormat::Flat;
  int16_t page_length = -1;    // -1 default (66, and form feeds in Flat); 0 one page; N lines
  uint16_t record_length = 0;  // Fixed-length only
  char delimiter = ',';        // Delimited only
};

struct PageInfo {
  int32_t page = -1;  // loaded page, from 0; -1 none
  int16_t width = 0;  // characters, at most kLineMax
  int16_t lines = 0;
  int16_t break_line = -1;  // line drawn as the page-break line; -1 at end of file
  int16_t view_first = 0;   // first and last visible line + 1 (kept by set_view)
  int16_t view_last = 0;
};

// The memory page: 66 lines that the help viewer and the directory picker
// show in place of the Report File.
struct MemoryPage {
  int16_t length[kMemoryPageLines] = {};
  char* text[kMemoryPageLines] = {};
  bool active = false;
};

// ---- the readers ----
// Each format provides a page scanner and a line reader; the page store
// calls the pair of the Report File's format.
//
// Page scanner (file, page) -> whether the page exists. It runs the common
//   frame of report/page_scan.hpp: indexes every line of every page it
//   passes, leaves the column widths of the page it stops at in the low bits
//   of the column map, and stores the page and the descriptor. It may use
//   both line buffers.
// Line reader (file, start offset, next offset, last column) -> the number
//   of characters produced in the line buffer for the line whose bytes lie
//   in [start, next): at most last column + 1, with the page's column
//   layout (the column map, the descriptor's settings) applied.
// Page starter (file, offset), for a format that can tell where its pages
//   end from the bytes that end lines, without reading what the lines hold:
//   runs the frame of report/page_scan.hpp ("Page starts") to find where
//   the pages past those known begin, until one begins beyond `offset` or
//   the end of the file is met. Fnd uses it to learn which page holds a
//   place found in the bytes.
struct ReportFile;
using PageScanner = bool (*)(ReportFile& file, int page);
using PageStarter = void (*)(ReportFile& file, uint64_t offset);
using LineReader = int (*)(ReportFile& file, uint64_t start, uint64_t next, int last_col);

// What the page store and the status text know of a format.
struct ReaderRow {
  const char* status_name = "";  // in the status text: "flat", "csv" ...
  ReportSetting setting = ReportSetting::None;
  PageScanner scan = nullptr;
  LineReader read = nullptr;
  PageStarter starts = nullptr;  // none: pages are found by scanning them
  // A line's characters are its bytes, those that are ASCII one for one,
  // with tabs and NULs shown as blanks: a text of printable ASCII that a
  // line shows lies in the file's bytes as they are, unless it holds a
  // blank (Fnd looks at the bytes before it reads lines).
  bool text_in_bytes = false;
};

// What a format's reader keeps about the open file from one page scan to the
// next (a table's field lengths, a worksheet's first row). Each such format
// derives its own record; the Report File owns it and drops it when another
// file is attached.
struct ReaderState {
  virtual ~ReaderState() = default;
};

// The Report File, the current page and the page store's buffers.
struct ReportFile {
  ReportDescriptor descriptor;
  PageInfo page;
  // Low 15 bits of word j: width of column j. Bit 15 of word k: a column
  // starts at position k. During a load the scanners use the words as
  // counters.
  uint16_t column_map[kLineMax] = {};
  MemoryPage memory;
  // Every line is produced into line_buffer, in codes; second_buffer is the
  // readers' spill buffer (rest of over-long lines, the dBASE header line);
  // raw_buffer holds the bytes of a UTF-8 line before they are decoded.
  char line_buffer[kLineBufferSize] = {};
  char second_buffer[kLineBufferSize] = {};
  char raw_buffer[kRawLineSize] = {};
  // The encoding choice of the command line (start-up sets it).
  EncodingChoice encoding_choice;
  // The codes of the open 8-bit file's bytes (report_decode).
  ByteMap byte_map{CodePage::Cp437};
  // A UTF-8 Report File held bytes that are not UTF-8 and this has not been
  // told yet (report_tell_not_utf8).
  bool not_utf8_pending = false;
  bool not_utf8_told = false;
  // A Report File of a text format whose first block holds a NUL byte was
  // opened and this has not been told yet (report_tell_binary).
  bool binary_pending = false;
  // Handle of the LineIndex (ix_open), -1 before report_store_init.
  int line_index = -1;
  // Length of the dBASE header line kept in second_buffer (shown as line 0
  // of page 0 of a dBASE Report File); 0 when there is none.
  int header_length = 0;
  // Each format's row, by ReportFormat.
  ReaderRow readers[kFormatCount];
  // The reader's own state of the open file; see report_reader_state.
  std::unique_ptr<ReaderState> reader_state;

  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  // Frees the memory page.
  ~ReportFile();
};

// Installs the row of `format`.
void report_install_reader(ReportFile& file, ReportFormat format, const ReaderRow& row);
// The row of a format. Requires: installed.
const ReaderRow& report_reader(const ReportFile& file, ReportFormat format);

// The reader state of type State of the open file, made (value-initialised)
// when the file has none of that type yet.
template <class State>
State& report_reader_state(ReportFile& file) {
  auto* state = dynamic_cast<State*>(file.reader_state.get());
  if (state == nullptr) {
    auto made = std::make_unique<State>();
    state = made.get();
    file.reader_state = std::move(made);
  }
  return *state;
}

// The LineIndex key of (page, line).
// Requires: page >= 0, 0 <= line <= kMaxPageLines.
inline int64_t line_key(int64_t page, int line) {
  return ix_wide_key(page, static_cast<uint16_t>(line));
}

// Inserts (page, line) -> offset into the LineIndex unless the key is there
// (an existing key keeps its offset). An index failure is raised with the
// index's code.
void report_index_put(ReportFile& file, int64_t page, int line, uint64_t offset);
// The offset of (page, line) in *offset: true when the key is there. An
// index failure is raised with the index's code.
[[nodiscard]] bool report_index_find(const ReportFile& file, int64_t page, int line,
                                     uint64_t* offset);

// The size of the open Report File in bytes from the file system (0 when
// it cannot be had), for the readers' percentages.
uint64_t report_file_size(const ReportFile& file);

// For a format whose files are written in a code page of their own: makes
// `page` the open file's 8-bit page (the bytes of an 8-bit file, and those of
// a UTF-8 file that are not UTF-8, are its characters). The encoding stays
// what opening the file found.
void report_use_page(ReportFile& file, CodePage page);

// Start-up: creates and opens the LineIndex and marks position 0. Raises the
// store's code when the index cannot be made.
void report_store_init(ReportFile& file);
// The end of the run (and of a test): closes the Report File and the
// LineIndex, frees the memory page. The store itself stays open.
void report_store_close(ReportFile& file);

// Makes the already opened buffered file `handle` the Report File: clears
// the memory page, empties the LineIndex ("Initializing new file..."),
// closes the previous Report File, stores the settings, finds the file's
// encoding (below) and loads page 0. `name` is the bytes it
// was opened by. The open stands whatever the file holds.
void report_file_attach(ReportFile& file, std::string_view name, int handle, ReportFormat format,
                        int page_length, int record_length, char delimiter);

// Opens `name` for reading as a Report File: the buffered-file number, or
// -1 when it cannot be opened or is not a regular file (a directory, a
// device or a pipe, whose reads could block or fail).
[[nodiscard]] int report_file_open(const std::string& name);

// Why report_file_open(name) fails, as the system words it ("No such file
// or directory", "Permission denied", "Is a directory"; "Not a regular
// file" for a device or a pipe, "Too many open files" when the store has no
// free file). Asked again after the failure, for its alert.
std::string report_file_open_reason(const std::string& name);

// Opens a name the user typed (codes) for reading as a Report File: by its
// UTF-8 bytes, else, when that finds nothing, by its bytes in the 8-bit page
// (a name written on an 8-bit system). The buffered-file number or -1; the
// bytes that opened it (or the UTF-8 bytes, when none did) in *name.
[[nodiscard]] int report_file_open_typed(const ReportFile& file, std::string_view typed,
                                         std::string* name);

// Start-up with a file named on the command line: stores the handle, the
// name and the settings already in the descriptor, finds the encoding and
// loads page 0 (no journal line, no redraw). When page 0 does not exist the
// name is cleared.
void report_open_initial(ReportFile& file, std::string_view name, int handle);

// The name of the open file's encoding for the status text: "utf8",
// the 8-bit page's name (codepage_name); null for a text file that showed no
// byte above 0x7F. A binary format's scanner sets the encoding and page its
// text is read in.
const char* report_encoding_name(const ReportDescriptor& rd);

// The readers' way from bytes to codes: decodes `length` bytes of the
// Report File into at most `max_codes` codes in `out` (UTF-8, or through the
// file's ByteMap). A sequence cut off by the end of the bytes is left unread
// unless `at_end`. Bytes that are not UTF-8 in a UTF-8 file mark the notice
// pending. Answers the bytes read and the codes made.
// Requires: out holds max_codes bytes and does not overlap `in` for UTF-8.
Utf8Decoded report_decode(ReportFile& file, const char* in, int length, char* out, int max_codes,
                          bool at_end);

// Once per file, when a UTF-8 Report File has shown bytes that are not
// UTF-8 (each as its character of the 8-bit page, in its own place), alerts
// "Bytes of %p that are not UTF-8 show as %p" with the name and the page.
// The main loop calls it after every command.
void report_tell_not_utf8(ReportFile& file);

// Once per open, when a Report File opened as a text format (Flat, CSV, DIF,
// SYLK) holds a NUL byte in its first kBinarySniffBytes bytes, alerts "%p
// looks like a binary file" (its pages show what its bytes are). The main
// loop calls it after every command, before report_tell_not_utf8.
void report_tell_binary(ReportFile& file);

// Scans page `page` through the format's page scanner, sets the column
// markers from the widths. Answers whether the page exists; a request beyond
// the last page leaves the last page current with no lines.
[[nodiscard]] bool load_page(ReportFile& file, int page);

// Characters first_col .. last_col of one line, as a view into the line buffer
// (or into the memory page). Empty when the line does not exist or is
// shorter than first_col. A Flat line that begins with a form feed is
// returned as that one character. Valid until the next fetch_line.
std::string_view fetch_line(ReportFile& file, int page, int line, int first_col, int last_col);

// The line offsets of one page, for work that reads a whole page line by
// line (Fnd): taken from the LineIndex in one walk, where fetch_line looks
// each line up.
struct PageLines {
  int32_t page = -1;              // the page they belong to; -1 none
  std::vector<uint64_t> offsets;  // line l's bytes are [offsets[l], offsets[l + 1])
};

// Takes the offsets of the current page's lines (file.page) from the
// LineIndex (none while the memory page is shown). Raises the index's code
// on a failure.
void page_lines_load(ReportFile& file, PageLines& lines);

// Line `line` of lines.page, whole: what fetch_line(file, lines.page, line,
// 0, kLineMax - 1) gives, without its look-up. Lines read in order are read
// from the file in sequence, each where the one before it ended. Valid until
// the next fetch. Requires: lines.page is the current page.
std::string_view page_lines_fetch(ReportFile& file, const PageLines& lines, int line);

struct ColumnSpan {
  int start = 0;
  int end = 0;
  bool found = false;
};
// The marker-delimited column holding `position`: start is the nearest
// marker at or before it, end one before the next marker after it (or the
// page width - 1).
ColumnSpan column_at(const ReportFile& file, int position);

// Sets the markers from the widths: position 0, then the start of every
// following column while it lies below the page width.
void reset_markers(ReportFile& file);

// Stores a line of the memory page (trailing blanks dropped; an empty text
// frees the slot) and makes the memory page active. Raises -4 when the heap
// is exhausted. Lines 66 and beyond are ignored.
void memory_page_put(ReportFile& file, int line, std::string_view text);
void memory_page_clear(ReportFile& file);
// Replaces the whole memory page with `lines` (line j of the page, trailing
// blanks dropped; lines 66 and beyond ignored) and makes it active, all or
// nothing: when the heap is exhausted the memory page stays as it was and
// -4 is raised.
void memory_page_fill(ReportFile& file, const std::vector<std::string>& lines);
// Makes the memory page the page shown: page 0 of `lines` lines, `width`
// characters wide, known to be the only page, no column markers. The caller
// sets the markers it wants, then resets the view and draws it.
void memory_page_layout(ReportFile& file, int width, int lines);

// Checks invariants 1-3 and the memory page's slots (each text present
// exactly when its length is not 0, no length above kLineMax). Answers ""
// when they hold, else a text naming the first one broken. Walks the
// LineIndex: for tests and debugging.
[[nodiscard]] std::string report_check(const ReportFile& file);
