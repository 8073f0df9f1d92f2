#pragma once
// The decoder that turns the bytes a terminal sends into key codes and
// mouse reports.
//
// Bytes are fed as they arrive, in reads of any size; a sequence split over
// two reads is completed by the second. Tokens come out in arrival order.
//
//   byte(s)                         token
//   ESC [ params final              cursor/editing/function key (tables in
//   ESC O final                       key_decoder.cpp), modifiers applied;
//   ESC [ [ A..E                      unknown sequences are dropped
//   ESC [ < b ; x ; y M|m           mouse report (SGR), ESC [ M b x y (X10)
//   ESC digit (timed mode)          F1..F10 for 1..9, 0 (Alt+digit)
//   ESC other / lone ESC            Esc (27), the other byte decoded next
//   0x7F, 0x08                      Backspace (8)
//   UTF-8 sequence                  the typed character: key_for_char of
//                                     its code in the character table
//   byte that begins no valid       the Latin-1 character of the byte (an
//     UTF-8 sequence                  8-bit terminal), as a typed character
//   C1 control (0x80-0x9F, raw or   dropped
//     in UTF-8), 0x00
//   any other byte                  itself
//
// Timed mode (a terminal): a lone ESC, or the start of a sequence that does
// not go on, is resolved after 30 ms without further bytes. Untimed mode
// (headless): there is no timing; ESC followed by "[" or "O" starts a
// sequence, any other ESC is a lone Esc, and only the end of input
// (finish) resolves an incomplete sequence.
//
// Typed characters get their codes from a character table (the run's
// unless Options name another), which assigns a code to a character met for
// the first time; see support/charset.hpp.
//
// Modifiers (xterm's ";m" parameter, rxvt's "$" / "^" finals): Ctrl gives
// the Ctrl codes (Left 238, Right 239, PgUp 255, PgDn 241, Home 242, End
// 240, Up 264, Down 268); otherwise Shift gives code + 123 for Home, Up,
// PgUp, Left, Right, End, Down and PgDn when Shift detection is on (not with
// the DOS output method); other modifiers are ignored.

#include <cstdint>
#include <string>

class CharTable;

struct InputToken {
  enum class Kind { Key, Mouse };
  Kind kind = Kind::Key;
  int key = 0;  // Key: the key code
  // Mouse: the cell (0-based), the button (0 left, 1 middle, 2 right, 3
  // none / release of any in the X10 form), and the kind of report.
  int column = 0;
  int row = 0;
  int button = 0;
  bool press = false;    // a button went down
  bool release = false;  // a button went up
  bool motion = false;   // the pointer moved (buttons as before)
  bool wheel = false;    // a wheel step (ignored by the mouse code)
};

class KeyDecoder {
 public:
  static constexpr int64_t kEscWaitMs = 30;

  struct Options {
    bool timed = true;           // a terminal with the lone-ESC wait
    bool shift_keys = true;      // Shift forms give code + 123
    CharTable* table = nullptr;  // typed characters' codes; null: char_table()
  };

  KeyDecoder() = default;
  explicit KeyDecoder(Options options) : options_(options) {}

  void set_options(Options options) { options_ = options; }
  const Options& options() const { return options_; }

  // Adds bytes that arrived at time `now_ms`.
  void feed(const char* bytes, int length, int64_t now_ms);

  // The next complete token; false when none is complete at `now_ms`.
  bool next(InputToken* out, int64_t now_ms);

  // End of input: the next calls resolve whatever is incomplete.
  void finish() { finished_ = true; }
  bool finished() const { return finished_; }

  // True while bytes wait for the rest of a sequence.
  bool incomplete() const { return !buffer_.empty(); }
  // Milliseconds until an incomplete sequence resolves by time (timed
  // mode), or -1 when nothing waits for time.
  int64_t wait_ms(int64_t now_ms) const;

  // Forgets every byte fed and the end of input.
  void reset();

 private:
  Options options_{};
  std::string buffer_;
  int64_t last_feed_ms_ = 0;
  bool finished_ = false;
};
