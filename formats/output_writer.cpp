/*
 * Writes a picked region to an open file through the writer that the format table names.
 * write_output supplies the buffers and an OutputSink; the writer puts bytes into the sink, which
 * collects them in a line buffer and passes full buffers to write_block. A failed block write
 * marks the sink failed, and later puts of data then return false. The text helpers trim, unquote
 * and classify cell contents for writers. The last buffer goes out after the writer returns, and
 * the result tells the caller whether the file may be committed.
 */
#include "formats/output_writer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>

#include "core/error_trap.hpp"
#include "formats/format_table.hpp"
#include "ops/number_conversion.hpp"
#include "paste/grid.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "support/charset.hpp"
#include "support/format.hpp"
#include "ui/journal.hpp"
#include "ui/message_line.hpp"

namespace {

// Test hooks: bytes that may still be written before the writes fail, and
// before the process is killed; negative = no limit.
long fail_after = -1;
long kill_after = -1;
int kill_signal = SIGKILL;

// One write() of the whole block; true when every byte went out.
bool write_block(int fd, const char* bytes, int count) {
  // A block that just fits the limit still goes out. With a limit of 100 and two blocks of 60, the
  // first leaves 40, and the second writes 40 bytes before the signal.
  if (kill_after >= 0 && count > kill_after) {
    // As a crash in the middle of a write: part of the block reaches the
    // file, then the process is gone.
    if (kill_after > 0) (void)!::write(fd, bytes, static_cast<size_t>(kill_after));
    ::raise(kill_signal);
  }
  if (kill_after >= 0) kill_after -= count;
  int allowed = count;
  if (fail_after >= 0) {
    // With 10 bytes left and a block of 25, 10 are written and count ends at 15, so the block is
    // reported as failed. Later blocks are allowed 0 bytes.
    allowed = static_cast<int>(std::min<long>(count, fail_after));
    fail_after -= allowed;
  }
  while (allowed > 0) {
    const ssize_t n = ::write(fd, bytes, static_cast<size_t>(allowed));
    // An interrupted call wrote nothing and is repeated. A return of 0 counts as failure, which
    // keeps the loop from spinning.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    allowed -= static_cast<int>(n);
    count -= static_cast<int>(n);
  }
  return count == 0;
}

}  // namespace

// Both buffers are borrowed and must outlive the sink; line_buffer needs kOutputLineSize bytes.
OutputSink::OutputSink(int fd, char* line_buffer, char* conversion_buffer, long cells_total)
    : fd_(fd),
      line_(line_buffer),
      conversion_(conversion_buffer),
      progress_(progress_start("%i%% written", cells_total)) {}

bool OutputSink::put(std::string_view bytes) {
  while (!bytes.empty()) {
    if (failed_) return false;
    // A full buffer is flushed when more bytes arrive, not when it fills. True therefore means
    // accepted, not written: with 3 bytes free, a put of 5 copies 3, flushes, then copies 2.
    if (used_ == kOutputLineSize && !flush()) return false;
    const int n = std::min<int>(kOutputLineSize - used_, static_cast<int>(bytes.size()));
    std::copy_n(bytes.data(), n, line_ + used_);
    used_ += n;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return !failed_;
}

bool OutputSink::put_text(std::string_view codes) {
  const CharTable& table = char_table();
  while (!codes.empty()) {
    // Codes below 0x80 are the same single byte in UTF-8, so a run of them is copied whole. Each
    // other code is looked up in the table and may grow to several bytes.
    size_t ascii = 0;
    while (ascii < codes.size() && static_cast<uint8_t>(codes[ascii]) < 0x80) ++ascii;
    if (!put(codes.substr(0, ascii))) return false;
    if (ascii == codes.size()) break;
    char bytes[4];
    const int n = utf8_encode(table.char_of(static_cast<uint8_t>(codes[ascii])), bytes);
    if (!put(std::string_view(bytes, static_cast<size_t>(n)))) return false;
    codes.remove_prefix(ascii + 1);
  }
  return !failed_;
}

bool OutputSink::put_blanks(int count) {
  static constexpr std::string_view kBlanks = "                                ";
  while (count > 0) {
    const int n = std::min(count, static_cast<int>(kBlanks.size()));
    if (!put(kBlanks.substr(0, static_cast<size_t>(n)))) return false;
    count -= n;
  }
  return true;
}

bool OutputSink::flush() {
  if (failed_) return false;
  if (used_ > 0 && !write_block(fd_, line_, used_)) failed_ = true;
  // The buffer is emptied even after a failure; its bytes are not tried again.
  used_ = 0;
  return !failed_;
}

bool OutputSink::write_at(int64_t offset, std::string_view bytes) {
  // Buffered bytes belong before the current end of output. They must reach the file first, or the
  // offset could point at data still in line_ and the saved position would be too low.
  if (!flush()) return false;
  const off_t here = ::lseek(fd_, 0, SEEK_CUR);
  if (here < 0 || ::lseek(fd_, offset, SEEK_SET) < 0) return false;
  const bool written = write_block(fd_, bytes.data(), static_cast<int>(bytes.size()));
  if (!written) failed_ = true;
  // The old position is restored even when the write failed, so the seek stands before the test of
  // written.
  return ::lseek(fd_, here, SEEK_SET) >= 0 && written;
}

bool OutputSink::put_8bit(CodePage page, std::string_view codes) {
  char bytes[256];
  while (!codes.empty()) {
    // Each code becomes one byte, so a piece of 256 fills the array exactly; 600 codes go out as
    // 256, 256 and 88.
    const std::string_view piece = codes.substr(0, sizeof bytes);
    encode_8bit(page, piece, bytes);
    if (!put(std::string_view(bytes, piece.size()))) return false;
    codes.remove_prefix(piece.size());
  }
  return true;
}

int OutputSink::encode_8bit(CodePage page, std::string_view codes, char* out) {
  const int missing = char_table().encode_8bit(page, codes, out);
  // Counts add up over the whole output, while the page kept is the last one that lacked a
  // character. write_output reports both.
  if (missing > 0) {
    unmapped_ += missing;
    unmapped_page_ = page;
  }
  return missing;
}

void OutputSink::cell_done() { progress_update(progress_, ++done_); }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool is_quoted(std::string_view text) {
  text = trim_blanks(text);
  // The size test keeps a lone quote mark from serving as both opening and closing quote.
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

std::string_view unquote(std::string_view text) {
  text = trim_blanks(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    // One pair of quotes goes, and blanks inside it stay: a cell holding " a " in quotes keeps
    // both blanks.
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

bool writer_is_number(std::string_view text, char* conversion) {
  if (text.empty() || is_quoted(text)) return false;
  const Recognised r = number_recognise(text, conversion, kOutputConversionSize, Notation::US);
  // The recognised form must match the text character for character; a number spelled any other
  // way is treated as text. The conversion buffer is overwritten on the way.
  return r.length > 0 && std::string_view(conversion, static_cast<size_t>(r.length)) == text;
}

std::string_view writer_text(std::string_view text) {
  text = trim_blanks(text);
  return is_quoted(text) ? text.substr(1, text.size() - 2) : text;
}

int writer_column_width(const Grid& grid, int column) { return grid_column(grid, column).width; }

std::string_view writer_cell_text(Grid& grid, int column, int row, CellClean clean) {
  const CellText cell = grid_read_cell(grid, column, row);
  if (cell.empty()) return {};
  // Without Unquote, the outer blanks go but quote marks stay in the text.
  return clean == CellClean::Unquote ? unquote(cell.view()) : trim_blanks(cell.view());
}

void output_test_fail_after(long bytes) { fail_after = bytes; }

void output_notice(std::string_view format, const OutputRequest& request) {
  char text[kMessageWidth + 1];
  const int n = fmt_print(text, kMessageWidth, format, request.shown_name);
  message_show(std::string_view(text, static_cast<size_t>(n)));
  headless_echo(text, n);
  beep(1);
  // An executing macro is not held up waiting for a key.
  if (macro_link_mode() != kMacroExecuting) wait_key();
}

void output_test_kill_after(long bytes, int signal) {
  kill_after = bytes;
  kill_signal = signal;
}

int write_output(Grid& grid, const OutputRequest& request) {
  char text[kMessageWidth + 1];
  int n = fmt_print(text, sizeof text, "Writing %p...", request.shown_name);
  message_show(std::string_view(text, static_cast<size_t>(n)));

  const OutputWriter writer = format_row(request.format).writer;
  std::unique_ptr<char[]> line(new (std::nothrow) char[kOutputLineSize]);
  std::unique_ptr<char[]> conversion(new (std::nothrow) char[kOutputConversionSize]);
  // The nothrow allocations give null when memory is short, so the user gets an alert and the
  // caller an error code instead of an exception.
  if (!line || !conversion) {
    message_alert("Memory full");
    return kErrMemoryFull;
  }
  // A reversed region counts as 0 cells. The cast comes before the multiplication so that the
  // product is formed as a long.
  const long cells =
      static_cast<long>(std::max(request.columns(), 0)) * std::max(request.rows(), 0);
  OutputSink sink(request.fd, line.get(), conversion.get(), cells);
  int result = writer(grid, request, sink);
  // The writer can finish with bytes still in the line buffer, so a full disk may first show here.
  // After any other result the rest is not flushed.
  if (result == kWriteDone && !sink.flush()) result = kWriteDiskFull;
  if (result == kWriteDiskFull) {
    n = fmt_print(text, sizeof text, "Disk file %p full", request.shown_name);
    message_alert(std::string_view(text, static_cast<size_t>(n)));
  } else if (sink.unmapped() > 0) {
    // Unmapped characters bring an alert but leave the result alone, so a finished file still
    // counts as done.
    n = fmt_print(text, sizeof text, "%l characters written as ? (not in %p)", sink.unmapped(),
                  codepage_name(sink.unmapped_page()));
    message_alert(std::string_view(text, static_cast<size_t>(n)));
  }
  return result;
}
