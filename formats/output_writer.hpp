#pragma once
// The writer framework: what every output format shares.
//
// write_output runs one format writer over the Paste Area region of an
// OutputRequest. A writer visits the region's cells row by row and, within a
// row, column by column (writer_loop), takes each column's width and each
// cell's text from the grid, cleans the text (unquote or trim_blanks), and
// puts them into an OutputSink: text (cell texts, a delimiter: codes of the
// run's character table, support/charset.hpp) through put_text, which writes
// it in UTF-8, and the bytes of a layout through put. The sink gathers bytes in the 2011-byte line
// buffer and hands each full buffer, and each finished row, to one write();
// when a write transfers fewer bytes than asked the writer stops at once with
// kWriteDiskFull; write_output then alerts "Disk file %p full" and the
// caller drops the new file (formats/output_dialog.hpp: the target is
// replaced only by a complete file). A file ends where its last record ends: no DOS
// end-of-file byte (0x1A) follows, since Linux tools would take it as data.

#include <cstdint>
#include <string>
#include <string_view>

#include "report/report_file.hpp"
#include "support/code_page.hpp"
#include "ui/message_line.hpp"

struct Grid;

// Writer results.
enum : int {
  kWriteDone = 0,
  kWriteDiskFull = -2,
  // The writer refused the file before writing anything (it has alerted why).
  kWriteRefused = 1,
};

inline constexpr int kOutputLineSize = 2011;
inline constexpr int kOutputConversionSize = 4021;

// One output: where, what region, and the options of the format.
struct OutputRequest {
  int fd = -1;             // open for reading and writing (the new file of an OutputFile)
  std::string name;        // the bytes of the file's name (UTF-8 of what was typed)
  std::string shown_name;  // the name as typed, in codes: messages, the journal line
  ReportFormat format = ReportFormat::Flat;
  int first_column = 0;  // the region, grid indices
  int first_row = 0;
  int last_column = -1;
  int last_row = -1;
  int record_length = 0;  // Fixed-length
  char delimiter = ',';   // Delimited
  int dbase_version = 3;  // dBASE: 2 or 3
  char dbase_mode = 'c';  // dBASE: 'a', 'r' or 'c'
  int columns() const { return last_column - first_column + 1; }
  int rows() const { return last_row - first_row + 1; }
};

// Buffered output with the disk-full rule and the "%i%% written" progress.
class OutputSink {
 public:
  OutputSink(int fd, char* line_buffer, char* conversion_buffer, long cells_total);
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // Appends bytes; false once a write came up short (nothing more is written).
  [[nodiscard]] bool put(std::string_view bytes);
  [[nodiscard]] bool put_char(char c) { return put(std::string_view(&c, 1)); }
  // Appends text in UTF-8: ASCII codes as themselves, every other code as
  // the UTF-8 of its character. As put otherwise.
  [[nodiscard]] bool put_text(std::string_view codes);
  [[nodiscard]] bool put_text_char(char code) { return put_text(std::string_view(&code, 1)); }
  // `count` blanks.
  [[nodiscard]] bool put_blanks(int count);
  // Text (codes of the run's character table) as the bytes of `page`; a
  // character the page lacks is written as "?" and counted.
  [[nodiscard]] bool put_8bit(CodePage page, std::string_view codes);
  // The same encoding into `out` (codes.size() bytes), for a writer that lays
  // the bytes out itself (a label record, a field of fixed length); counted
  // as put_8bit counts. Answers the characters the page lacked.
  int encode_8bit(CodePage page, std::string_view codes, char* out);
  // Characters put_8bit could not write, and the page they were missing in.
  long unmapped() const { return unmapped_; }
  CodePage unmapped_page() const { return unmapped_page_; }
  // Writes what is gathered; false on a short write.
  [[nodiscard]] bool flush();
  // Flushes, then writes `bytes` at `offset` of the file (a header updated
  // at the end), leaving the file position alone; false on a short write.
  [[nodiscard]] bool write_at(int64_t offset, std::string_view bytes);
  // Counts one visited cell and shows the percentage when it changes.
  void cell_done();

  // The 4021-byte conversion buffer, free for the writer's use.
  char* conversion() { return conversion_; }

 private:
  int fd_;
  char* line_;
  char* conversion_;
  int used_ = 0;
  bool failed_ = false;
  Progress progress_;
  long done_ = 0;
  long unmapped_ = 0;
  CodePage unmapped_page_ = CodePage::Cp1252;
};

// How a writer cleans a cell's text.
enum class CellClean { Unquote, TrimBlanks };

// Blanks (code 32) removed at both ends.
std::string_view trim_blanks(std::string_view text);
// trim_blanks, then a text that begins and ends with a double quote loses
// those two characters.
std::string_view unquote(std::string_view text);
// The blank-trimmed text begins and ends with a double quote (two of them:
// a lone quote is not a quoted text).
bool is_quoted(std::string_view text);

// A cell that a writer writes as a number: its text is not quoted and is
// exactly the plain number text number_recognise makes of it in US notation
// (which it writes into `conversion`, kOutputConversionSize bytes).
bool writer_is_number(std::string_view text, char* conversion);
// The text a writer writes for a text cell: a text marked as text by its
// enclosing pair of double quotes (as Txt leaves it) without that pair.
std::string_view writer_text(std::string_view text);

// A format writer: writes the whole region to the sink, returns kWriteDone or
// kWriteDiskFull. The writer leaves the last bytes in the sink; the caller
// flushes them.
using OutputWriter = int (*)(Grid& grid, const OutputRequest& request, OutputSink& sink);

// Shows "Writing %p..." (the shown name), allocates the two buffers, runs the format's writer
// (its row's, formats/format_table.hpp) over the grid and frees the
// buffers. Alerts "Disk file %p full" on kWriteDiskFull and "Memory full"
// when the buffers cannot be had; when characters had no place in the
// file's code page, alerts how many were written as "?". Returns the writer's result
// (kErrMemoryFull when no buffer). The caller commits or drops the file.
int write_output(Grid& grid, const OutputRequest& request);

// The common loop of the writers: for each row of the region, for each
// column, calls cell(k, width, text) with k counted from 0 in the region, the
// column's width in characters and the cleaned text in codes (empty for an
// empty cell), then
// sink.cell_done(); after each row calls row_end(). Both answer false to stop
// (a short write). Returns kWriteDone or kWriteDiskFull.
template <class CellFn, class RowEndFn>
int writer_loop(Grid& grid, const OutputRequest& request, OutputSink& sink, CellClean clean,
                CellFn&& cell, RowEndFn&& row_end);

// Tells the user that an output went through but the file holds less than
// the region: `format` with the file's shown name for %p ("Data saved in %p
// was truncated"), on the message line (and standard error when headless),
// with a beep; waits for a key unless a macro is executing.
void output_notice(std::string_view format, const OutputRequest& request);

// Test hook: after `bytes` more bytes every write transfers nothing, as on a
// full disk. A negative value switches the hook off.
void output_test_fail_after(long bytes);
// Test hook: once `bytes` more bytes are written the process sends itself
// `signal` in the middle of the next write (SIGKILL: as a crash would). A
// negative value switches the hook off.
void output_test_kill_after(long bytes, int signal);

// ---- implementation of the template ----
int writer_column_width(const Grid& grid, int column);
std::string_view writer_cell_text(Grid& grid, int column, int row, CellClean clean);

template <class CellFn, class RowEndFn>
int writer_loop(Grid& grid, const OutputRequest& request, OutputSink& sink, CellClean clean,
                CellFn&& cell, RowEndFn&& row_end) {
  for (int row = request.first_row; row <= request.last_row; ++row) {
    for (int column = request.first_column; column <= request.last_column; ++column) {
      const int width = writer_column_width(grid, column);
      if (!cell(column - request.first_column, width, writer_cell_text(grid, column, row, clean))) {
        return kWriteDiskFull;
      }
      sink.cell_done();
    }
    if (!row_end()) return kWriteDiskFull;
  }
  return kWriteDone;
}
