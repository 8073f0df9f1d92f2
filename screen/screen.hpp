#pragma once
// The screen driver: video memory, the two drawing primitives, the
// attribute table, and the way video memory reaches the terminal.
//
// Video memory is an 80x25 array of (character, attribute) cells; it is the
// one truth about what the screen shows. screen_write and screen_fill always
// update it, whatever the output method:
//   output_method 0 (BIOS) and 1 (hardware): the terminal is brought up to
//     date by screen_flush, which sends only the cells that changed since
//     the last flush (one cursor move per run of changed cells, one write to
//     the terminal per flush). Polling for input flushes when no input is
//     waiting.
//   output_method 2 (DOS): the ANSI console sequences (ansi_goto, ansi_attr,
//     console_write) are produced as each primitive runs; they are sent at
//     the next flush.
// Video memory holds Unicode characters. The primitives take the program's
// text, one code per character (support/charset.hpp), and store the glyph
// the run's character table gives each code; the terminal and the screen
// dump get UTF-8. Attributes are PC text attributes: bits 0-2 foreground,
// bit 3 intensity, bits 4-6 background, bit 7 blink.
//
// display_mode, output_method (core/settings.hpp) are read here; screen_init
// settles display_mode (never -1 afterwards).
//
// In headless mode (screen/platform.hpp) only video memory is kept; nothing
// is sent anywhere.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct VideoCell {
  char32_t ch = ' ';  // the glyph shown
  uint8_t attr = 7;
};

// ---- attributes ----

inline constexpr int kAttrCount = 21;
// The active attribute of each colour index: the monochrome set until
// screen_init finds colour (display_mode 1) and copies the colour set over.
extern uint8_t attr_table[kAttrCount];
extern const uint8_t attr_table_mono[kAttrCount];
extern const uint8_t attr_table_colour[kAttrCount];
// PC colour number k (0-7) is ANSI colour ansi_colour[k].
extern const uint8_t ansi_colour[8];

// The attribute with its intensity bit set.
constexpr uint8_t attr_bright(uint8_t a) { return static_cast<uint8_t>(a | 0x08); }
// Foreground and background swapped; intensity and blink dropped.
constexpr uint8_t attr_reverse(uint8_t a) {
  return static_cast<uint8_t>(((a & 0x07) << 4) | ((a & 0x70) >> 4));
}

// ---- video memory ----

// The cell at (column, row). Requires: 0 <= column < 80, 0 <= row < 25.
const VideoCell& video_cell(int column, int row);
// The codes of one row (80 bytes): each cell's glyph as the code the run's
// character table holds it by (control codes by their code page 437
// glyph), "?" for a glyph the table no longer holds.
std::string video_row_text(int row);

// ---- the primitives ----

// First call: settles display_mode (auto: colour unless NO_COLOR is set or
// TERM is unset or "dumb") and the attribute table; every call: enters the
// terminal's alternate screen, clears it and video memory (blanks in
// attribute 7), line wrap off, underline cursor shape; the DOS method also
// sends "\x1b[=3h\x1b[?7l\r" (colour) or "\x1b[=2h\x1b[?7l\r" and sets its
// believed cursor to (0, 0). A terminal smaller than 80x25 gets a request to
// enlarge it and the program waits (at the next flush).
void screen_init();

// Gives the terminal back: the DOS method first sends
// "\x1b[0m\x1b[=2h\x1b[?7h"; every method resets the attributes, turns line
// wrap on, restores the cursor shape, shows the cursor and leaves the
// alternate screen. Sent at once. Nothing when screen_init has not run.
void screen_restore();

// Writes the characters of `text` (codes of the run's character table)
// from (column, row) rightwards in attribute `attr`; characters that would
// fall outside the screen are cut. Answers text.size() (0 for an empty
// text). Every code is shown as its glyph (CharTable::glyph_of), control
// codes included (the DOS method sends no control byte of the text to the
// console). In the DOS method an ESC (27) in the text is shown as character
// 17; the caller's text is never changed.
// The cursor is hidden around the write (cursor_hide / cursor_show).
int screen_write(std::string_view text, int column, int row, int attr);

// Fills the rectangle (corners included, clipped to the screen) with the
// glyph of code `ch` (0-255) in `attr`. Nothing unless right >= left and bottom >= top. In the DOS
// method a fill that reaches column 79 in attribute 7 erases to the end of the line
// ("\x1b[K") instead of sending the characters.
void screen_fill(int left, int top, int right, int bottom, int ch, int attr);

// Sounds the bell (the BEL byte to the terminal; nothing headless). With the
// BIOS method only when count >= 1.
void beep(int count);

// 1 when the "adapter" answers: segments 0xB800 and 0xA800 answer when the
// terminal shows colour, 0xB000 and the status ports always.
int video_probe(int port, int segment);

// ---- the DOS method's console sequences ----

// Moves the console cursor from where it is believed to be with the
// shortest of "\r", "\r\n", "\x1b[%iA", "\x1b[%iB", "\x1b[%iC",
// "\x1b[%iD", else "\x1b[%i;%if"; nothing when it is already there. The
// believed position becomes (column, row).
void ansi_goto(int column, int row);
// Sends "\x1b[0;" ["1;"] ["5;"] "%i;%im" unless attr is the last one sent.
void ansi_attr(int attr);
// Sends the characters (codes) to the console: BEL, BS, TAB, LF, CR and
// ESC as control bytes, every other code as its glyph. Answers text.size().
int console_write(std::string_view text);

// ---- reaching the terminal ----

// Brings the terminal up to date: changed cells (BIOS and hardware
// methods) or the pending console output (DOS), the cursor's place and
// visibility. Handles a pending resize (SIGWINCH): a terminal too small gets
// the request to enlarge it and the program waits; a big enough one is
// repainted whole. So is the screen after a stop and SIGCONT (Ctrl+Z, fg),
// once the terminal's modes are set again. Cheap when nothing changed.
void screen_flush();

// Least time between two flushes of screen_flush_throttled.
inline constexpr int kFlushIntervalMs = 50;
// screen_flush for work that polls no input and changes the screen often
// (progress figures): flushes only when kFlushIntervalMs have passed since
// the last flush of either kind, else leaves the changes in video memory for
// a later flush. The next input poll flushes whatever is left. Nothing
// (not even a clock read) when no terminal is active.
void screen_flush_throttled();

// Makes the next flush repaint every cell (Ctrl+W, a garbled terminal).
void screen_invalidate();

// ---- the screen dump ----

// The 25 rows of video memory as UTF-8, trailing blanks removed, each row
// ended by "\n".
std::string screen_dump_text();

// When TRAWLEX_SCREEN_DUMP names a file, writes screen_dump_text() there.
// For the exit handler; uses only open/write/close and static storage, so it
// may run on a signal's way out too. Writes at most once per process.
void screen_dump_at_exit();
