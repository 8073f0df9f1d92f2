// The run's character table, the UTF-8 codec over it and the 8-bit byte
// maps.
//
// Layout of a CharTable:
//   entries_[code - 0x80]  the character and state of each code 128-255
//   class_[code]           CharClass of every code 0-255
//   code_of_bmp_[ch]       the code holding ch (below U+10000), 0 for none
//   code_of_astral_        (ch, code) for the characters above U+FFFF
//   reclaim_               the non-glyph codes in the order Soft codes are
//                          taken; next_soft_ / last_soft_ bound the Soft
//                          ones (codes only leave Soft, so both move one way)

#include "support/charset.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Stands in the table for every character that gets no code of its own. It takes a code when
// mark() first needs one, not at start-up.
constexpr char32_t kMarkChar = 0xFFFD;
constexpr char32_t kByteOrderMark = 0xFEFF;

// These codes keep their Cp437 characters for the whole run: the constructor makes them Fixed and
// leaves them out of reclaim_, and check() reports C4 when one has changed.
constexpr uint8_t kGlyphs[] = {kGlyphShadeLight, kGlyphShadeDark, kGlyphVertical, kGlyphHorizontal,
                               kGlyphCorner,     kGlyphHalfBlock, kGlyphMiddleDot};

bool is_glyph(int code) {
  return std::find(std::begin(kGlyphs), std::end(kGlyphs), code) != std::end(kGlyphs);
}

// Both ends belong to the range, so a single character is written with first equal to last.
struct Range {
  char32_t first, last;
};

// clang-format off

// Characters that do not take exactly one terminal cell. A terminal draws
// them in none (combining marks, format characters) or in two (East Asian
// wide and fullwidth forms, emoji), so one of them in a cell of video
// memory would shift the rest of its row. Sorted; the combining marks are
// those of the Latin, Greek, Cyrillic, Hebrew, Arabic and Thai scripts and
// the general blocks, not every script's.
constexpr Range kNotOneCell[] = {
    // C1 controls
    {0x0080, 0x009F},
    // combining marks
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},
    {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},
    {0x061C, 0x061C}, {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC},
    {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    // Hangul jamo (wide leading consonants)
    {0x1100, 0x115F},
    {0x180E, 0x180E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    // zero-width and directional format characters
    {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F},
    {0x20D0, 0x20FF},
    // wide symbols and emoji of the BMP
    {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653},
    {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB},
    {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
    {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA},
    {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757},
    {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    // CJK, kana, Hangul syllables, compatibility forms
    {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3},
    // surrogates (never scalar values)
    {0xD800, 0xDFFF},
    {0xF900, 0xFAFF}, {0xFDD0, 0xFDEF},
    // variation selectors, vertical and small forms, fullwidth forms
    {0xFE00, 0xFE19}, {0xFE20, 0xFE2F}, {0xFE30, 0xFE6F}, {0xFEFF, 0xFEFF},
    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF},
    // astral planes: wide scripts, emoji, ideographs, tags and selectors
    {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF},
    {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD}, {0xE0000, 0xE01EF},
};

// clang-format on

bool shows_in_one_cell(char32_t ch) {
  // The mask catches the last two code points of every plane, which are noncharacters: 0x1FFFF &
  // 0xFFFE is 0xFFFE, and so is 0x1FFFE & 0xFFFE.
  if (ch > 0x10FFFF || (ch & 0xFFFE) == 0xFFFE) return false;  // no character
  const Range* end = std::end(kNotOneCell);
  // Finds the first range that starts after ch, so the one before it is the sole candidate to
  // contain ch. For U+0301 that search stops at 0x0483, and the range before it, 0x0300-0x036F,
  // contains ch: false. This relies on the ranges being sorted and not overlapping.
  const Range* r = std::upper_bound(std::begin(kNotOneCell), end, ch,
                                    [](char32_t c, const Range& range) { return c < range.first; });
  return r == std::begin(kNotOneCell) || ch > (r - 1)->last;
}

CharClass classify(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) return CharClass::Control;
  if (ch == 0x20 || ch == 0xA0 || (ch >= 0x2000 && ch <= 0x200A) || ch == 0x202F || ch == 0x205F) {
    return CharClass::Blank;
  }
  // Takes in the block elements and shades (U+2580-U+259F) as well as the line-drawing characters.
  if (ch >= 0x2500 && ch <= 0x259F) return CharClass::Box;
  return CharClass::Text;
}

// Bounds of the second byte of a sequence by its lead byte, which rule out
// overlong forms, surrogates and values above U+10FFFF.
struct Lead {
  // Length of the whole sequence, lead byte included; 0 marks a byte that cannot start one.
  int length;
  unsigned char low, high;
};

Lead lead_of(unsigned char b) {
  // ASCII is handled before this call. 0x80-0xBF are continuation bytes, and 0xC0 and 0xC1 could
  // only spell values below 0x80 in two bytes.
  if (b < 0xC2) return {0, 0, 0};
  if (b < 0xE0) return {2, 0x80, 0xBF};
  // E0 9F BF would give U+07FF, which fits in two bytes, so the second byte starts at 0xA0.
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  // ED A0 80 would give U+D800, the first surrogate, so the second byte ends at 0x9F.
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3, 0x80, 0xBF};
  // F0 8F BF BF would give U+FFFF, which fits in three bytes.
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4, 0x80, 0xBF};
  // F4 8F BF BF is U+10FFFF, the last code point.
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Fills the digits from the right and drops those that do not fit: 0x1F600 with 6 digits gives
// "01F600".
std::string hex(unsigned v, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kDigits[v & 15];
  return s;
}

std::string code_text(int code) { return "code 0x" + hex(static_cast<unsigned>(code), 2); }
std::string char_text(char32_t ch) { return "U+" + hex(ch, ch > 0xFFFF ? 6 : 4); }

}  // namespace

// ---- UTF-8 helpers ----

bool ascii_only(const char* bytes, int length) {
  // Eight bytes at a time, without a branch until the end.
  uint64_t any = 0;
  int k = 0;
  for (; k + 8 <= length; k += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + k, 8);
    any |= word;
  }
  // The remaining bytes are gathered in the lowest byte of the word, whose top bit is in the mask
  // too, so one test covers both loops.
  for (; k < length; ++k) any |= static_cast<unsigned char>(bytes[k]);
  return (any & 0x8080808080808080ull) == 0;
}

// Returns the sequence's length, 0 when the bytes are valid so far but end too early, or -1 when
// they cannot be UTF-8. `ch` is set only on success. The length must be at least 1, because the
// first byte is read before any length test.
int utf8_decode_one(const char* bytes, int length, char32_t* ch) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  if (p[0] < 0x80) {
    *ch = p[0];
    return 1;
  }
  const Lead lead = lead_of(p[0]);
  if (lead.length == 0) return -1;
  // The shift leaves the lead byte's payload bits: mask 0x1F for two bytes, 0x0F for three, 0x07
  // for four. E2 82 AC starts with 2, becomes 0x82 after the second byte and 0x20AC after the
  // third.
  char32_t value = p[0] & (0x7F >> lead.length);
  for (int k = 1; k < lead.length; ++k) {
    // Tested byte by byte, so a bad byte already present wins over a missing one: E0 80 gives -1
    // even when the third byte has not arrived.
    if (k >= length) return 0;
    const unsigned char b = p[k];
    const unsigned char low = k == 1 ? lead.low : 0x80;
    const unsigned char high = k == 1 ? lead.high : 0xBF;
    if (b < low || b > high) return -1;
    value = (value << 6) | (b & 0x3F);
  }
  *ch = value;
  return lead.length;
}

// Writes 1 to 4 bytes without a terminating zero and returns their number. The value is not
// checked, so the caller must pass one up to U+10FFFF. U+00E9 gives C3 A9.
int utf8_encode(char32_t ch, char out[4]) {
  if (ch < 0x80) {
    out[0] = static_cast<char>(ch);
    return 1;
  }
  if (ch < 0x800) {
    out[0] = static_cast<char>(0xC0 | (ch >> 6));
    out[1] = static_cast<char>(0x80 | (ch & 0x3F));
    return 2;
  }
  if (ch < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (ch >> 12));
    out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (ch & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (ch >> 18));
  out[1] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (ch & 0x3F));
  return 4;
}

// ---- CharTable ----

CharTable::CharTable() : code_of_bmp_(0x10000, 0) {
  for (int c = 0; c < 0x80; ++c) class_[c] = classify(static_cast<char32_t>(c));
  for (int c = 0x80; c < 0x100; ++c) {
    hold(static_cast<uint8_t>(c), codepage_char(CodePage::Cp437, static_cast<uint8_t>(c)),
         is_glyph(c) ? State::Fixed : State::Soft);
  }
  // Greek and mathematical signs first, box drawing last: what DOS
  // print-outs use most keeps its code longest.
  for (int c : {0xE0, 0x80, 0xB0}) {
    // The first block has 32 codes (0xE0-0xFF), the other two 48 each, so the three cover
    // 0x80-0xFF once.
    const int end = c == 0xE0 ? 0x100 : c + 0x30;
    for (int k = c; k < end; ++k) {
      if (!is_glyph(k)) reclaim_[reclaim_count_++] = static_cast<uint8_t>(k);
    }
  }
  // Every code in reclaim_ starts Soft, so the count is the list's length. Each later change out
  // of Soft must lower it by one, or slow_code_for misjudges how many are left.
  soft_count_ = reclaim_count_;
  next_soft_ = 0;
  last_soft_ = reclaim_count_ - 1;
}

// Sets entry, class and inverse index together, but leaves the index of the code's former
// character alone. When a code is reused, release_inverse must run first, while entries_ still
// names that character; otherwise find() would go on returning this code for it.
void CharTable::hold(uint8_t code, char32_t ch, State state) {
  entries_[code - 0x80] = Entry{ch, state};
  class_[code] = classify(ch);
  if (ch < 0x10000) {
    code_of_bmp_[ch] = code;
  } else {
    code_of_astral_.emplace_back(ch, code);
  }
}

void CharTable::release_inverse(char32_t ch) {
  if (ch < 0x10000) {
    code_of_bmp_[ch] = 0;
    return;
  }
  std::erase_if(code_of_astral_, [ch](const auto& e) { return e.first == ch; });
}

int CharTable::first_soft() {
  // Passes over codes that have since become Pinned or Fixed. As no code turns Soft again, the
  // position need not go back, and all calls together walk the list once.
  while (next_soft_ < reclaim_count_ && entries_[reclaim_[next_soft_] - 0x80].state != State::Soft)
    ++next_soft_;
  return next_soft_ < reclaim_count_ ? reclaim_[next_soft_] : -1;
}

// Works from the opposite end to first_soft, so the mark takes the code that new text would have
// reached last.
int CharTable::last_soft() {
  while (last_soft_ >= 0 && entries_[reclaim_[last_soft_] - 0x80].state != State::Soft)
    --last_soft_;
  return last_soft_ >= 0 ? reclaim_[last_soft_] : -1;
}

int CharTable::find(char32_t ch) const {
  if (ch < 0x80) return static_cast<int>(ch);
  // 0 can mean "none" here because the index holds only codes from 0x80 up.
  if (ch < 0x10000) return code_of_bmp_[ch] != 0 ? code_of_bmp_[ch] : -1;
  for (const auto& e : code_of_astral_) {
    if (e.first == ch) return e.second;
  }
  return -1;
}

uint8_t CharTable::code_for(char32_t ch) {
  if (ch < 0x80) return static_cast<uint8_t>(ch);
  if (ch < 0x10000) {
    const uint8_t code = code_of_bmp_[ch];
    // A Soft code is not returned from here even though it holds the right character: it has to be
    // pinned first, or a later character could take it over and change text already stored with
    // it.
    if (code != 0 && entries_[code - 0x80].state != State::Soft) return code;
  }
  return slow_code_for(ch);
}

uint8_t CharTable::slow_code_for(char32_t ch) {
  // Comes before the lookup so that U+FFFD in the input shares the mark's code instead of pinning
  // a second one.
  if (ch == kMarkChar) return mark();
  if (!shows_in_one_cell(ch)) {
    pending_[static_cast<int>(CharNotice::NotShown)] = true;
    return mark();
  }
  const int held = find(ch);
  if (held >= 0) {
    // Using a Soft code's own character pins it in place, so the code keeps its Cp437 meaning. A
    // character above U+FFFF that is already Pinned also arrives here, since the fast path covers
    // the BMP alone, and passes through unchanged.
    Entry& e = entries_[held - 0x80];
    if (e.state == State::Soft) {
      e.state = State::Pinned;
      --soft_count_;
    }
    return static_cast<uint8_t>(held);
  }
  // The last Soft code stays for the mark until the mark exists.
  if (soft_count_ >= (mark_ < 0 ? 2 : 1)) {
    // With no mark yet, two Soft codes are needed here: one for ch and one left for the mark. The
    // old character leaves the index before hold() overwrites the entry that names it.
    const int code = first_soft();
    release_inverse(entries_[code - 0x80].ch);
    hold(static_cast<uint8_t>(code), ch, State::Pinned);
    --soft_count_;
    return static_cast<uint8_t>(code);
  }
  pending_[static_cast<int>(CharNotice::TableFull)] = true;
  return mark();
}

uint8_t CharTable::mark() {
  if (mark_ >= 0) return static_cast<uint8_t>(mark_);
  // The code kept back can still be pinned by text that uses its own character, so there may be
  // none left; the mark is then a plain '?' and mark_ stays negative.
  const int code = last_soft();
  if (code < 0) return '?';  // every code holds text
  release_inverse(entries_[code - 0x80].ch);
  // Fixed keeps the mark's code from being reused, so marks already stored in text go on reading
  // as marks.
  hold(static_cast<uint8_t>(code), kMarkChar, State::Fixed);
  --soft_count_;
  mark_ = code;
  return static_cast<uint8_t>(code);
}

// Reports each kind of notice once in the table's life, a full table before a character not shown.
// One call gives one notice; a second pending one waits for the next call.
CharNotice CharTable::take_notice() {
  for (CharNotice n : {CharNotice::TableFull, CharNotice::NotShown}) {
    const int i = static_cast<int>(n);
    if (pending_[i] && !told_[i]) {
      told_[i] = true;
      return n;
    }
  }
  return CharNotice::None;
}

// Returns the bytes consumed, the codes written and the number of invalid bytes. Each code uses up
// at least one input byte, so the output is no longer than the input.
Utf8Decoded CharTable::decode_utf8(const char* in, int length, char* out, int max_codes,
                                   bool at_end, CodePage fallback) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  int i = 0;
  int n = 0;
  int invalid = 0;
  while (i < length && n < max_codes) {
    // ASCII runs, eight bytes at a time.
    while (i + 8 <= length && n + 8 <= max_codes) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      std::memcpy(out + n, p + i, 8);
      i += 8;
      n += 8;
    }
    if (i >= length || n >= max_codes) break;
    if (p[i] < 0x80) {
      out[n++] = static_cast<char>(p[i++]);
      continue;
    }
    char32_t ch = 0;
    const int r = utf8_decode_one(in + i, length - i, &ch);
    // The incomplete sequence is not counted as consumed, so the caller must pass those bytes
    // again in front of the next piece.
    if (r == 0 && !at_end) break;  // the rest comes with the next piece
    // Only one byte is given up and read in the fallback page, then decoding resumes at the next.
    // In E2 41 the E2 is replaced and 41 still comes out as "A". A sequence cut off at the end of
    // the input is treated the same way.
    if (r <= 0) {
      out[n++] = static_cast<char>(code_for(codepage_char(fallback, p[i])));
      ++i;
      ++invalid;
      continue;
    }
    i += r;
    // Dropped wherever it stands, not just at the start; its bytes count as consumed but yield no
    // code.
    if (ch == kByteOrderMark) continue;
    out[n++] = static_cast<char>(code_for(ch));
  }
  return Utf8Decoded{i, n, invalid};
}

void CharTable::append_utf8(std::string_view codes, std::string* out) const {
  for (char c : codes) {
    const auto code = static_cast<uint8_t>(c);
    if (code < 0x80) {
      *out += c;
      continue;
    }
    char buf[4];
    out->append(buf, static_cast<size_t>(utf8_encode(entries_[code - 0x80].ch, buf)));
  }
}

// Writes one byte per code, so `out` needs room for codes.size() bytes. Returns how many
// characters the page lacks, each written as '?'.
int CharTable::encode_8bit(CodePage page, std::string_view codes, char* out) const {
  int missing = 0;
  for (size_t k = 0; k < codes.size(); ++k) {
    const auto code = static_cast<uint8_t>(codes[k]);
    const int byte = codepage_byte(page, char_of(code));
    if (byte < 0) ++missing;
    out[k] = static_cast<char>(byte < 0 ? '?' : byte);
  }
  return missing;
}

std::string CharTable::check() const {
  int soft = 0;
  for (int code = 0x80; code < 0x100; ++code) {
    const Entry& e = entries_[code - 0x80];
    if (e.ch < 0xA0 || !shows_in_one_cell(e.ch))
      return "C1 " + code_text(code) + ": holds " + char_text(e.ch);
    // Looking the character up must lead back to the same code. Another code means two codes hold
    // one character; -1 means the index has lost it.
    const int other = find(e.ch);
    if (other != code) {
      return other >= 0 ? "C2 " + code_text(code) + ": " + char_text(e.ch) + " is also held by " +
                              code_text(other)
                        : "C3 " + code_text(code) + ": " + char_text(e.ch) + " is not indexed";
    }
    const char32_t cp437 = codepage_char(CodePage::Cp437, static_cast<uint8_t>(code));
    if (is_glyph(code) && (e.state != State::Fixed || e.ch != cp437))
      return "C4 " + code_text(code) + ": glyph holds " + char_text(e.ch);
    if (e.state == State::Soft && e.ch != cp437)
      return "C5 " + code_text(code) + ": Soft but holds " + char_text(e.ch);
    if (e.state == State::Soft) ++soft;
    if (class_[code] != classify(e.ch)) return "C7 " + code_text(code) + ": wrong class";
  }
  int indexed = static_cast<int>(code_of_astral_.size());
  for (uint8_t c : code_of_bmp_) indexed += c != 0 ? 1 : 0;
  // The loop above has shown that each of the 128 codes is indexed, so a different total means the
  // index has entries left over for characters no longer held.
  if (indexed != 128) return "C3 the inverse index holds " + std::to_string(indexed) + " entries";
  if (soft != soft_count_)
    return "C6 " + std::to_string(soft) + " Soft codes, counted " + std::to_string(soft_count_);
  if (mark_ >= 0 &&
      (entries_[mark_ - 0x80].state != State::Fixed || entries_[mark_ - 0x80].ch != kMarkChar))
    return "C6 " + code_text(mark_) + ": the mark holds " + char_text(entries_[mark_ - 0x80].ch);
  for (int code = 0; code < 0x80; ++code) {
    if (class_[code] != classify(static_cast<char32_t>(code)))
      return "C7 " + code_text(code) + ": wrong class";
  }
  return "";
}

// Built on the first call and shared by all callers, so a code pinned through one of them means
// the same character to the others.
CharTable& char_table() {
  static CharTable table;
  return table;
}

std::string utf8_to_text(std::string_view bytes, CodePage fallback) {
  // One code per byte is the most decoding can yield; multi-byte sequences and byte order marks
  // leave a surplus, cut off below.
  std::string codes(bytes.size(), '\0');
  const Utf8Decoded d =
      char_table().decode_utf8(bytes.data(), static_cast<int>(bytes.size()), codes.data(),
                               static_cast<int>(codes.size()), true, fallback);
  codes.resize(static_cast<size_t>(d.codes));
  return codes;
}

std::string text_to_utf8(std::string_view codes) {
  std::string bytes;
  bytes.reserve(codes.size());
  char_table().append_utf8(codes, &bytes);
  return bytes;
}

// ---- ByteMap ----

ByteMap::ByteMap(CodePage page) : page_(page) { std::fill(std::begin(code_), std::end(code_), -1); }

// Looks a byte's code up on first meeting, so bytes that do not occur take no codes from the
// table. The remembered codes belong to the table passed then, so a map must be used with one
// table.
void ByteMap::translate(CharTable& table, const char* in, int length, char* out) {
  for (int k = 0; k < length; ++k) {
    const auto b = static_cast<uint8_t>(in[k]);
    if (b < 0x80) {
      out[k] = static_cast<char>(b);
      continue;
    }
    int16_t& code = code_[b - 0x80];
    // Negative means not looked up yet. A code can be kept because code_for returns Pinned or
    // Fixed codes, whose character stays.
    if (code < 0) code = table.code_for(codepage_char(page_, b));
    out[k] = static_cast<char>(code);
  }
}

// ---- Utf8Sniffer ----

void Utf8Sniffer::feed(const char* bytes, int length) {
  int k = 0;
  // A sequence begun in the previous piece.
  while (carry_length_ > 0 && k < length && verdict_ != Verdict::EightBit) {
    // Adds one byte at a time until the sequence is complete or wrong. With E2 82 carried over,
    // the next piece's AC completes U+20AC and the rest is scanned from the byte after it.
    carry_[carry_length_++] = bytes[k++];
    char32_t ch;
    const int r = utf8_decode_one(carry_, carry_length_, &ch);
    if (r < 0) verdict_ = Verdict::EightBit;
    if (r != 0) carry_length_ = 0;
    if (r > 0) verdict_ = Verdict::Utf8;
  }
  // Utf8 is provisional: scanning goes on after it, and one invalid sequence later changes the
  // verdict to EightBit, which is final.
  while (k < length && verdict_ != Verdict::EightBit) {
    if (k + 8 <= length) {  // ASCII, eight bytes at a time
      uint64_t word;
      std::memcpy(&word, bytes + k, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        k += 8;
        continue;
      }
    }
    const auto b = static_cast<unsigned char>(bytes[k]);
    if (b < 0x80) {
      ++k;
      continue;
    }
    char32_t ch;
    const int r = utf8_decode_one(bytes + k, length - k, &ch);
    if (r < 0) {
      verdict_ = Verdict::EightBit;
    } else if (r == 0) {
      // A cut-off sequence has at most three bytes here, as a lead byte asks for four at most.
      std::memcpy(carry_, bytes + k, static_cast<size_t>(length - k));
      carry_length_ = length - k;
      return;
    } else {
      verdict_ = Verdict::Utf8;
      k += r;
    }
  }
}

// A sequence still open at the end of the input counts against UTF-8. Input of pure ASCII leaves
// the verdict as it was before the first feed.
Utf8Sniffer::Verdict Utf8Sniffer::finish() {
  if (carry_length_ > 0) verdict_ = Verdict::EightBit;
  carry_length_ = 0;
  return verdict_;
}
