#include "ops/number_conversion.hpp"

#include <algorithm>

#include "support/charset.hpp"

namespace {

// Blanks and control characters count as blanks here; every other
// character (letters and signs of any script included) is printable.
bool blank_like(char c) { return char_blank_like(static_cast<uint8_t>(c)); }

bool printable(char c) { return !blank_like(c); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

char thousands_of(Notation n) {
  switch (n) {
    case Notation::European:
      return '.';
    case Notation::Metric:
      return ' ';
    default:
      return ',';
  }
}

char decimal_of(Notation n) { return n == Notation::European ? ',' : '.'; }

}  // namespace

const char* notation_letter(Notation notation) {
  switch (notation) {
    case Notation::US:
      return "U";
    case Notation::European:
      return "E";
    case Notation::Metric:
      return "M";
    default:
      return "";
  }
}

NumberGroups number_groups(std::string_view text, Notation notation, uint8_t& format_code) {
  const char g = thousands_of(notation);
  const char d = decimal_of(notation);
  size_t first = 0;
  while (first < text.size() && blank_like(text[first])) ++first;
  if (first == text.size()) return {};

  enum class Sep { None, G, D };
  int g_seen = 0;
  int d_seen = 0;
  Sep last = Sep::None;
  int group = 0;  // characters since the last separator, the separator included
  size_t i = first;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == g) {
      if (format_code == kNumberText) format_code = kNumberThousands;
      if (g_seen == 0 && group == 0) return {};
      if ((g_seen > 0 || d_seen > 0) && group % 4 != 0) return {};
      ++g_seen;
      last = Sep::G;
      group = 1;
    } else if (c == d) {
      if (d_seen > 0) return {};
      if (g_seen > 0 && group % 4 != 0) return {};
      ++d_seen;
      last = Sep::D;
      group = 1;
    } else if (c == 'e' || c == 'E') {
      break;
    } else if (is_digit(c)) {
      ++group;
    } else {
      return {};
    }
  }
  const bool metric_done = notation == Notation::Metric && d_seen > 0;
  if (!metric_done && last == Sep::G && group <= 3) return {};

  NumberGroups result;
  result.chars = static_cast<int>(i - first);
  const size_t point = text.find(d, first);
  if (point != std::string_view::npos) {
    for (size_t k = point + 1; k < text.size(); ++k) {
      if (is_digit(text[k])) {
        ++result.decimals;
      } else if (!(notation == Notation::Metric && text[k] == ' ')) {
        break;
      }
    }
  }
  return result;
}

Recognised number_recognise(std::string_view text, char* out, int out_size, Notation notation) {
  if (text.empty() || out_size <= 0) return {};
  uint8_t code = kNumberText;
  bool junk = false;

  // Leading trim: stop where a number can start. Leading zeros are extra
  // characters, but a zero followed by a point, a comma, an exponent or no
  // further digit starts the number ("0", "0.5", "0%", "0-", "0CR", "0E3").
  size_t b = 0;
  const size_t n = text.size();
  const auto zero_starts = [&](size_t at) {
    if (at + 1 == n) return true;
    const char next = text[at + 1];
    if (next == '.' || next == ',' || next == 'e' || next == 'E') return true;
    return std::none_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 1, text.end(), is_digit);
  };
  for (; b < n; ++b) {
    const char c = text[b];
    if (is_digit(c) && c != '0') break;
    if (c == '0' && zero_starts(b)) break;
    if (c == '.' || c == ',' || c == '+' || c == '-' || c == '(' || c == '$') break;
    if (printable(c)) junk = true;
  }
  if (b == n) return {};

  // Trailing trim: stop where a number can end, or at the C of a credit
  // mark (a C followed by the R just skipped).
  size_t e = n;  // one past the last character kept
  bool credit_r_trimmed = false;
  for (; e > b; --e) {
    const char c = text[e - 1];
    if (is_digit(c) || c == '.' || c == ',' || c == '-' || c == ')' || c == '%') break;
    if (lower(c) == 'c' && e < n && lower(text[e]) == 'r') {
      credit_r_trimmed = true;
      break;
    }
    if (printable(c)) junk = true;
  }
  std::string_view span = text.substr(b, e - b);
  if (std::none_of(span.begin(), span.end(), is_digit)) return {};

  // Signs and marks around the number.
  bool negative = false;
  while (!span.empty()) {
    const char first = span.front();
    const char last = span.back();
    if (first == '(' && last == ')' && span.size() >= 2) {
      span = span.substr(1, span.size() - 2);
      negative = !negative;
    } else if (first == '$') {
      span.remove_prefix(1);
      code = kNumberCurrency;
    } else if (lower(last) == 'r') {
      span.remove_suffix(1);
      if (span.empty() || lower(span.back()) != 'c') return {};
      span.remove_suffix(1);
      negative = !negative;
    } else if (lower(last) == 'c' && credit_r_trimmed) {
      span.remove_suffix(1);
      credit_r_trimmed = false;
      negative = !negative;
    } else if (first == '+') {
      span.remove_prefix(1);
    } else if (first == '-') {
      span.remove_prefix(1);
      negative = !negative;
    } else if (last == '-') {
      span.remove_suffix(1);
      negative = !negative;
    } else if (last == '%') {
      span.remove_suffix(1);
      code = kNumberPercent;
    } else if (blank_like(first)) {
      span.remove_prefix(1);
    } else if (blank_like(last)) {
      span.remove_suffix(1);
    } else {
      break;
    }
  }
  if (span.empty()) return {};

  const NumberGroups groups = number_groups(span, notation, code);
  if (groups.chars == 0) return {};
  size_t rest = static_cast<size_t>(groups.chars);
  if (rest < span.size()) {
    // Only an exponent may follow: e or E, an optional sign, digits.
    size_t k = rest + 1;  // span[rest] is e or E
    if (k < span.size() && (span[k] == '+' || span[k] == '-')) ++k;
    if (k == span.size()) return {};
    for (; k < span.size(); ++k) {
      if (!is_digit(span[k])) return {};
    }
    code = kNumberScientific;
  }

  // The number text: sign, then the span without thousands separators, with
  // "." as the decimal point. Separators go before the cut at out_size, so a
  // grouped number keeps every digit that fits.
  const char g = thousands_of(notation);
  int len = 0;
  if (negative) out[len++] = '-';
  bool point_done = false;
  for (size_t k = 0; k < span.size() && len < out_size; ++k) {
    char c = span[k];
    if (c == g) continue;
    if (notation == Notation::European && c == ',' && !point_done) {
      c = '.';
      point_done = true;
    }
    out[len++] = c;
  }

  if (code == kNumberText) code = kNumberFixed;
  code = static_cast<uint8_t>(code + std::min(groups.decimals, 15));
  if (junk) code = kNumberText;
  return {len, code};
}

int digits_only(std::string_view text, char* out, int out_size, Notation notation) {
  const char d = decimal_of(notation);
  const bool use_point = std::count(text.begin(), text.end(), d) == 1;
  int len = 0;
  bool digit_seen = false;
  for (size_t k = 0; k < text.size() && len < out_size; ++k) {
    const char c = text[k];
    if (is_digit(c)) {
      out[len++] = c;
      digit_seen = true;
    } else if (use_point && c == d) {
      out[len++] = '.';
    }
  }
  if (!digit_seen) return 0;
  if (len > 0 && out[len - 1] == '.') --len;
  return len;
}

bool NotationVote::add(std::string_view text) {
  if (!consistent_) return false;
  static constexpr Notation kAll[] = {Notation::US, Notation::European, Notation::Metric};
  Notation only = Notation::None;
  int valid = 0;
  int decimals = -1;
  for (const Notation n : kAll) {
    uint8_t code = kNumberText;
    const NumberGroups g = number_groups(text, n, code);
    if (g.chars == 0) continue;
    ++valid;
    only = n;
    if (decimals >= 0 && decimals != g.decimals) {
      consistent_ = false;
      return false;
    }
    decimals = g.decimals;
  }
  if (valid != 1) return true;  // ambiguous but consistent, or no number at all
  if (vote_ != Notation::None && vote_ != only) {
    consistent_ = false;
    return false;
  }
  vote_ = only;
  return true;
}
