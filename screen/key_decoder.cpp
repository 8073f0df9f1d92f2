// The escape-sequence decoder: the byte forms of xterm, VT220, rxvt and the
// Linux console, in tables, and the small parser that reads them.

#include "screen/key_decoder.hpp"

#include <cstring>

#include "screen/keyboard.hpp"
#include "support/charset.hpp"

namespace {

// Modifier bits as xterm encodes them in its second parameter, minus one.
enum : int { kModShift = 1, kModAlt = 2, kModCtrl = 4 };

// A sequence longer than this without its final byte is garbage.
constexpr size_t kMaxSequence = 32;

// ESC [ n ~ : the editing and function keys by number.
struct NumberRow {
  int number;
  int key;
};
constexpr NumberRow kTildeKeys[] = {
    // VT220 editing keypad, also the Linux console's Home/Ins/Del/End/PgUp/PgDn
    {1, kKeyHome},
    {2, kKeyIns},
    {3, kKeyDel},
    {4, kKeyEnd},
    {5, kKeyPgUp},
    {6, kKeyPgDn},
    // rxvt's Home and End
    {7, kKeyHome},
    {8, kKeyEnd},
    // VT220 and rxvt F1-F5; xterm's F5
    {11, kKeyF1},
    {12, kKeyF2},
    {13, kKeyF3},
    {14, kKeyF4},
    {15, kKeyF5},
    // F6-F10, the same in every family
    {17, kKeyF6},
    {18, kKeyF7},
    {19, kKeyF8},
    {20, kKeyF9},
    {21, kKeyF10},
};

// ESC [ final and ESC O final: keys named by their final byte, with the
// modifiers the form itself implies.
struct FinalRow {
  char final;
  int key;
  int mods;
};
constexpr FinalRow kCsiKeys[] = {
    // cursor keys and xterm's Home/End (normal cursor mode)
    {'A', kKeyUp, 0},
    {'B', kKeyDown, 0},
    {'C', kKeyRight, 0},
    {'D', kKeyLeft, 0},
    {'H', kKeyHome, 0},
    {'F', kKeyEnd, 0},
    // xterm's F1-F4 with a modifier: ESC [ 1 ; m P
    {'P', kKeyF1, 0},
    {'Q', kKeyF2, 0},
    {'R', kKeyF3, 0},
    {'S', kKeyF4, 0},
    // back tab
    {'Z', kKeyShiftTab, 0},
    // rxvt's Shift+arrows
    {'a', kKeyUp, kModShift},
    {'b', kKeyDown, kModShift},
    {'c', kKeyRight, kModShift},
    {'d', kKeyLeft, kModShift},
};
constexpr FinalRow kSs3Keys[] = {
    // cursor keys in application mode
    {'A', kKeyUp, 0},
    {'B', kKeyDown, 0},
    {'C', kKeyRight, 0},
    {'D', kKeyLeft, 0},
    {'H', kKeyHome, 0},
    {'F', kKeyEnd, 0},
    // VT100 PF1-PF4, xterm's F1-F4
    {'P', kKeyF1, 0},
    {'Q', kKeyF2, 0},
    {'R', kKeyF3, 0},
    {'S', kKeyF4, 0},
    // rxvt's Ctrl+arrows
    {'a', kKeyUp, kModCtrl},
    {'b', kKeyDown, kModCtrl},
    {'c', kKeyRight, kModCtrl},
    {'d', kKeyLeft, kModCtrl},
    // keypad Enter in application mode
    {'M', kKeyEnter, 0},
};

// rxvt marks modified editing keys by the final byte instead of "~".
constexpr FinalRow kTildeFinals[] = {
    {'~', 0, 0},
    {'$', 0, kModShift},
    {'^', 0, kModCtrl},
    {'@', 0, kModCtrl | kModShift},
};

// Ctrl forms of the cursor keys (PC scan code + 123).
constexpr NumberRow kCtrlKeys[] = {
    {kKeyLeft, kKeyCtrlLeft}, {kKeyRight, kKeyCtrlRight}, {kKeyPgUp, kKeyCtrlPgUp},
    {kKeyPgDn, kKeyCtrlPgDn}, {kKeyHome, kKeyCtrlHome},   {kKeyEnd, kKeyCtrlEnd},
    {kKeyUp, kKeyCtrlUp},     {kKeyDown, kKeyCtrlDown},
};

// The keys whose Shift form is code + 123.
bool shiftable(int key) {
  switch (key) {
    case kKeyHome:
    case kKeyUp:
    case kKeyPgUp:
    case kKeyLeft:
    case kKeyRight:
    case kKeyEnd:
    case kKeyDown:
    case kKeyPgDn:
      return true;
    default:
      return false;
  }
}

int apply_mods(int key, int mods, bool shift_keys) {
  if (mods & kModCtrl) {
    for (const NumberRow& r : kCtrlKeys) {
      if (r.number == key) return r.key;
    }
    return key;
  }
  if ((mods & kModShift) && shift_keys && shiftable(key)) return key + kKeyShiftOffset;
  return key;
}

// xterm's modifier parameter m (1 = none) as bits.
int mods_from_param(int m) { return m >= 2 ? m - 1 : 0; }

enum class Parse { Token, Drop, Incomplete };

struct Result {
  Parse kind = Parse::Drop;
  size_t consumed = 0;
  InputToken token;
};

Result key_result(int key, size_t consumed) {
  Result r;
  r.kind = Parse::Token;
  r.consumed = consumed;
  r.token.kind = InputToken::Kind::Key;
  r.token.key = key;
  return r;
}

Result drop(size_t consumed) {
  Result r;
  r.kind = Parse::Drop;
  r.consumed = consumed;
  return r;
}

Result incomplete(size_t have) {
  if (have > kMaxSequence) return drop(have);
  Result r;
  r.kind = Parse::Incomplete;
  return r;
}

Result mouse_result(int b, int x, int y, bool sgr, bool sgr_release, size_t consumed) {
  Result r;
  r.kind = Parse::Token;
  r.consumed = consumed;
  InputToken& t = r.token;
  t.kind = InputToken::Kind::Mouse;
  t.column = x - 1;
  t.row = y - 1;
  t.button = b & 3;
  t.motion = (b & 32) != 0;
  t.wheel = (b & 64) != 0;
  if (sgr) {
    t.release = sgr_release && !t.wheel;
    t.press = !sgr_release && !t.motion && !t.wheel;
  } else {
    t.release = t.button == 3 && !t.motion && !t.wheel;
    t.press = t.button != 3 && !t.motion && !t.wheel;
  }
  return r;
}

// Splits "n;n;n" into numbers (empty fields are 0). False on any other
// character (private parameters such as "?" belong to no key).
bool parse_params(const std::string& s, size_t from, size_t to, int* params, int max, int* count) {
  *count = 0;
  int value = 0;
  bool any = false;
  for (size_t i = from; i < to; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 100000) value = 100000;
      any = true;
    } else if (c == ';') {
      if (*count < max) params[(*count)++] = value;
      value = 0;
      any = true;
    } else {
      return false;
    }
  }
  if (any && *count < max) params[(*count)++] = value;
  return true;
}

// ESC [ < b ; x ; y M|m
Result parse_sgr_mouse(const std::string& s) {
  size_t i = 3;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i == s.size()) return incomplete(s.size());
  if (s[i] != 'M' && s[i] != 'm') return drop(i);
  int p[3] = {0, 0, 0};
  int n = 0;
  parse_params(s, 3, i, p, 3, &n);
  if (n != 3) return drop(i + 1);
  return mouse_result(p[0], p[1], p[2], true, s[i] == 'm', i + 1);
}

// ESC [ followed by parameters, intermediates and a final byte.
Result parse_csi(const std::string& s, bool shift_keys) {
  if (s.size() < 3) return incomplete(s.size());
  char c = s[2];
  if (c == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (s.size() < 4) return incomplete(s.size());
    if (s[3] >= 'A' && s[3] <= 'E') return key_result(kKeyF1 + (s[3] - 'A'), 4);
    return drop(4);
  }
  if (c == '<') return parse_sgr_mouse(s);
  if (c == 'M') {  // X10 mouse: ESC [ M b x y, each + 32
    if (s.size() < 6) return incomplete(s.size());
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]) - 32; };
    return mouse_result(byte(3), byte(4), byte(5), false, false, 6);
  }
  size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  size_t params_end = i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F && s[i] != '$') ++i;
  if (i == s.size()) return incomplete(s.size());
  char final = s[i];
  if (!((final >= 0x40 && final <= 0x7E) || final == '$')) return drop(i);
  size_t consumed = i + 1;
  if (i != params_end) return drop(consumed);  // intermediates: no key has them
  int p[4] = {0, 0, 0, 0};
  int n = 0;
  if (!parse_params(s, 2, params_end, p, 4, &n)) return drop(consumed);
  int mods = n >= 2 ? mods_from_param(p[1]) : 0;

  for (const FinalRow& f : kTildeFinals) {
    if (f.final != final) continue;
    for (const NumberRow& r : kTildeKeys) {
      if (n >= 1 && r.number == p[0])
        return key_result(apply_mods(r.key, mods | f.mods, shift_keys), consumed);
    }
    return drop(consumed);
  }
  if (n >= 1 && p[0] > 1) return drop(consumed);
  for (const FinalRow& f : kCsiKeys) {
    if (f.final == final) return key_result(apply_mods(f.key, mods | f.mods, shift_keys), consumed);
  }
  return drop(consumed);
}

// ESC O final, or ESC O m final with a modifier digit.
Result parse_ss3(const std::string& s, bool shift_keys) {
  if (s.size() < 3) return incomplete(s.size());
  size_t i = 2;
  int mods = 0;
  if (s[i] >= '1' && s[i] <= '9') {
    if (s.size() < 4) return incomplete(s.size());
    mods = mods_from_param(s[i] - '0');
    ++i;
  }
  for (const FinalRow& f : kSs3Keys) {
    if (f.final == s[i]) return key_result(apply_mods(f.key, mods | f.mods, shift_keys), i + 1);
  }
  return drop(i + 1);
}

CharTable& table_of(const KeyDecoder::Options& o) { return o.table ? *o.table : char_table(); }

// A typed character: UTF-8, or a byte that begins no valid sequence (an
// 8-bit terminal sends Latin-1); `alone`: no more bytes will come. C1
// controls are no keys.
Result parse_char(const std::string& s, CharTable& table, bool alone) {
  char32_t ch = 0;
  int length = utf8_decode_one(s.data(), static_cast<int>(s.size()), &ch);
  if (length == 0 && !alone) return incomplete(s.size());
  if (length <= 0) {
    length = 1;
    ch = static_cast<unsigned char>(s[0]);
  }
  if (ch < 0xA0) return drop(static_cast<size_t>(length));
  return key_result(key_for_char(table.code_for(ch)), static_cast<size_t>(length));
}

Result parse(const std::string& s, const KeyDecoder::Options& o) {
  unsigned char b = static_cast<unsigned char>(s[0]);
  if (b == 0x1B) {
    if (s.size() < 2) return incomplete(s.size());
    char c = s[1];
    if (c == '[') return parse_csi(s, o.shift_keys);
    if (c == 'O') return parse_ss3(s, o.shift_keys);
    if (o.timed && c >= '0' && c <= '9')
      return key_result(c == '0' ? kKeyF10 : kKeyF1 + (c - '1'), 2);
    return key_result(kKeyEsc, 1);
  }
  if (b == 0x7F || b == 0x08) return key_result(kKeyBackspace, 1);
  if (b == 0x00) return drop(1);
  if (b >= 0x80) return parse_char(s, table_of(o), false);
  return key_result(b, 1);
}

}  // namespace

void KeyDecoder::feed(const char* bytes, int length, int64_t now_ms) {
  if (length <= 0) return;
  buffer_.append(bytes, static_cast<size_t>(length));
  last_feed_ms_ = now_ms;
}

bool KeyDecoder::next(InputToken* out, int64_t now_ms) {
  while (!buffer_.empty()) {
    Result r = parse(buffer_, options_);
    if (r.kind == Parse::Incomplete) {
      bool resolve = finished_ || (options_.timed && now_ms - last_feed_ms_ >= kEscWaitMs);
      if (!resolve) return false;
      // Nothing more came: the first byte stands for itself (a lone ESC is
      // the Esc key, the start of a UTF-8 sequence a Latin-1 character) and
      // what follows it is decoded afresh.
      unsigned char b = static_cast<unsigned char>(buffer_[0]);
      r = b >= 0x80 ? parse_char(buffer_, table_of(options_), true)
                    : key_result(b == 0x1B ? static_cast<int>(kKeyEsc) : b, 1);
    }
    buffer_.erase(0, r.consumed);
    if (r.kind == Parse::Token) {
      *out = r.token;
      return true;
    }
  }
  return false;
}

int64_t KeyDecoder::wait_ms(int64_t now_ms) const {
  if (buffer_.empty() || !options_.timed) return -1;
  int64_t left = last_feed_ms_ + kEscWaitMs - now_ms;
  return left < 0 ? 0 : left;
}

void KeyDecoder::reset() {
  buffer_.clear();
  finished_ = false;
}
