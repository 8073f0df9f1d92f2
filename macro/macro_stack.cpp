/*
 * Keeps the stack of macro contexts and the single file descriptor that serves whichever context
 * is on top. Pushing closes the descriptor and saves the journal reference below; popping restores
 * the reference, and macro_resume also reopens the file at the saved position. Reads go through
 * one shared buffer addressed by file offset, while writes go straight to the descriptor. The file
 * functions take name and position from the current context, so most of them need one to exist.
 */
#include "macro/macro_stack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/error_trap.hpp"
#include "macro/player.hpp"
#include "support/charset.hpp"
#include "support/format.hpp"
#include "ui/message_line.hpp"

namespace {

constexpr int kLineCodes = 256;
// A line of 256 codes takes at most four bytes a code.
constexpr int kLineBytesMax = 4 * kLineCodes;

// Each context is allocated on its own, so a pointer from macro_current stays good when a push
// grows the vector; it dies when that context is popped.
std::vector<std::unique_ptr<MacroContext>> stack;
// Starts at 1, so no pushed context carries the default serial 0.
uint64_t next_serial = 1;
JournalReference* live_reference = nullptr;
// Bytes of a macro line that are not UTF-8 are read in this page.
const CodePage* eight_bit_page = nullptr;

// The one open macro file, and what has been read of it: bytes
// [buffer_start, buffer_start + buffer_length) of the file.
int macro_fd = -1;
char buffer[4096];
int64_t buffer_start = 0;
int buffer_length = 0;

int64_t write_room = -1;  // test limit; negative: none

// The name to open: the UTF-8 of the codes of word 0.
std::string file_name(const MacroContext& c) { return text_to_utf8(c.word(0)); }

// The byte at `offset` of the open file, -1 at its end or on an error.
int byte_at(int64_t offset) {
  // A miss moves the window to begin exactly at the offset asked for. The length is set to 0
  // first, so a failed seek or read leaves an empty window and the next call tries again.
  if (offset < buffer_start || offset >= buffer_start + buffer_length) {
    buffer_start = offset;
    buffer_length = 0;
    if (::lseek(macro_fd, offset, SEEK_SET) != offset) return -1;
    for (;;) {
      const ssize_t n = ::read(macro_fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      buffer_length = static_cast<int>(n);
      break;
    }
  }
  // The cast keeps bytes from 0x80 up positive; as a signed char, 0xFF would look like the -1 that
  // means the end.
  return static_cast<uint8_t>(buffer[offset - buffer_start]);
}

// Needed whenever the descriptor changes: the buffer is known only by offsets, so byte 0 of a new
// file would otherwise be answered from the old one.
void forget_buffer() {
  buffer_start = 0;
  buffer_length = 0;
}

// The recursion check of a new context: its word 0 against every context
// below. Answers false (and has reported it) on a match.
bool recursion_check() {
  const MacroContext& fresh = *stack.back();
  bool repeated = false;
  // The bound k + 1 leaves out the top context, which would match itself.
  for (size_t k = 0; k + 1 < stack.size(); ++k) {
    if (stack[k]->word(0) == fresh.word(0)) repeated = true;
  }
  if (!repeated) return true;
  // Pops the refused context first, so that macro_error names the macro below. The reference to
  // the new context is dead from here on.
  macro_resume();
  macro_error("recursion error");
  // Empty when nothing is left below, for instance because the alert has already ended an
  // executing macro and the rest of the stack.
  if (MacroContext* below = macro_current()) {
    const std::string name(below->word(0));
    char text[96];
    const int n =
        fmt_print(text, sizeof text, "Macro %p, %i: macro %p cancelled", name, below->line_number,
                  below->mode == kMacroExecuting ? "execution" : "recording");
    message_alert(std::string_view(text, static_cast<size_t>(n)));
    macro_stop_all();
  }
  return false;
}

}  // namespace

std::string_view MacroContext::word(int n) const {
  return n >= 0 && n < static_cast<int>(args.size()) ? std::string_view(args[n])
                                                     : std::string_view();
}

void macro_stack_bind(JournalReference* reference, const CodePage* page) {
  live_reference = reference;
  eight_bit_page = page;
}

MacroContext* macro_current() { return stack.empty() ? nullptr : stack.back().get(); }

MacroContext* macro_find(uint64_t serial) {
  for (const auto& c : stack) {
    if (c->serial == serial) return c.get();
  }
  return nullptr;
}

int macro_depth() { return static_cast<int>(stack.size()); }

bool macro_job_running() {
  for (const auto& c : stack) {
    if (c->mode == 0 || c->mode == kMacroExecuting || c->mode == kMacroPaused) return true;
  }
  return false;
}

std::vector<std::string> macro_split_words(std::string_view text) {
  std::vector<std::string> words;
  size_t k = 0;
  while (k < text.size() && (char_blank_like(static_cast<uint8_t>(text[k])) || text[k] == '@')) {
    ++k;
  }
  // Words past the limit are dropped without a report.
  while (k < text.size() && static_cast<int>(words.size()) < kMacroWords) {
    const size_t start = k;
    while (k < text.size() && !char_blank_like(static_cast<uint8_t>(text[k]))) ++k;
    words.emplace_back(text.substr(start, k - start));
    while (k < text.size() && char_blank_like(static_cast<uint8_t>(text[k]))) ++k;
  }
  // An extension is a "." in the name itself, not in a directory before it
  // ("../jobs/monthly" is "../jobs/monthly.tw").
  if (!words.empty()) {
    // For "a.b/run" the slash is at 3 and the search starts at 4, finds no dot and gives
    // "a.b/run.tw"; "run.txt" stays as it is.
    const size_t slash = words[0].rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (words[0].find('.', name) == std::string::npos) words[0] += ".tw";
  }
  return words;
}

bool macro_push(std::optional<std::string_view> text) {
  macro_file_close();
  auto fresh = std::make_unique<MacroContext>();
  if (text) fresh->args = macro_split_words(*text);
  fresh->serial = next_serial++;
  // Must come before the push, while back() is still the context that owns the live reference.
  if (!stack.empty() && live_reference != nullptr) stack.back()->kept_reference = *live_reference;
  stack.push_back(std::move(fresh));
  if (stack.size() == 1) return true;
  return recursion_check();
}

void macro_pop() {
  macro_file_close();
  if (stack.empty()) return;
  stack.pop_back();
  if (!stack.empty() && live_reference != nullptr) *live_reference = stack.back()->kept_reference;
}

void macro_resume() {
  macro_pop();
  MacroContext* c = macro_current();
  if (c == nullptr || c->mode == kMacroPaused) return;
  const std::string name = file_name(*c);
  // A recording is reopened without O_TRUNC, so the lines it has already written stay.
  const int flags = c->mode == kMacroExecuting ? O_RDONLY : O_WRONLY;
  macro_fd = ::open(name.c_str(), flags | O_CLOEXEC);
  if (macro_fd < 0) {
    char text[96];
    // The text is built before macro_stop_all, which frees the context the name comes from.
    const int n = fmt_print(text, sizeof text, "Can't open macro %p: %p", std::string(c->word(0)),
                            std::strerror(errno));
    message_alert(std::string_view(text, static_cast<size_t>(n)));
    macro_stop_all();
    return;
  }
  forget_buffer();
  // byte_at seeks for itself, but macro_file_write writes wherever the descriptor stands: without
  // this seek a resumed recording would overwrite its file from byte 0.
  if (::lseek(macro_fd, c->position, SEEK_SET) != c->position) raise_error(kErrWorkFileIo);
}

void macro_stop_all() {
  while (!stack.empty()) macro_pop();
  message_clear();
}

// ---- the macro file ----

bool macro_file_open_read() {
  macro_file_close();
  const std::string name = file_name(*macro_current());
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Opening a directory read-only succeeds, so it has to be recognised here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  macro_fd = fd;
  forget_buffer();
  return true;
}

bool macro_file_readable() {
  const std::string name = file_name(*macro_current());
  // O_NONBLOCK keeps the test from waiting for a writer when the name is a FIFO.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool macro_file_create() {
  macro_file_close();
  const std::string name = file_name(*macro_current());
  macro_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  forget_buffer();
  return macro_fd >= 0;
}

void macro_file_close() {
  if (macro_fd >= 0) ::close(macro_fd);
  macro_fd = -1;
  forget_buffer();
}

// Collects raw bytes up to a line end or the byte limit, decodes them, and moves the position only
// past what was used. With 300 ASCII characters and LF, the first call decodes 256, advances 256
// and answers Cut; the second takes the other 44, advances 45 with the LF and answers Line.
MacroLineEnd macro_file_read_line(std::string* line) {
  MacroContext& c = *macro_current();
  line->clear();
  std::string raw;
  int64_t at = c.position;
  int end = -1;  // the byte that ended the line: CR, LF or -1 for the file's end
  for (;;) {
    const int b = macro_fd >= 0 ? byte_at(at) : -1;
    if (b < 0) break;
    ++at;
    if (b == '\r' || b == '\n') {
      end = b;
      break;
    }
    raw.push_back(static_cast<char>(b));
    if (static_cast<int>(raw.size()) == kLineBytesMax) break;
  }
  // An empty line has a line end and so passes this test; End needs neither bytes nor a line end.
  if (end < 0 && raw.empty()) return MacroLineEnd::End;
  char codes[kLineCodes];
  const Utf8Decoded d =
      char_table().decode_utf8(raw.data(), static_cast<int>(raw.size()), codes, kLineCodes, true,
                               eight_bit_page != nullptr ? *eight_bit_page : CodePage::Cp437);
  line->assign(codes, static_cast<size_t>(d.codes));
  // The second case is 256 codes of four bytes each: all 1024 bytes were used, yet no line end was
  // reached.
  if (d.bytes < static_cast<int>(raw.size()) ||
      (end < 0 && d.codes == kLineCodes && static_cast<int>(raw.size()) == kLineBytesMax)) {
    // 256 codes without a line end: the rest is read as a line of its own.
    c.position += d.bytes;
    return MacroLineEnd::Cut;
  }
  // Looks one byte past the CR, refilling the buffer if needed. "ab\r\n" read from 0 has at = 3
  // here and leaves the position at 4.
  if (end == '\r' && byte_at(at) == '\n') ++at;
  c.position = at;
  return MacroLineEnd::Line;
}

int64_t macro_file_write(std::string_view bytes) {
  MacroContext& c = *macro_current();
  int64_t done = 0;
  int64_t want = static_cast<int64_t>(bytes.size());
  // With room for 10, a write of 25 bytes stores 10, answers 10 and leaves room 0, which the
  // caller sees as a short write.
  if (write_room >= 0 && want > write_room) want = write_room;
  while (macro_fd >= 0 && done < want) {
    const ssize_t n = ::write(macro_fd, bytes.data() + done, static_cast<size_t>(want - done));
    // An interrupted write is repeated; an error or a write of 0 bytes ends the loop, and what was
    // written before still counts.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  if (write_room >= 0) write_room -= done;
  c.position += done;
  return done;
}

void macro_file_limit_for_test(int64_t bytes) { write_room = bytes; }
