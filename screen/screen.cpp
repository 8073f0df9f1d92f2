// Video memory, the drawing primitives, the DOS method's console sequences
// and the flush that brings the terminal up to date.
//
// Besides video memory the driver keeps a shadow: what the terminal is known
// to show, cell by cell (attribute kUnknown when it is not known, after a
// clear or a resize). A flush sends the cells where video memory and shadow
// differ, run by run:
//
//   [hide cursor] { CUP(run start) { [SGR when the attribute changes] glyph } }
//   [CUP(cursor)] [show cursor]
//
// The DOS method does not use the shadow except to repaint after a resize:
// its sequences are produced by the primitives themselves.

#include "screen/screen.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/settings.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/term_internal.hpp"
#include "support/charset.hpp"

uint8_t attr_table[kAttrCount] = {0x07, 0x07, 0x70, 0x07, 0x07, 0x70, 0x07, 0x07, 0x07, 0x07, 0x07,
                                  0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07};
const uint8_t attr_table_mono[kAttrCount] = {0x07, 0x07, 0x70, 0x07, 0x07, 0x70, 0x07,
                                             0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
                                             0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07};
const uint8_t attr_table_colour[kAttrCount] = {0x57, 0x07, 0x70, 0x07, 0x70, 0x60, 0x06,
                                               0x03, 0x03, 0x04, 0x02, 0x07, 0x06, 0x03,
                                               0x03, 0x40, 0x70, 0x01, 0x01, 0x55, 0x75};
const uint8_t ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

namespace {

constexpr uint16_t kUnknown = 0xFFFF;

struct ShadowCell {
  char32_t ch = ' ';
  uint16_t attr = kUnknown;
};

VideoCell video[kScreenRows][kScreenColumns];
ShadowCell shadow[kScreenRows][kScreenColumns];
bool cells_dirty = false;
int64_t last_flush_ms = 0;  // monotonic time of the last screen_flush

bool detected = false;
bool screen_up = false;  // between screen_init and screen_restore
bool too_small = false;  // the enlarge request is shown instead of the screen

// What the terminal is known to have (renderer): attribute, cursor place
// and visibility; -1 unknown.
int term_attr = -1;
int term_col = -1;
int term_row = -1;
int term_cursor_shown = -1;

// The DOS method's believed console cursor and last attribute sent.
int ansi_col = 0;
int ansi_row = 0;
int ansi_last_attr = -1;

bool dos_method() { return output_method == 2; }

void append_glyph(std::string& s, char32_t glyph) {
  if (glyph < 0x80) {
    s += static_cast<char>(glyph);
    return;
  }
  char buf[4];
  s.append(buf, static_cast<size_t>(utf8_encode(glyph, buf)));
}

char32_t glyph(uint8_t code) { return char_table().glyph_of(code); }

// The code that shows as `g`: a control code by its glyph first, then the
// character the table holds; "?" for none.
uint8_t code_of_glyph(char32_t g) {
  if (g >= 0x20 && g < 0x7F) return static_cast<uint8_t>(g);
  for (int k = 1; k < 0x20; ++k) {
    if (cp437_glyph(static_cast<uint8_t>(k)) == g) return static_cast<uint8_t>(k);
  }
  if (cp437_glyph(0x7F) == g) return 0x7F;
  const int code = char_table().find(g);
  return static_cast<uint8_t>(code >= 0 ? code : '?');
}

void append_int(std::string& s, int v) {
  char buf[12];
  int n = 0;
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) s += '-';
  while (n) s += buf[--n];
}

// "\x1b[0;" ["1;"] ["5;"] fg ";" bg "m"
void append_sgr(std::string& s, int attr, bool blink) {
  s += "\x1b[0;";
  if (attr & 0x08) s += "1;";
  if (blink && (attr & 0x80)) s += "5;";
  append_int(s, 30 + ansi_colour[attr & 7]);
  s += ';';
  append_int(s, 40 + ansi_colour[(attr >> 4) & 7]);
  s += 'm';
}

void append_cup(std::string& s, int column, int row) {
  s += "\x1b[";
  append_int(s, row + 1);
  s += ';';
  append_int(s, column + 1);
  s += 'H';
}

bool colour_terminal() {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color && *no_color) return false;
  const char* term = std::getenv("TERM");
  return term && *term && std::strcmp(term, "dumb") != 0;
}

void forget_terminal() {
  for (auto& row : shadow) {
    for (ShadowCell& c : row) c = ShadowCell{};
  }
  cells_dirty = true;
  term_attr = -1;
  term_col = term_row = -1;
  term_cursor_shown = -1;
}

// The changed cells, one cursor move per run.
void render_cells() {
  if (!cells_dirty) return;
  cells_dirty = false;
  std::string s;
  for (int r = 0; r < kScreenRows; ++r) {
    int c = 0;
    while (c < kScreenColumns) {
      const VideoCell& v = video[r][c];
      const ShadowCell& sh = shadow[r][c];
      if (sh.attr == v.attr && sh.ch == v.ch) {
        ++c;
        continue;
      }
      if (term_cursor_shown != 0) {
        s += "\x1b[?25l";
        term_cursor_shown = 0;
      }
      append_cup(s, c, r);
      for (; c < kScreenColumns; ++c) {
        const VideoCell& cell = video[r][c];
        ShadowCell& known = shadow[r][c];
        if (known.attr == cell.attr && known.ch == cell.ch) break;
        if (term_attr != cell.attr) {
          append_sgr(s, cell.attr, false);
          term_attr = cell.attr;
        }
        append_glyph(s, cell.ch);
        known.ch = cell.ch;
        known.attr = cell.attr;
      }
      term_col = term_row = -1;
    }
  }
  term_out(s);
}

// The terminal cursor at the kept position, shown unless hidden.
void place_cursor() {
  std::string s;
  int column, row;
  cursor_get(&column, &row, nullptr);
  if (cursor_hidden()) {
    if (term_cursor_shown != 0) s += "\x1b[?25l";
    term_cursor_shown = 0;
  } else {
    if (column != term_col || row != term_row) append_cup(s, column, row);
    if (term_cursor_shown != 1) s += "\x1b[?25h";
    term_col = column;
    term_row = row;
    term_cursor_shown = 1;
  }
  term_out(s);
}

void show_enlarge_request(int columns, int rows) {
  std::string text = "Please enlarge the terminal to 80x25 (it is ";
  append_int(text, columns);
  text += 'x';
  append_int(text, rows);
  text += ')';
  if (static_cast<int>(text.size()) > columns) text.resize(columns > 0 ? columns : 0);
  term_discard();
  term_out("\x1b[0m\x1b[H\x1b[2J");
  term_out(text);
  term_send();
}

// A SIGWINCH came: wait while the terminal is too small, then repaint.
// What was typed while the request hid the screen is dropped: those keys
// were pressed blind.
void handle_resize() {
  term_resize_pending = 0;
  int columns, rows;
  term_size(&columns, &rows);
  while (columns < kScreenColumns || rows < kScreenRows) {
    too_small = true;
    show_enlarge_request(columns, rows);
    if (term_capturing()) return;  // a test resizes again itself
    while (!term_resize_pending && !term_resume_pending) term_sleep(250);
    term_take_back();  // stopped and resumed meanwhile: the modes again
    term_resize_pending = 0;
    term_size(&columns, &rows);
  }
  if (too_small) term_drop_input();
  too_small = false;
  term_discard();
  term_out("\x1b[0m\x1b[H\x1b[2J");
  forget_terminal();
  render_cells();
  if (dos_method()) {
    // The console is wherever the repaint left it.
    ansi_col = ansi_row = -1000;
    ansi_last_attr = -1;
    int column, row;
    cursor_get(&column, &row, nullptr);
    ansi_goto(column, row);
  }
}

// Console output of one text: the control bytes the console interprets
// as such, every other code as its glyph.
void console_text(std::string_view text) {
  std::string s;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == 27) {
      s += ch;
    } else {
      append_glyph(s, glyph(c));
    }
  }
  term_out(s);
}

// What the primitives send in the DOS method: every code as its glyph.
// A carriage return, line feed, tab, backspace or bell from a report would
// move the console cursor (or ring) instead, and the console would no
// longer show video memory.
void glyph_text(std::string_view text) {
  std::string s;
  for (char ch : text) append_glyph(s, glyph(static_cast<unsigned char>(ch)));
  term_out(s);
}

bool dos_console() { return dos_method() && term_active() && screen_up; }

}  // namespace

const VideoCell& video_cell(int column, int row) { return video[row][column]; }

std::string video_row_text(int row) {
  std::string s(kScreenColumns, ' ');
  for (int c = 0; c < kScreenColumns; ++c)
    s[c] = static_cast<char>(code_of_glyph(video[row][c].ch));
  return s;
}

void screen_init() {
  if (!detected) {
    if (display_mode == -1) display_mode = video_probe(0, 0xB800) || video_probe(0, 0xA800) ? 1 : 0;
    std::memcpy(attr_table, display_mode == 1 ? attr_table_colour : attr_table_mono, kAttrCount);
    if ((display_mode == 1 || display_mode == 2) && output_method == 1 &&
        !video_probe(0x3DA, 0xB800)) {
      output_method = 0;
    }
    if (display_mode == 0 && output_method == 1 && !video_probe(0, 0xB000)) output_method = 0;
    detected = true;
  }
  for (auto& row : video) {
    for (VideoCell& c : row) c = VideoCell{};
  }
  forget_terminal();
  screen_up = true;
  if (!term_active()) return;
  term_take_screen();
  term_out("\x1b[H\x1b[2J");
  if (dos_method()) {
    ansi_col = ansi_row = 0;
    ansi_last_attr = -1;
    term_out(display_mode == 1 ? "\x1b[=3h\x1b[?7l\r" : "\x1b[=2h\x1b[?7l\r");
    // The console shows the cleared screen: nothing to repaint.
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenColumns; ++c) shadow[r][c] = ShadowCell{' ', 7};
    }
    cells_dirty = false;
  }
  int columns, rows;
  term_size(&columns, &rows);
  if (columns < kScreenColumns || rows < kScreenRows) term_resize_pending = 1;
}

void screen_restore() {
  if (!screen_up) return;
  screen_up = false;
  too_small = false;
  if (!term_active()) return;
  if (dos_method()) term_out("\x1b[0m\x1b[=2h\x1b[?7h");
  term_release_screen();
}

int screen_write(std::string_view text, int column, int row, int attr) {
  int count = static_cast<int>(text.size());
  if (count <= 0) return 0;
  if (row < 0 || row >= kScreenRows) return count;
  cursor_hide();
  uint8_t a = static_cast<uint8_t>(attr);
  bool dos = dos_console();
  const CharTable& table = char_table();
  std::string shown;
  for (int i = 0; i < count; ++i) {
    int c = column + i;
    if (c < 0) continue;
    if (c >= kScreenColumns) break;
    uint8_t ch = static_cast<uint8_t>(text[i]);
    if (dos && ch == 27) ch = 17;  // text never starts an escape sequence
    const char32_t g = table.glyph_of(ch);
    video[row][c] = VideoCell{g, a};
    if (dos) {
      shadow[row][c] = ShadowCell{g, a};
      shown += static_cast<char>(ch);
    }
  }
  if (dos) {
    if (!shown.empty()) {
      int first = column < 0 ? 0 : column;
      ansi_goto(first, row);
      ansi_attr(attr);
      glyph_text(shown);
      int end = first + static_cast<int>(shown.size());
      ansi_col = end > kScreenColumns - 1 ? kScreenColumns - 1 : end;
    }
  } else {
    cells_dirty = true;
  }
  cursor_show();
  return count;
}

void screen_fill(int left, int top, int right, int bottom, int ch, int attr) {
  if (right < left || bottom < top) return;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right > kScreenColumns - 1) right = kScreenColumns - 1;
  if (bottom > kScreenRows - 1) bottom = kScreenRows - 1;
  if (right < left || bottom < top) return;
  cursor_hide();
  uint8_t c8 = static_cast<uint8_t>(ch);
  const char32_t g = glyph(c8);
  uint8_t a = static_cast<uint8_t>(attr);
  bool dos = dos_console();
  // Erasing to the end of the line shows blanks, so it stands in only for a
  // fill with blanks.
  bool erase = dos && right == kScreenColumns - 1 && attr == 7 && (c8 == ' ' || c8 == 0);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      video[r][c] = VideoCell{g, a};
      if (dos) shadow[r][c] = ShadowCell{g, a};
    }
    if (!dos) continue;
    ansi_attr(attr);
    ansi_goto(left, r);
    if (erase) {
      term_out("\x1b[K");
    } else {
      glyph_text(std::string(static_cast<size_t>(right - left + 1), static_cast<char>(c8)));
      ansi_col = right + 1 > kScreenColumns - 1 ? kScreenColumns - 1 : right + 1;
    }
  }
  if (!dos) cells_dirty = true;
  cursor_show();
}

void beep(int count) {
  if (!term_active()) return;
  if (output_method == 0 && count < 1) return;
  term_out("\a");
}

int video_probe(int /*port*/, int segment) {
  if (segment == 0xB800 || segment == 0xA800) return colour_terminal() ? 1 : 0;
  return 1;
}

void ansi_goto(int column, int row) {
  std::string s;
  if (column == ansi_col && row == ansi_row) {
    return;
  } else if (column == 0 && ansi_col != 0 && row == ansi_row) {
    s = "\r";
  } else if (column == 0 && row == ansi_row + 1) {
    s = "\r\n";
  } else if (column == ansi_col && row < ansi_row) {
    s = "\x1b[";
    append_int(s, ansi_row - row);
    s += 'A';
  } else if (column == ansi_col && row > ansi_row) {
    s = "\x1b[";
    append_int(s, row - ansi_row);
    s += 'B';
  } else if (column > ansi_col && row == ansi_row) {
    s = "\x1b[";
    append_int(s, column - ansi_col);
    s += 'C';
  } else if (column < ansi_col && row == ansi_row) {
    s = "\x1b[";
    append_int(s, ansi_col - column);
    s += 'D';
  } else {
    s = "\x1b[";
    append_int(s, row + 1);
    s += ';';
    append_int(s, column + 1);
    s += 'f';
  }
  ansi_col = column;
  ansi_row = row;
  term_out(s);
}

void ansi_attr(int attr) {
  if (attr == ansi_last_attr) return;
  std::string s;
  append_sgr(s, attr, true);
  ansi_last_attr = attr;
  term_out(s);
}

int console_write(std::string_view text) {
  console_text(text);
  return static_cast<int>(text.size());
}

void screen_flush() {
  if (!term_active()) return;
  last_flush_ms = monotonic_ms();
  if (screen_up) {
    // Back from a stop (Ctrl+Z, fg): the modes are set again and the whole
    // screen is repainted, at the size the terminal has now.
    if (term_take_back()) term_resize_pending = 1;
    if (term_resize_pending) handle_resize();
    if (too_small) {
      term_discard();
      return;
    }
    if (!dos_method()) {
      render_cells();
      place_cursor();
    }
  }
  term_send();
}

void screen_flush_throttled() {
  if (!term_active()) return;
  if (monotonic_ms() - last_flush_ms < kFlushIntervalMs) return;
  screen_flush();
}

void screen_invalidate() {
  if (!term_active() || !screen_up) return;
  if (dos_method()) {
    term_resize_pending = 1;  // the resize path repaints the console whole
    return;
  }
  term_out("\x1b[0m\x1b[H\x1b[2J");
  forget_terminal();
}

std::string screen_dump_text() {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string line;
    for (int c = 0; c < kScreenColumns; ++c) append_glyph(line, video[r][c].ch);
    size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    out += line;
    out += '\n';
  }
  return out;
}

void screen_dump_at_exit() {
  static volatile sig_atomic_t done = 0;
  if (done) return;
  done = 1;
  const char* path = std::getenv("TRAWLEX_SCREEN_DUMP");
  if (!path || !*path) return;
  // Static storage and video memory only: no allocation here.
  static char buf[kScreenRows * (kScreenColumns * 4 + 1)];
  size_t n = 0;
  for (int r = 0; r < kScreenRows; ++r) {
    size_t line_end = n;  // just after the last non-blank
    for (int c = 0; c < kScreenColumns; ++c) {
      const char32_t g = video[r][c].ch;
      n += static_cast<size_t>(utf8_encode(g, buf + n));
      if (g != ' ') line_end = n;
    }
    n = line_end;
    buf[n++] = '\n';
  }
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char* p = buf;
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) break;
    p += w;
    n -= static_cast<size_t>(w);
  }
  close(fd);
}
