// The navigation commands of the Report Area: Pag and Fnd.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "area/area_cursor.hpp"
#include "area/pick.hpp"
#include "core/error_trap.hpp"
#include "report/report_area.hpp"
#include "screen/input_hooks.hpp"
#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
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

// Walks the lines from (page, line), the first candidate at `from`, through
// the following (or preceding) pages. Each page's lines are read in order
// through one walk of the LineIndex.
SearchResult search_pages(ReportArea& area, std::string_view pattern, bool forward, int start_page,
                          int page, int line, int from) {
  ReportFile& file = area.file;
  PageLines lines;
  int64_t last_look = -1;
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
    const int next_page = page + (forward ? 1 : -1);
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
