// The navigation commands of the Report Area: Pag and Fnd.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "area/area_cursor.hpp"
#include "area/pick.hpp"
#include "core/error_trap.hpp"
#include "report/report_area.hpp"
#include "screen/input_hooks.hpp"
#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "storage/buffered_file.hpp"
#include "storage/keyed_index.hpp"
#include "support/format.hpp"
#include "support/scan.hpp"
#include "ui/journal.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"

namespace {

constexpr int kAnswerSize = 81;  // 80 characters and the closing carriage return

// Shows `prompt` and reads an answer of up to 80 characters; *direction is
// +1 when the Right arrow ended it, -1 for the Left arrow, else 0. Answers
// false for Esc; `answer` then is empty.
bool ask(const char* prompt, char* buffer, std::string_view* answer, int* direction) {
  message_show(prompt);
  int end_key = 0;
  const int count = prompt_line(buffer, kAnswerSize, &end_key);
  *answer = count > 1 ? std::string_view(buffer, count - 1) : std::string_view();
  *direction = end_key == kKeyRight ? 1 : end_key == kKeyLeft ? -1 : 0;
  return count > 0;
}

void alert(std::string_view format_text, std::string_view text) {
  char line[120];
  const int n = fmt_print(line, sizeof line, format_text, text);
  message_alert(std::string_view(line, n));
}

// The answer as it was typed, for an alert: the number text and the arrow
// that ended it, shown as the prompt shows it.
std::string typed_text(std::string_view number_text, int direction) {
  std::string text(number_text);
  if (direction != 0) text += direction > 0 ? '\x1a' : '\x1b';
  return text;
}

// Numbers are scanned as 32-bit longs, so that a number too big for a page
// or a position is told as typed instead of wrapping to another one.
bool scan_one(std::string_view text, int32_t* value) { return fmt_scan(text, "%l", value) == 1; }

bool end_known_on_last_page(const ReportFile& file) {
  const ReportDescriptor& rd = file.descriptor;
  return rd.last_page_lines >= 0 && file.page.page == rd.pages_known - 1;
}

void back_to_area_cursor(const ReportArea& area) {
  message_clear();
  area_cursor_place(area.areas);
}

}  // namespace

void page_command(ReportArea& area) {
  ReportFile& file = area.file;
  char buffer[kAnswerSize + 1];
  std::string_view number_text;
  int direction = 0;
  if (!ask("Page (number/\x1b/\x1a): ", buffer, &number_text, &direction) ||
      (number_text.empty() && direction == 0)) {
    message_clear();
    return;
  }
  int32_t count = 1;
  const bool bad_number = !number_text.empty() && !scan_one(number_text, &count);
  const int current = file.page.page + 1;
  const int32_t target = static_cast<int32_t>(std::clamp<int64_t>(
      direction == 0 ? count : current + int64_t{count} * direction, INT32_MIN, INT32_MAX));

  if (target == current) {
    message_clear();
    return;
  }
  if (bad_number || target <= 0 || file.descriptor.handle < 0) {
    char number[16];
    const std::string shown =
        target <= 0 ? std::string(number, fmt_print(number, sizeof number, "%l", target))
                    : typed_text(number_text, direction);
    alert("Can't get page %b", shown);
    return;
  }

  char beyond[80];
  const int beyond_length =
      fmt_print(beyond, sizeof beyond, "Page %l is beyond end of file", target);
  bool loaded = false;
  if (!end_known_on_last_page(file) || target < current) {
    loaded = load_page(file, target - 1);
    // The failed scan left the last page current with no lines.
    if (!loaded) (void)load_page(file, std::max(file.descriptor.pages_known - 1, 0));
  }

  // The page is shown before the alert waits, so that what the alert is
  // about (the last page) is on the screen.
  report_show_new_page(area);
  if (!loaded) message_alert(std::string_view(beyond, beyond_length));
  if (loaded) {
    const char* suffix = direction == 0 ? "" : (direction < 0 ? " L" : " R");
    journal_write(JournalKind::Pag, count, suffix);
  }
  message_clear();
  area.reference.set_report(0, 0);
  area_set_cursor(area.areas, 0, 0);
  area_cursor_place(area.areas);
}

// ---- Fnd ----

namespace {

enum class SearchResult { Found, NotFound, Stopped, Nothing };

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool matches_at(std::string_view line, size_t at, std::string_view pattern) {
  for (size_t k = 1; k < pattern.size(); ++k) {
    if (lower(line[at + k]) != lower(pattern[k])) return false;
  }
  return true;
}

// The first position in [from, to] (forward) or the last in [to, from]
// (backward) holding `c`; -1 when none.
int next_of(std::string_view line, char c, int from, int to, bool forward) {
  if (forward ? from > to : from < to) return -1;
  const char* base = line.data();
  const void* at = forward ? std::memchr(base + from, c, static_cast<size_t>(to - from + 1))
                           : memrchr(base + to, c, static_cast<size_t>(from - to + 1));
  return at != nullptr ? static_cast<int>(static_cast<const char*>(at) - base) : -1;
}

// First match in `line` at a position within [from, last start] (forward)
// or [0, from] (backward); -1 when none. Candidates are the places of the
// pattern's first character in either case, found with memchr.
int find_in_line(std::string_view line, std::string_view pattern, int from, bool forward) {
  const int last_start = static_cast<int>(line.size()) - static_cast<int>(pattern.size());
  if (last_start < 0) return -1;
  from = forward ? std::max(from, 0) : std::min(from, last_start);
  const int to = forward ? last_start : 0;
  const int step = forward ? 1 : -1;
  const char small = lower(pattern[0]);
  const char capital = upper(pattern[0]);
  int at_small = next_of(line, small, from, to, forward);
  int at_capital = capital != small ? next_of(line, capital, from, to, forward) : -1;
  while (at_small >= 0 || at_capital >= 0) {
    int at;
    if (at_small < 0 || at_capital < 0) {
      at = std::max(at_small, at_capital);
    } else {
      at = forward ? std::min(at_small, at_capital) : std::max(at_small, at_capital);
    }
    if (matches_at(line, static_cast<size_t>(at), pattern)) return at;
    if (at == at_small) at_small = next_of(line, small, at + step, to, forward);
    if (at == at_capital) at_capital = next_of(line, capital, at + step, to, forward);
  }
  return -1;
}

void show_searching(std::string_view pattern, bool forward) {
  const char arrow[2] = {forward ? '\x1a' : '\x1b', 0};
  const std::string text(pattern);
  char line[120];
  message_show(std::string_view(
      line, fmt_print(line, sizeof line, "Searching (%p) for %p...", arrow, text)));
}

// How often a search looks whether Esc was typed: a look reads the terminal
// and brings it up to date, which would cost more than the search itself if
// done between every two lines.
constexpr int64_t kEscLookMs = 50;

// Between lines: a waiting Esc asks whether to stop. `last_look` is when the
// keyboard was last looked at (the first time it is at once).
bool user_stops(std::string_view pattern, bool forward, int64_t* last_look) {
  if (macro_link_mode() == kMacroExecuting || headless()) return false;
  const int64_t now = monotonic_ms();
  if (*last_look >= 0 && now - *last_look < kEscLookMs) return false;
  *last_look = now;
  int code = 0;
  if (key_typeahead(&code) == 0 || code != kKeyEsc) return false;
  message_show("Stop searching? ");
  if (prompt_yes_no() != 0) return true;
  show_searching(pattern, forward);
  return false;
}

// ---- Looking at the bytes first ----
//
// Searching forwards from the page after the current one, Fnd first looks
// for the text in the file's bytes, where the format's lines are their
// bytes (ReaderRow::text_in_bytes): pages whose bytes cannot hold it are
// passed over without reading their lines, and only the page where the
// bytes hold it is loaded and searched line by line. A place in the bytes
// that is no match in a line (the text across two lines, past a line's
// 2000 characters) only costs that page's search. Pages not known before
// are found up to that page (to the end when no page holds the text), in
// long stretches: by the format's page starter, which finds where they
// begin without reading their lines, else by scanning them.

// The text as the bytes are searched for it: the place of its anchor, the
// character looked for first (in both cases for a letter).
struct ByteSearch {
  std::string_view text;
  int anchor = 0;
  char small = 0;
  char capital = 0;
  bool blank = false;  // the text holds a blank: tabs and NULs show as blanks
};

bool is_letter(char c) { return lower(c) != upper(c); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether Fnd may look at the bytes for `text`, and how. The anchor is the
// first sign in the text, else its first letter, else its first digit.
bool byte_search_for(const ReportFile& file, std::string_view text, ByteSearch* bs) {
  if (file.memory.active || text.empty()) return false;
  if (!report_reader(file, file.descriptor.format).text_in_bytes) return false;
  int anchor = -1;
  int rank = 4;  // a sign before a letter before a digit before a blank
  bs->blank = false;
  for (int k = 0; k < static_cast<int>(text.size()); ++k) {
    const char c = text[k];
    if (c < 0x20 || c > 0x7E) return false;
    if (c == ' ') bs->blank = true;
    const int r = c == ' ' ? 4 : is_digit(c) ? 3 : is_letter(c) ? 2 : 1;
    if (r < rank) {
      rank = r;
      anchor = k;
    }
  }
  if (anchor < 0) return false;  // blanks only
  bs->text = text;
  bs->anchor = anchor;
  bs->small = lower(text[anchor]);
  bs->capital = upper(text[anchor]);
  return true;
}

// The first place in bytes[0, count) where the text may begin: its
// characters there (letters in either case), or a tab or NUL when the text
// holds a blank; -1 when there is none.
int64_t find_in_bytes(const char* bytes, int count, const ByteSearch& bs) {
  const int length = static_cast<int>(bs.text.size());
  int found = -1;
  if (bs.blank) {
    const void* tab = std::memchr(bytes, '\t', count);
    const void* nul = std::memchr(bytes, '\0', count);
    for (const void* at : {tab, nul}) {
      if (at == nullptr) continue;
      const int k = static_cast<int>(static_cast<const char*>(at) - bytes);
      found = found < 0 ? k : std::min(found, k);
    }
  }
  // Anchors lie at anchor .. count - length + anchor (and no later than a
  // tab or NUL found).
  const std::string_view all(bytes, static_cast<size_t>(count));
  const int first = bs.anchor;
  int last = count - length + bs.anchor;
  if (found >= 0) last = std::min(last, found + bs.anchor);
  int at_small = next_of(all, bs.small, first, last, true);
  int at_capital = bs.capital != bs.small ? next_of(all, bs.capital, first, last, true) : -1;
  while (at_small >= 0 || at_capital >= 0) {
    const int at = at_small < 0     ? at_capital
                   : at_capital < 0 ? at_small
                                    : std::min(at_small, at_capital);
    const int start = at - bs.anchor;
    bool same = true;
    for (int k = 0; k < length && same; ++k) same = lower(bytes[start + k]) == lower(bs.text[k]);
    if (same) return found >= 0 ? std::min(found, start) : start;
    if (at == at_small) at_small = next_of(all, bs.small, at + 1, last, true);
    if (at == at_capital) at_capital = next_of(all, bs.capital, at + 1, last, true);
  }
  return found;
}

// Bytes searched between two looks at the keyboard; bytes read at once;
// bytes of the pages found at once, well within what the buffered file
// keeps, so that the search of the pages just found finds their bytes in
// its buffers.
constexpr uint64_t kStretchBytes = 8 << 20;
constexpr int kChunkBytes = 64 << 10;
constexpr uint64_t kScanBytes = 1 << 20;

// Searches the Report File's bytes from *from to `end` (or the end of the
// file) for at most kStretchBytes: the offset of the first place that may
// begin the text; -1 when `end` or the end of the file came first, *from
// then being where a search of the bytes after `end` goes on; -2 when the
// stretch ended first, *from being where to go on. Raises -10 when the file
// cannot be read.
int64_t bytes_find(const ReportFile& file, uint64_t* from, uint64_t end, const ByteSearch& bs) {
  static std::vector<char> buffer;
  const int keep_max = static_cast<int>(bs.text.size()) - 1;
  buffer.resize(static_cast<size_t>(kChunkBytes + keep_max));
  const int handle = file.descriptor.handle;
  if (bf_seek(handle, static_cast<int64_t>(*from), 0) < 0) raise_error(kErrWorkFileIo);
  uint64_t base = *from;  // the offset of buffer[0]
  int have = 0;
  uint64_t read = 0;
  for (;;) {
    const uint64_t left = end - std::min(end, base + static_cast<uint64_t>(have));
    const int n = bf_read(handle, buffer.data() + have,
                          static_cast<int>(std::min<uint64_t>(kChunkBytes, left)));
    if (n < 0) raise_error(kErrWorkFileIo);
    have += n;
    const int64_t at = find_in_bytes(buffer.data(), have, bs);
    if (at >= 0) return static_cast<int64_t>(base) + at;
    const int keep = std::min(have, keep_max);
    std::memmove(buffer.data(), buffer.data() + have - keep, static_cast<size_t>(keep));
    base += static_cast<uint64_t>(have - keep);
    have = keep;
    *from = base;
    if (n == 0) return -1;
    read += static_cast<uint64_t>(n);
    if (read >= kStretchBytes) return -2;
  }
}

// The offset where `page` begins, when it is known.
bool page_start(const ReportFile& file, int page, uint64_t* offset) {
  return report_index_find(file, page, 0, offset);
}

// The last page from `low` on that begins at or before `offset`, of the
// pages known.
int page_holding(const ReportFile& file, int low, uint64_t offset) {
  int lo = low;
  int hi = std::max(file.descriptor.pages_known - 1, low);
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    uint64_t start = 0;
    if (page_start(file, mid, &start) && start <= offset) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

// Finds about kScanBytes of pages past those known, which end at
// `known_end`: through the format's page starter when it has one and finds
// any, else by scanning them.
void find_pages_on(ReportFile& file, uint64_t known_end) {
  const ReportDescriptor& rd = file.descriptor;
  const int known = rd.pages_known;
  const PageStarter starts = report_reader(file, rd.format).starts;
  if (starts != nullptr) {
    starts(file, known_end + kScanBytes);
    if (rd.pages_known != known || rd.last_page_lines >= 0) return;
  }
  const uint64_t average = std::max<uint64_t>(known_end / static_cast<uint64_t>(known), 1);
  const uint64_t ahead = std::max<uint64_t>(kScanBytes / average, 1);
  (void)load_page(file, static_cast<int>(
                            std::min<int64_t>(known + static_cast<int64_t>(ahead), INT32_MAX - 1)));
}

// The first page from `page` on whose bytes may hold the text: `page` when
// where it begins is not known; -1 when no page does (all of them found);
// -2 when the user stopped. The bytes of pages known are searched; past
// them, pages are found a stretch at a time and their bytes searched after
// each.
int candidate_page(ReportFile& file, const ByteSearch& bs, int page, int64_t* last_look) {
  uint64_t from = 0;
  if (!page_start(file, page, &from)) return page;
  for (;;) {
    const ReportDescriptor& rd = file.descriptor;
    const bool all_known = rd.last_page_lines >= 0;
    uint64_t known_end = UINT64_MAX;
    if (!all_known && (rd.pages_known <= 0 || !page_start(file, rd.pages_known, &known_end)))
      return page;
    const int64_t at = from < known_end ? bytes_find(file, &from, known_end, bs) : -1;
    if (at >= 0) return page_holding(file, page, static_cast<uint64_t>(at));
    if (at == -1) {
      if (all_known) return -1;
      find_pages_on(file, known_end);
    }
    if (user_stops(bs.text, true, last_look)) return -2;
  }
}

// Walks the lines from (page, line), the first candidate at `from`, through
// the following (or preceding) pages. Each page's lines are read in order
// through one walk of the LineIndex.
SearchResult search_pages(ReportArea& area, std::string_view pattern, bool forward, int start_page,
                          int page, int line, int from) {
  ReportFile& file = area.file;
  PageLines lines;
  int64_t last_look = -1;
  ByteSearch bs;
  const bool bytes_first = forward && byte_search_for(file, pattern, &bs);
  for (;;) {
    page_lines_load(file, lines);
    while (line >= 0 && line < file.page.lines) {
      const std::string_view text = page_lines_fetch(file, lines, line);
      const int at = find_in_line(text, pattern, from, forward);
      if (at >= 0) {
        area_set_cursor(area.areas, at, line);
        return SearchResult::Found;
      }
      if (user_stops(pattern, forward, &last_look)) {
        if (file.page.page != start_page) (void)load_page(file, start_page);
        return SearchResult::Stopped;
      }
      line += forward ? 1 : -1;
      from = forward ? 0 : kLineMax;
    }
    int next_page = page + (forward ? 1 : -1);
    if (bytes_first) {
      next_page = candidate_page(file, bs, next_page, &last_look);
      if (next_page == -2) {
        if (file.page.page != start_page) (void)load_page(file, start_page);
        return SearchResult::Stopped;
      }
    }
    if (next_page < 0 || !load_page(file, next_page)) {
      (void)load_page(file, start_page);
      return SearchResult::NotFound;
    }
    page = next_page;
    line = forward ? 0 : file.page.lines - 1;
    from = forward ? 0 : kLineMax;
  }
}

SearchResult search(ReportArea& area, std::string_view pattern, bool forward) {
  ReportFile& file = area.file;
  const AreaCursor& cursor = area.areas.cursor;
  const ReportView& view = area.view;
  if (file.descriptor.handle < 0 || file.page.page < 0) return SearchResult::Nothing;
  if (end_known_on_last_page(file) && cursor.y >= file.descriptor.last_page_lines) {
    return SearchResult::Nothing;
  }
  int column;
  int line;
  int screen_column = 0;
  int screen_row = 0;
  cursor_get(&screen_column, &screen_row, nullptr);
  if (screen_column >= kReportScreenLeft && screen_row >= kReportScreenTop) {
    column = cursor.x;
    line = cursor.y;
  } else if (forward) {
    column = view.first_column - 1;
    line = view.first_line;
  } else {
    column = view.last_column + 1;
    line = view.last_line;
  }
  show_searching(pattern, forward);

  const int start_page = file.page.page;
  const int from = forward ? column + 1 : column - 1;
  SearchResult result = SearchResult::NotFound;
  // A failure while a later page is read (the index full, a bad seek) must
  // not leave that page current under the drawing of the first one.
  const int rc = run_protected([&] {
    const ProgressBatch batch;  // the figures of the pages read
    result = search_pages(area, pattern, forward, start_page, start_page, line, from);
    return 0;
  });
  if (rc < 0) {
    if (file.page.page != start_page) (void)load_page(file, start_page);
    raise_error(rc);
  }
  return result;
}

}  // namespace

void find_command(ReportArea& area) {
  ReportFile& file = area.file;
  const AreaCursor& cursor = area.areas.cursor;
  std::string& remembered_search = area.remembered_search;
  char buffer[kAnswerSize + 1];
  std::string_view typed;
  int direction = 0;
  if (!ask("Find (string/\x1b/\x1a): ", buffer, &typed, &direction)) {
    message_clear();
    return;
  }
  while (direction == 0) {
    message_show("Search direction (\x1b/\x1a)? ");
    const int key = wait_key();
    if (key == kKeyEnter || key == kKeyEsc) {
      back_to_area_cursor(area);
      return;
    }
    if (key == kKeyLeft || key == 'n' || key == 'N') direction = -1;
    if (key == kKeyRight || key == 'y' || key == 'Y') direction = 1;
  }
  const bool forward = direction > 0;
  if (!typed.empty()) remembered_search.assign(typed.substr(0, 80));
  if (remembered_search.empty()) {
    back_to_area_cursor(area);
    return;
  }

  const int page_before = file.page.page;
  const SearchResult result = search(area, remembered_search, forward);
  if (result == SearchResult::Found) {
    area.reference.set_report(cursor.x, cursor.y);
    const bool page_changed = file.page.page != page_before;
    if (page_changed) {
      report_picks_cancel(area.areas);
      area.pick.left = -1;
      report_view_reset(area);
    }
    if (area_make_visible(area.areas, cursor.x, cursor.y) == 0 && page_changed) {
      draw_report_view(area);
    }
  } else if (result == SearchResult::NotFound) {
    alert("Can't find %b", remembered_search);
  }

  if (result != SearchResult::Nothing) {
    const char* letter = forward ? "R" : "L";
    if (typed.empty()) {
      journal_write_as(JournalKind::Fnd, "%p", letter);
    } else {
      journal_write(JournalKind::Fnd, remembered_search, letter);
    }
  }
  back_to_area_cursor(area);
}
