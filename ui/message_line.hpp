#pragma once
// The message line: columns 8-59 of row 0, in the attribute of colour 13.
// Messages, progress figures, prompts and alerts all happen there.
//
// message_end is the column just after the last shown message (8..59):
// prompts put their field there and message_append writes there without
// moving it, so each append replaces the previous one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/format.hpp"

inline constexpr int kMessageRow = 0;
inline constexpr int kMessageLeft = 8;
inline constexpr int kMessageRight = 59;
inline constexpr int kMessageWidth = 51;  // longest message shown

int message_end();

// Shows at most 51 characters at column 8 and blanks the rest of the line;
// message_end = 8 + the length shown. Answers the length shown.
int message_show(std::string_view text);
// Writes at most 59 - message_end characters at message_end and blanks up to
// column 59; message_end stays. The line reaches the terminal within
// kFlushIntervalMs (screen_flush_throttled: a long operation polls no input
// meanwhile), or at the next input poll. Answers the length written.
int message_append(std::string_view text);
// Blanks the line, message_end = 9, recomputes the status text and marks the
// current area's item and the top-line item not current.
void message_clear();

// Shows the text, beeps, waits for a key and clears the line. While a macro
// executes, the wait reads the real keyboard, and afterwards the macro is
// cancelled: "%p %i: macro execution cancelled" is shown, a second key is
// awaited and every executing macro ends. Also echoed to standard error in
// headless mode. Answers the key that acknowledged the alert.
int message_alert(std::string_view text);
// message_alert and message_show of a text made by fmt_print. The whole
// text (up to 255 characters) is alerted: the line shows what fits, a batch
// run's log gets all of it.
template <class... Args>
int message_alert_format(const char* format, const Args&... args) {
  char text[256];
  return message_alert(std::string_view(text, fmt_print(text, sizeof text, format, args...)));
}
template <class... Args>
int message_show_format(const char* format, const Args&... args) {
  char text[256];
  return message_show(std::string_view(text, fmt_print(text, sizeof text, format, args...)));
}

// Alerts each reason the run's character table has given for showing a
// character as its mark, once per run (support/charset.hpp):
// "Too many different characters: the rest show as %ac" and "Characters
// wider or narrower than a cell show as %ac". The main loop calls it after
// every command.
void message_char_notices();

// Waits at message_end for one key or mouse button; answers the key code,
// 121 ("y") for the right button alone, 110 ("n") for any other button.
int wait_key();

// The line editor. Reads into buffer (size counts the closing carriage
// return) in a field of `width` cells at (column, row) in attribute `attr`.
// What a key types goes into the buffer as its code (support/charset.hpp):
// the printable ASCII characters ("{", "|", "}" and "~" included), every
// other character (key_char), and the ASCII control codes other than the
// editing keys. Esc cancels: the buffer holds just a carriage return and the
// answer is 0. Enter, a mouse button or F1-F10 accept. Any other key that
// types nothing (an arrow, Home, PgDn ...) ends the line and is given in
// *end_key (when end_key is not null), never stored; *end_key is 0 for the
// other endings. Backspace removes, Ctrl+U empties the field; a text longer
// than the field scrolls it. A full buffer refuses a further character with
// a beep. Answers characters + 1, with a carriage return stored after the
// text.
int read_line(char* buffer, int size, int width, int column, int row, int attr,
              int* end_key = nullptr);
// read_line in the field from message_end to column 59 of row 0.
int prompt_line(char* buffer, int size, int* end_key = nullptr);

// Yes when the key is "y" or "Y" or the right button alone is pressed;
// anything else (Esc and Enter included) is no.
int ask_yes_no(int column, int row);
// ask_yes_no at (message_end, 0). Callers show the question first.
int prompt_yes_no();

// Progress figure of a long operation: after message_show of its message,
// progress_update appends the format (one of "%i%% read", "%i%% written" ...)
// filled with the whole percentage, each time that percentage changes.
// The text around the number is formatted once, at progress_start: a long
// operation may change its figure for every line it reads.
struct Progress {
  int64_t total = 0;
  int shown = -1;  // percentage on the line, -1 none yet
  // Where it was written whole last: the message line's count of writes
  // then, and message_end.
  int line_writes = -1;
  int column = 0;
  char before[16] = {};
  char after[24] = {};
  int8_t before_length = 0;
  int8_t after_length = 0;
};
// Requires: `format` holds one "%i" and no other conversion but "%%".
Progress progress_start(const char* format, int64_t total);
// Shows done * 100 / total when the whole percentage differs from the one
// shown (a total of 0 counts as 100%). The figure is always in video memory;
// the terminal gets it at most every kFlushIntervalMs while the work goes
// on, and 100% at once (but see ProgressBatch).
void progress_update(Progress& progress, int64_t done);

// Long work made of many figures (a page scan passing page after page, Fnd
// reading pages one by one): while one is open, a figure's 100% waits for
// the throttle like its other values (a flush for every page would cost the
// terminal more than the work); when the outermost one closes, the screen
// is flushed, so the end of the work always reaches the terminal.
class ProgressBatch {
 public:
  ProgressBatch();
  ~ProgressBatch();
  ProgressBatch(const ProgressBatch&) = delete;
  ProgressBatch& operator=(const ProgressBatch&) = delete;
};

// ---- test access ----

// While `alerts` is set, message_alert appends each text to it and returns
// 0 at once instead of waiting for a key, so that code that alerts can run
// in a test without keys; nullptr waits again.
void message_test_record_alerts(std::vector<std::string>* alerts);
