// The replay table: for every command of the journal language, how its line
// is read and which keys it queues. Rows are in the journal table's order
// (ui/journal.cpp), one per JournalKind; a row's function reads the
// arguments, sets the pick and the cursor the line names and queues the keys.
// Commands 0-24 are menu keys: their key (`Line::key`) is queued first.

#include "macro/replay.hpp"

#include <algorithm>
#include <array>

#include "formats/format_table.hpp"
#include "screen/keyboard.hpp"
#include "support/charset.hpp"
#include "support/format.hpp"

namespace {

constexpr const char* kCommandError = kMacroCommandError;
constexpr const char* kSyntaxError = kMacroSyntaxError;
constexpr const char* kSequenceError = kMacroSequenceError;
constexpr const char* kRangeError = kMacroRangeError;

constexpr int kLastColumn = kGridColumns - 1;
constexpr int kLastRow = kGridRows - 1;
constexpr int kMarkerMax = 2000;
// A line whose parameters keep referring to parameters after this many
// substitutions refers to itself.
constexpr int kSubstitutionsMax = 1000;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` begins with `prefix`, letters compared in any case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    if (lower(text[k]) != lower(prefix[k])) return false;
  }
  return true;
}

// Reads the arguments of a line from left to right.
class ArgReader {
 public:
  explicit ArgReader(std::string_view text) : text_(text) {}

  void skip_separators() {
    while (at_ < text_.size() && char_blank_like(static_cast<uint8_t>(text_[at_]))) ++at_;
  }
  bool at_end() {
    skip_separators();
    return at_ >= text_.size();
  }
  // The rest after the separators.
  std::string_view rest() {
    skip_separators();
    return text_.substr(at_);
  }
  // The rest as it stands, separators included.
  std::string_view raw_rest() const { return text_.substr(at_); }
  void skip(size_t n) { at_ = std::min(text_.size(), at_ + n); }

  // The next run of codes that are no separators; empty at the end.
  std::string_view token() {
    skip_separators();
    const size_t start = at_;
    while (at_ < text_.size() && !char_blank_like(static_cast<uint8_t>(text_[at_]))) ++at_;
    return text_.substr(start, at_ - start);
  }
  std::string_view peek_token() {
    const size_t keep = at_;
    const std::string_view t = token();
    at_ = keep;
    return t;
  }
  // A signed decimal number after the separators; false (nothing consumed)
  // when there is none. Values beyond 32 bits are held at their limits.
  bool number(int64_t* value) {
    skip_separators();
    return signed_number(value);
  }
  // A signed number right here, without separators before it.
  bool signed_number(int64_t* value) {
    size_t k = at_;
    bool negative = false;
    if (k < text_.size() && (text_[k] == '-' || text_[k] == '+')) negative = text_[k++] == '-';
    if (k >= text_.size() || !is_digit(text_[k])) return false;
    int64_t v = 0;
    while (k < text_.size() && is_digit(text_[k])) {
      v = std::min<int64_t>(v * 10 + (text_[k++] - '0'), INT32_MAX);
    }
    at_ = k;
    *value = negative ? -v : v;
    return true;
  }
  // The next code after the separators, lower-cased, consumed; 0 at the end.
  char letter() {
    skip_separators();
    return at_ < text_.size() ? lower(text_[at_++]) : 0;
  }
  // The code after at most one blank, whatever it is (a delimiter may be a
  // blank or a tab); -1 at the end.
  int setting_char() {
    if (at_ < text_.size() && text_[at_] == ' ') ++at_;
    return at_ < text_.size() ? static_cast<uint8_t>(text_[at_++]) : -1;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// One line being replayed.
struct Line {
  const ReplayScene& scene;
  ReplayPlan& plan;
  ArgReader args;
  int key = 0;  // the command's menu key (commands 0-24)

  bool refuse(std::string_view why) {
    if (plan.refusal.empty()) plan.refusal = std::string(why);
    return false;
  }
  void queue(int code) { plan.keys.push_back(code); }
  void queue_text(std::string_view text) {
    for (const char c : text) plan.keys.push_back(key_for_char(static_cast<uint8_t>(c)));
  }
  // A number read as a horizontal or a vertical place of the area.
  int64_t place(int64_t n, bool horizontal) const {
    if (plan.absolute) return n - 1;
    return n + (horizontal ? scene.ref_x : scene.ref_y);
  }
  // A place read as a number; false when there is none.
  bool read_place(bool horizontal, int64_t* out) {
    int64_t n = 0;
    if (!args.number(&n)) return false;
    *out = place(n, horizontal);
    return true;
  }
};

int64_t limit(int64_t v, int64_t last) { return std::min<int64_t>(std::max<int64_t>(v, 0), last); }

// ---- regions ----

constexpr std::array<std::string_view, 4> kRegionKeywords = {"_left", "_top", "_right", "_bottom"};

// Reads up to four coordinates (left, top, right, bottom), each a number or
// its keyword with an optional signed offset, and keeps them within the
// area's bounds. Answers how many were found, 0 to 4, or -1 for a complete
// region that is turned over or lies in an empty page.
int read_region(Line& l, PickRect* rect) {
  const ReplayScene& s = l.scene;
  int64_t v[4] = {};
  int found = 0;
  for (int i = 0; i < 4; ++i) {
    const bool horizontal = i % 2 == 0;
    const std::string_view token = l.args.peek_token();
    if (starts_with_nocase(token, kRegionKeywords[i])) {
      l.args.token();
      ArgReader offset(token.substr(kRegionKeywords[i].size()));
      int64_t n = 0;
      if (!offset.at_end() && !offset.signed_number(&n)) break;
      if (!offset.at_end()) break;
      const int size = horizontal ? s.width : s.height;
      v[i] = (i < 2 ? 0 : int64_t{size} - 1) + n;
    } else if (!l.read_place(horizontal, &v[i])) {
      break;
    }
    ++found;
  }
  if (found < 4) return found;
  const int64_t last_x = int64_t{s.bound_x} - 1;
  const int64_t last_y = int64_t{s.bound_y} - 1;
  for (int i = 0; i < 4; ++i) {
    const int64_t last = i % 2 == 0 ? last_x : last_y;
    v[i] = std::min<int64_t>(std::max<int64_t>(v[i], 0), last);
  }
  if (v[0] < 0 || v[1] < 0 || v[2] < v[0] || v[3] < v[1]) return -1;
  *rect = PickRect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                   static_cast<int>(v[3])};
  return 4;
}

// The cursor on column `column`'s start (plus `offset`) and `row` in the
// Paste Area, or on (column, row) in the Report Area.
void cursor_to(Line& l, int column, int row, int offset = 0) {
  AreaCursor c;
  c.y = row;
  if (l.scene.paste_current) {
    c.column = column;
    c.x = l.scene.column ? l.scene.column(column).start : 0;
    l.plan.cursor_offset = offset;
  } else {
    c.x = column + offset;
  }
  l.plan.cursor = c;
}

// The pick of the current area, the cursor at its top-left corner.
void pick(Line& l, const PickRect& rect, int flag = 0) {
  l.plan.pick = rect;
  l.plan.pick_flag = flag;
  cursor_to(l, rect.left, rect.top);
}

// A region that must be complete: refused otherwise.
bool whole_region(Line& l, PickRect* rect) {
  const int n = read_region(l, rect);
  if (n < 0) return l.refuse(kRangeError);
  if (n < 4) return l.refuse(kSyntaxError);
  return true;
}

// The rows of a Paste Area column.
int rows_of(const Line& l, int column) { return l.scene.column ? l.scene.column(column).rows : 0; }

// A column of the Paste Area read as a place, kept within the grid.
bool read_column(Line& l, int* column) {
  int64_t v = 0;
  if (!l.read_place(true, &v)) return false;
  *column = static_cast<int>(limit(v, kLastColumn));
  return true;
}

// ---- the commands ----

// pst [region r|d]: the region becomes the Report Area pick; with columns in
// the Paste Area the direction question is answered Right or Down.
void replay_pst(Line& l) {
  l.queue(l.key);
  PickRect rect{};
  const int n = read_region(l, &rect);
  if (n == 0) {
    if (!l.args.at_end()) l.refuse(kSyntaxError);
    return;
  }
  if (n < 0) {
    l.refuse(kRangeError);
    return;
  }
  if (n < 4) {
    l.refuse(kSyntaxError);
    return;
  }
  const char direction = l.args.letter();
  if (direction != 'r' && direction != 'd') {
    l.refuse(kSyntaxError);
    return;
  }
  pick(l, rect);
  if (l.scene.paste_columns > 0) l.queue(direction == 'r' ? kKeyRight : kKeyDown);
}

// in, rpt, out, fix, cut: the key alone.
void replay_key(Line& l) { l.queue(l.key); }

// xit: the key, then "y" to the question.
void replay_xit(Line& l) {
  l.queue(l.key);
  l.queue('y');
}

// The arrow of a letter: "l" Left, "r" Right; 0 for another.
int arrow_of(char letter) { return letter == 'l' ? kKeyLeft : letter == 'r' ? kKeyRight : 0; }

// fnd ["text"] l|r: the key, the text, the arrow that ends the prompt.
void replay_fnd(Line& l) {
  l.queue(l.key);
  std::string_view rest = l.args.rest();
  if (!rest.empty() && rest.front() == '"') {
    const size_t close = rest.rfind('"');
    if (close == 0) {
      l.refuse(kSyntaxError);
      return;
    }
    l.queue_text(rest.substr(1, close - 1));
    l.args.skip(close + 1);
  }
  const int arrow = arrow_of(l.args.letter());
  if (arrow == 0) {
    l.refuse(kSyntaxError);
    return;
  }
  l.queue(arrow);
}

// pag N [l|r]: the key, the digits, then the arrow or Enter.
void replay_pag(Line& l) {
  l.queue(l.key);
  const std::string_view rest = l.args.rest();
  size_t digits = 0;
  while (digits < rest.size() && is_digit(rest[digits])) ++digits;
  if (digits == 0) {
    l.refuse(kSyntaxError);
    return;
  }
  l.queue_text(rest.substr(0, digits));
  l.args.skip(digits);
  if (l.args.at_end()) {
    l.queue(kKeyEnter);
    return;
  }
  const int arrow = arrow_of(l.args.letter());
  if (arrow == 0 || !l.args.at_end()) {
    l.refuse(kSyntaxError);
    return;
  }
  l.queue(arrow);
}

// The row of the format whose journal word is `kind`.
const FormatRow& format_of(JournalKind kind) {
  for (const FormatRow& row : kFormatTable) {
    if (row.journal == kind) return row;
  }
  return kFormatTable[0];
}

// A token answered at a prompt: its codes and Enter. Refused when missing.
bool answer(Line& l, std::string_view token) {
  if (token.empty()) return l.refuse(kSyntaxError);
  l.queue_text(token);
  l.queue(kKeyEnter);
  return true;
}

// The field delimiter: one code after a blank, then Enter.
bool answer_delimiter(Line& l) {
  const int c = l.args.setting_char();
  if (c < 0) return l.refuse(kSyntaxError);
  l.queue(key_for_char(static_cast<uint8_t>(c)));
  l.queue(kKeyEnter);
  return true;
}

// Input (Report Area current): file name, page length, then the format's
// setting; the file must open for reading now.
void replay_input(Line& l, const FormatRow& row) {
  const std::string_view name = l.args.token();
  if (name.empty()) {
    l.refuse(kSyntaxError);
    return;
  }
  if (l.scene.readable && !l.scene.readable(name)) {
    char text[kMacroLineMax + 32];
    const int n = fmt_print(text, sizeof text, "file %b not found", name);
    l.refuse(std::string_view(text, static_cast<size_t>(n)));
    return;
  }
  if (!answer(l, name) || !answer(l, l.args.token())) return;
  switch (row.reader.setting) {
    case ReportSetting::None:
      break;
    case ReportSetting::RecordLength:
      answer(l, l.args.token());
      break;
    case ReportSetting::Delimiter:
      answer_delimiter(l);
      break;
  }
}

// Output (Paste Area current): the region becomes the pick, then the file
// name and the answers to the format's questions.
void replay_output(Line& l, const FormatRow& row) {
  PickRect rect{};
  if (!whole_region(l, &rect)) return;
  const std::string_view name = l.args.token();
  if (!answer(l, name)) return;
  switch (row.output_questions) {
    case OutputQuestions::None:
      break;
    case OutputQuestions::RecordLength:
      if (!answer(l, l.args.token())) return;
      break;
    case OutputQuestions::Delimiter:
      if (!answer_delimiter(l)) return;
      break;
    case OutputQuestions::Dbase: {
      // The version digit, then the letter of the question asked only when
      // the file exists; neither ends with Enter.
      const std::string_view version = l.args.token();
      const char mode = l.args.letter();
      if ((version != "2" && version != "3") || (mode != 'a' && mode != 'r' && mode != 'c')) {
        l.refuse(kSyntaxError);
        return;
      }
      l.queue(version[0]);
      if (l.scene.exists && l.scene.exists(name)) l.queue(mode);
      break;
    }
  }
  pick(l, rect);
}

// flt, wks, dif, csv, slk, fxl, dbf: input in the Report Area, output in
// the Paste Area.
void replay_format(Line& l) {
  l.queue(l.key);
  const FormatRow& row = format_of(l.plan.kind);
  if (l.scene.paste_current) {
    replay_output(l, row);
  } else {
    replay_input(l, row);
  }
}

// mrg first last: those columns over the rows of the first; the key, "y".
void replay_mrg(Line& l) {
  l.queue(l.key);
  int first = 0;
  int last = 0;
  if (!read_column(l, &first) || !read_column(l, &last)) {
    l.refuse(kSyntaxError);
    return;
  }
  if (first > last) {
    l.refuse(kRangeError);
    return;
  }
  pick(l, PickRect{first, 0, last, rows_of(l, first) - 1});
  l.queue('y');
}

// div column offset: the column over its rows, the cursor `offset` into
// it (within the column); the key, Enter.
void replay_div(Line& l) {
  l.queue(l.key);
  int column = 0;
  if (!read_column(l, &column)) {
    l.refuse(kSyntaxError);
    return;
  }
  int64_t offset = 0;
  l.args.number(&offset);
  const int width = l.scene.column ? l.scene.column(column).width : 1;
  l.plan.pick = PickRect{column, 0, column, rows_of(l, column) - 1};
  cursor_to(l, column, 0, static_cast<int>(limit(offset, std::max(width - 1, 0))));
  l.queue(kKeyEnter);
}

// edt: never replayed.
void replay_edt(Line& l) { l.refuse(kCommandError); }

// num u|e|m region: the key, the letter; the region becomes the pick.
void replay_num(Line& l) {
  l.queue(l.key);
  const char notation = l.args.letter();
  if (notation != 'u' && notation != 'e' && notation != 'm') {
    l.refuse(kSyntaxError);
    return;
  }
  PickRect rect{};
  if (!whole_region(l, &rect)) return;
  pick(l, rect);
  l.queue(notation);
}

// txt region, del region: the region becomes the pick; the key, "y".
void replay_region_yes(Line& l) {
  l.queue(l.key);
  PickRect rect{};
  if (!whole_region(l, &rect)) return;
  pick(l, rect);
  l.queue('y');
}

// mov, cpy [t]region  column row: the key (F5 for "t"), the block becomes
// the pick, the cursor goes to the target cell; Enter and the key again.
void replay_move(Line& l) {
  l.queue(l.key);
  const std::string_view rest = l.args.rest();
  const bool transpose = !rest.empty() && lower(rest.front()) == 't';
  if (transpose) {
    l.args.skip(1);
    l.queue(kKeyF5);
  }
  PickRect rect{};
  if (!whole_region(l, &rect)) return;
  int64_t column = 0;
  int64_t row = 0;
  if (!l.read_place(true, &column)) {
    l.refuse(kSyntaxError);
    return;
  }
  if (!l.read_place(false, &row)) row = l.place(0, false);
  l.plan.pick = rect;
  cursor_to(l, static_cast<int>(limit(column, kLastColumn)),
            static_cast<int>(limit(row, kLastRow)));
  l.queue(kKeyEnter);
  l.queue(l.key);
}

// ins c|r first last: columns over the rows of the first, or rows over the
// columns in use (a row pick); the cursor at its top-left; the key.
void replay_ins(Line& l) {
  l.queue(l.key);
  const char what = l.args.letter();
  const bool columns = what == 'c';
  if (!columns && what != 'r') {
    l.refuse(kSyntaxError);
    return;
  }
  int64_t first = 0;
  int64_t last = 0;
  if (!l.read_place(columns, &first) || !l.read_place(columns, &last)) {
    l.refuse(kSyntaxError);
    return;
  }
  first = limit(first, columns ? kLastColumn : kLastRow);
  last = limit(last, columns ? kLastColumn : kLastRow);
  if (first > last) {
    l.refuse(kRangeError);
    return;
  }
  const int a = static_cast<int>(first);
  const int b = static_cast<int>(last);
  if (columns) {
    pick(l, PickRect{a, 0, b, rows_of(l, a) - 1}, 0);
  } else {
    pick(l, PickRect{0, a, l.scene.paste_columns - 1, b}, 1);
  }
}

// exe name [parameters]: a nested macro; no keys.
void replay_exe(Line& l) {
  const std::string_view rest = l.args.rest();
  if (rest.empty()) {
    l.refuse(kSyntaxError);
    return;
  }
  l.plan.action = ReplayAction::Execute;
  l.plan.text = std::string(rest);
}

// home, end, esc, system: one key.
template <int kCode>
void replay_one_key(Line& l) {
  l.queue(kCode);
}

// goto text: Ctrl+G, the text for the Goto prompt, Enter.
void replay_goto(Line& l) {
  l.queue(kKeyCtrlG);
  l.queue_text(l.args.rest());
  l.queue(kKeyEnter);
}

// cmark, cmarka positions: markers at 1 .. 2000, separated by any codes
// that are no digits; no keys.
void replay_markers(Line& l) {
  l.plan.action =
      l.plan.kind == JournalKind::Cmark ? ReplayAction::SetMarkers : ReplayAction::AddMarkers;
  const std::string_view rest = l.args.rest();
  for (size_t k = 0; k < rest.size();) {
    if (!is_digit(rest[k])) {
      ++k;
      continue;
    }
    int64_t v = 0;
    while (k < rest.size() && is_digit(rest[k])) {
      v = std::min<int64_t>(v * 10 + (rest[k++] - '0'), INT32_MAX);
    }
    if (v < 1 || v > kMarkerMax) {
      l.refuse(kSyntaxError);
      return;
    }
    l.plan.markers.push_back(static_cast<int>(v) - 1);
  }
}

// cwidth first last width [r|l]: Paste Area only; the columns over row 0
// become the pick, the screen cursor goes on the ruler above the first;
// an event there, Enter, the width, the arrow if given, Enter.
void replay_cwidth(Line& l) {
  if (!l.scene.paste_current) {
    l.refuse(kSequenceError);
    return;
  }
  int first = 0;
  int last = 0;
  if (!read_column(l, &first) || !read_column(l, &last)) {
    l.refuse(kSyntaxError);
    return;
  }
  const std::string_view width = l.args.token();
  int64_t n = 0;
  if (width.empty() || !ArgReader(width).number(&n)) {
    l.refuse(kSyntaxError);
    return;
  }
  if (first > last) {
    l.refuse(kRangeError);
    return;
  }
  const int arrow = arrow_of(l.args.letter());
  pick(l, PickRect{first, 0, last, 0});
  l.plan.ruler_cursor = true;
  l.queue(0);
  l.queue(kKeyEnter);
  l.queue_text(width);
  if (arrow != 0) l.queue(arrow);
  l.queue(kKeyEnter);
}

// beep, step: now, no keys.
void replay_beep(Line& l) { l.plan.action = ReplayAction::Beep; }
void replay_step(Line& l) { l.plan.action = ReplayAction::Step; }

// run seconds command: through the shell, then the pause; no keys.
void replay_run(Line& l) {
  int64_t seconds = 0;
  if (!l.args.number(&seconds)) {
    l.refuse(kSyntaxError);
    return;
  }
  const std::string_view command = l.args.rest();
  if (command.empty()) {
    l.refuse(kSyntaxError);
    return;
  }
  l.plan.action = ReplayAction::Run;
  l.plan.seconds = static_cast<int>(limit(seconds, 3600));
  l.plan.text = std::string(command);
}

using Replayer = void (*)(Line& l);

struct ReplayRow {
  JournalKind kind;
  Replayer replay;
};

// In JournalKind order.
constexpr ReplayRow kReplayTable[kJournalCommands] = {
    // the main menus' commands
    {JournalKind::Pst, replay_pst},
    {JournalKind::In, replay_key},
    {JournalKind::Fnd, replay_fnd},
    {JournalKind::Pag, replay_pag},
    {JournalKind::Xit, replay_xit},
    {JournalKind::Rpt, replay_key},
    {JournalKind::Out, replay_key},
    {JournalKind::Fix, replay_key},
    {JournalKind::Cut, replay_key},
    // the formats of the In and Out menus
    {JournalKind::Flt, replay_format},
    {JournalKind::Wks, replay_format},
    {JournalKind::Dif, replay_format},
    {JournalKind::Csv, replay_format},
    {JournalKind::Slk, replay_format},
    {JournalKind::Fxl, replay_format},
    {JournalKind::Dbf, replay_format},
    // the Fix and Cut menus
    {JournalKind::Mrg, replay_mrg},
    {JournalKind::Div, replay_div},
    {JournalKind::Edt, replay_edt},
    {JournalKind::Num, replay_num},
    {JournalKind::Txt, replay_region_yes},
    {JournalKind::Mov, replay_move},
    {JournalKind::Cpy, replay_move},
    {JournalKind::Ins, replay_ins},
    {JournalKind::Del, replay_region_yes},
    // accepted whatever menu is shown
    {JournalKind::Exe, replay_exe},
    {JournalKind::Home, replay_one_key<kKeyHome>},
    {JournalKind::End, replay_one_key<kKeyEnd>},
    {JournalKind::Goto, replay_goto},
    {JournalKind::Esc, replay_one_key<kKeyEsc>},
    {JournalKind::Cmark, replay_markers},
    {JournalKind::Cmarka, replay_markers},
    {JournalKind::Cwidth, replay_cwidth},
    {JournalKind::Beep, replay_beep},
    {JournalKind::Step, replay_step},
    {JournalKind::System, replay_one_key<kKeyCtrlS>},
    {JournalKind::Run, replay_run},
};

constexpr bool table_in_order() {
  for (int k = 0; k < kJournalCommands; ++k) {
    if (static_cast<int>(kReplayTable[k].kind) != k) return false;
  }
  return true;
}
static_assert(table_in_order(), "the replay table follows the journal table's order");

// The first row of the journal table whose word begins with `word`.
const JournalRow* lookup(std::string_view word) {
  for (const JournalRow& row : journal_table()) {
    if (starts_with_nocase(row.word, word)) return &row;
  }
  return nullptr;
}

}  // namespace

std::optional<LineParts> macro_line_parts(std::string_view line) {
  ArgReader r(line);
  const std::string_view word = r.token();
  if (word.empty() || word.front() == '!') return std::nullopt;
  return LineParts{word, r.rest()};
}

bool macro_substitute(std::string* line, const std::vector<std::string>& words) {
  std::string& s = *line;
  int substitutions = 0;
  for (size_t k = 0; k + 1 < s.size();) {
    if (s[k] != '^' || !is_digit(s[k + 1])) {
      ++k;
      continue;
    }
    size_t digits = 1;
    int n = s[k + 1] - '0';
    if (k + 2 < s.size() && is_digit(s[k + 2])) {
      n = n * 10 + (s[k + 2] - '0');
      digits = 2;
    }
    const std::string_view value =
        n < static_cast<int>(words.size()) ? std::string_view(words[n]) : std::string_view();
    if (s.size() - (1 + digits) + value.size() > static_cast<size_t>(kMacroLineMax)) return false;
    if (++substitutions > kSubstitutionsMax) return false;
    s.replace(k, 1 + digits, value);
  }
  return true;
}

ReplayPlan macro_plan(std::string_view line, const ReplayScene& scene) {
  ReplayPlan plan;
  const std::optional<LineParts> parts = macro_line_parts(line);
  if (!parts) return plan;
  std::string_view word = parts->word;
  if (word.front() == '$') {
    plan.absolute = true;
    word.remove_prefix(1);
  }
  const JournalRow* row = word.empty() ? nullptr : lookup(word);
  if (row == nullptr) {
    plan.refusal = kCommandError;
    return plan;
  }
  plan.kind = row->kind;
  Line l{scene, plan, ArgReader(parts->args)};
  if (row->menu_key) {
    size_t k = 0;
    while (k < scene.menu_labels.size() && !starts_with_nocase(scene.menu_labels[k], row->word)) {
      ++k;
    }
    if (k == scene.menu_labels.size() || k >= scene.menu_keys.size()) {
      plan.refusal = kSequenceError;
      return plan;
    }
    l.key = scene.menu_keys[k];
  }
  kReplayTable[static_cast<int>(row->kind)].replay(l);
  if (plan.refusal.empty() && static_cast<int>(plan.keys.size()) > kMacroQueueSize) {
    plan.refusal = kSyntaxError;
  }
  if (!plan.refusal.empty()) {
    const std::string why = plan.refusal;
    plan = ReplayPlan{};
    plan.kind = row->kind;
    plan.refusal = why;
  }
  return plan;
}
