#pragma once
// The run's character table: how one byte of the program's text stands for
// one character.
//
// Text inside Trawlex (report lines, cells, names, prompt answers, journal
// lines) holds one byte per character, its *code*, so that every position,
// width, column marker and length counts characters as the user sees them
// and every layout and limit stated in bytes holds for characters. Codes
// 0-127 are ASCII. Codes 128-255 are this table: each stands for one Unicode
// character, the same one for the whole run once text holds it. Text comes
// in through decode_utf8 (UTF-8 files, names, typing) and ByteMap (8-bit
// files) and goes out through append_utf8 / encode_8bit; the screen shows
// glyph_of.
//
// The table starts as code page 437, so a DOS print-out's bytes are its
// codes, and the program's own glyphs (kGlyph*) keep their code page 437
// codes for good. A character met that the table does not hold takes a code
// whose code page 437 character no text holds yet. States of a code
// 128-255 (a code only moves down this diagram):
//
//   Soft    holds its code page 437 character; no text holds the code
//     |       code_for(its character)            -> Pinned, same character
//     |       code_for(a character not held)     -> Pinned, that character
//     v         (the first Soft code in reclaim order: E0-FF, 80-AF, B0-DF)
//   Pinned  text may hold the code: it keeps its character until exit
//   Fixed   a program glyph (from the start) or the mark (mark())
//
// The last Soft code is kept back for the mark, U+FFFD, which stands for a
// character the table cannot give a code: one that does not show in exactly
// one cell (combining marks, wide East Asian characters, C1 controls), or
// any new character once no other Soft code is left. Each of these two
// reasons is told once through take_notice. So a run holds 127 distinct
// non-ASCII characters besides the mark, the program's seven glyphs among
// them. When every code holds text before the mark was needed, the mark is
// "?".
//
// Invariants (check() names the first one broken):
//   C1 every code 128-255 holds a character of U+00A0 or above that shows in
//      one cell (the mark U+FFFD included)
//   C2 no two codes hold the same character
//   C3 the inverse index gives each held character's code, and nothing more
//   C4 the glyph codes are Fixed and hold their code page 437 characters
//   C5 a Soft code holds its code page 437 character
//   C6 the count of Soft codes is right; the mark, once made, is Fixed and
//      holds U+FFFD
//   C7 each code's class is the class of its character

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/code_page.hpp"

// The program's own glyphs, Fixed at their code page 437 codes.
inline constexpr uint8_t kGlyphShadeLight = 0xB1;  // ░ the map
inline constexpr uint8_t kGlyphShadeDark = 0xB2;   // ▓ the map
inline constexpr uint8_t kGlyphVertical = 0xB3;    // │ menu frames, Paste Area separators
inline constexpr uint8_t kGlyphHorizontal = 0xC4;  // ─ menu frames, the marker ruler
inline constexpr uint8_t kGlyphCorner = 0xD9;      // ┘ menu frames
inline constexpr uint8_t kGlyphHalfBlock = 0xDD;   // ▌ menu titles
inline constexpr uint8_t kGlyphMiddleDot = 0xFA;   // · page-break lines

// What a character is to the rules that look at kinds of characters (the
// cell text rule, word separators).
enum class CharClass : uint8_t {
  Blank,    // space, no-break space and the other spaces
  Control,  // 0x00-0x1F and 0x7F
  Box,      // box drawing, block elements and shades (U+2500-U+259F)
  Text,     // everything else: letters, digits, signs, the mark
};

// A reason, told once per run, why a character was shown as the mark.
enum class CharNotice : uint8_t {
  None,
  TableFull,  // more distinct characters than the table holds
  NotShown,   // a character that does not show in exactly one cell
};

// What decode_utf8 did.
struct Utf8Decoded {
  int bytes = 0;    // bytes consumed
  int codes = 0;    // codes produced
  int invalid = 0;  // bytes taken as the fallback page's characters
};

class CharTable {
 public:
  // A fresh table: code page 437, the glyphs Fixed, no mark yet.
  CharTable();

  // The character of `code` as text: codes 0-127 give themselves.
  char32_t char_of(uint8_t code) const { return code < 0x80 ? code : entries_[code - 0x80].ch; }
  // What the screen shows for `code`: the code page 437 glyphs for the
  // control codes 0x00-0x1F and 0x7F (0x00 a blank), char_of otherwise.
  char32_t glyph_of(uint8_t code) const {
    return code < 0x20 || code == 0x7F ? cp437_glyph(code) : char_of(code);
  }
  CharClass class_of(uint8_t code) const { return class_[code]; }

  // The code that holds `ch` now, or -1; assigns and pins nothing.
  int find(char32_t ch) const;

  // The code for `ch`, pinning it: for ASCII the character itself; for a
  // character the table holds, its code; for a new one, the first Soft code
  // in reclaim order; else the mark (telling why once).
  uint8_t code_for(char32_t ch);

  // The mark's code, making it from the last Soft code the first time.
  uint8_t mark();

  // The next reason not yet told, each at most once per run; None when
  // there is none.
  CharNotice take_notice();

  // Number of Soft codes left.
  int soft_codes() const { return soft_count_; }

  // Decodes UTF-8 into codes. Stops after `max_codes` codes or when the
  // input ends; a sequence cut off by the end of `length` is left unread
  // unless `at_end`. A byte that does not begin a valid sequence (overlong
  // forms, surrogates and values above U+10FFFF included) is taken as the
  // character of that byte in `fallback`, so that nothing is lost and
  // every byte keeps its own place. U+FEFF (a byte order mark) is dropped.
  // Requires: out holds max_codes bytes.
  Utf8Decoded decode_utf8(const char* in, int length, char* out, int max_codes, bool at_end,
                          CodePage fallback);

  // The UTF-8 form of the codes, appended to *out: ASCII as itself (the
  // controls too), the mark as U+FFFD.
  void append_utf8(std::string_view codes, std::string* out) const;

  // The codes in `page`, one byte each, into out (codes.size() bytes). A
  // character the page lacks is written as "?"; answers how many were.
  int encode_8bit(CodePage page, std::string_view codes, char* out) const;

  // Empty when C1-C7 hold, else a text naming the first rule broken and the
  // code ("C2 code 0x85: U+00E9 is also held by 0x82").
  [[nodiscard]] std::string check() const;

 private:
  enum class State : uint8_t { Soft, Pinned, Fixed };
  struct Entry {
    char32_t ch;
    State state;
  };

  void hold(uint8_t code, char32_t ch, State state);
  void release_inverse(char32_t ch);
  int first_soft();
  int last_soft();
  uint8_t slow_code_for(char32_t ch);

  Entry entries_[128];
  CharClass class_[256];
  std::vector<uint8_t> code_of_bmp_;  // character below 0x10000 -> code, 0 none
  std::vector<std::pair<char32_t, uint8_t>> code_of_astral_;  // the others
  uint8_t reclaim_[128];  // codes that are not glyphs, in reclaim order
  int reclaim_count_ = 0;
  int next_soft_ = 0;  // no Soft code in reclaim_ before this index
  int last_soft_ = 0;  // no Soft code in reclaim_ after this index
  int soft_count_ = 0;
  int mark_ = -1;
  bool pending_[3] = {};  // per CharNotice: a reason met and not yet told
  bool told_[3] = {};
};

// The table of the run.
CharTable& char_table();

// Names and other texts that cross to the system as bytes (file names,
// macro files) through the run's table: the codes of UTF-8 bytes (a byte
// that begins no valid sequence is the character of that byte in
// `fallback`, as decode_utf8 says), and the UTF-8 bytes of codes.
std::string utf8_to_text(std::string_view bytes, CodePage fallback);
std::string text_to_utf8(std::string_view codes);

// A code that separates words where the rules look for blanks (number
// recognition, macro lines and their words): a Blank or Control character
// of the run's table, so ASCII blanks and controls, 127 and the no-break
// spaces, but no letter, sign or box drawing.
inline bool char_blank_like(uint8_t code) {
  const CharClass c = char_table().class_of(code);
  return c == CharClass::Blank || c == CharClass::Control;
}

// The codes of one 8-bit file's bytes. Each byte value 0x80-0xFF is given
// its code the first time it is met (through code_for, so the code is
// pinned) and keeps it for the life of the map; bytes 0-127 are their own
// codes. With a fresh table a code page 437 file's bytes are their codes.
class ByteMap {
 public:
  explicit ByteMap(CodePage page);
  // Translates `length` bytes of `in` into codes in `out` (which may be in).
  void translate(CharTable& table, const char* in, int length, char* out);

 private:
  CodePage page_;
  int16_t code_[128];  // for the bytes 0x80-0xFF; -1 until met
};

// ---- UTF-8 helpers (no table involved) ----

// The length of the valid UTF-8 sequence at bytes[0] (1-4; 1 for ASCII)
// with its character in *ch; 0 when the bytes end inside what could still
// become a valid sequence; -1 when bytes[0] begins no valid sequence.
// Requires: length >= 1.
int utf8_decode_one(const char* bytes, int length, char32_t* ch);

// True when every one of the `length` bytes is ASCII (below 0x80).
bool ascii_only(const char* bytes, int length);

// Writes the UTF-8 form of `ch` (a scalar value) to out; answers 1-4.
// Needs no allocation (the exit path's screen dump uses it).
int utf8_encode(char32_t ch, char out[4]);

// Tells UTF-8 text from 8-bit text as its bytes go by, in pieces of any
// size (a sequence may be split over two pieces).
class Utf8Sniffer {
 public:
  enum class Verdict {
    Ascii,    // no byte above 0x7F so far
    Utf8,     // valid UTF-8 with at least one multi-byte sequence
    EightBit  // a byte that is no part of valid UTF-8: an 8-bit code page
  };
  void feed(const char* bytes, int length);
  // The end of the text: a sequence cut off by it makes the text 8-bit.
  Verdict finish();
  Verdict verdict() const { return verdict_; }

 private:
  Verdict verdict_ = Verdict::Ascii;
  char carry_[4] = {};
  int carry_length_ = 0;
};
