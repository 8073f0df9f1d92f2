// The formatter engine and its two front ends.
//
// A conversion specification is
//   "%" [("-" | "+") fill] [width] ["." precision] [modifier] conversion
// with width and precision as digits or "n" (the next argument), and the
// modifier one of u (unsigned), h (hexadecimal), o (octal), a (raw bytes).
// Converted texts are built in one 80-character work area (counted texts and
// strings are handed on as they stand) and justified with one sink call per
// fill character.

#include "support/format.hpp"

#include <unistd.h>

#include "support/real_render.hpp"

namespace {

constexpr int kWorkSize = 80;
constexpr int kFieldMax = 32767;  // widths and precisions written as digits are capped here

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Argument access in the order the format consumes them; a missing argument
// is 0 / empty, an argument of another kind is the conversion's zero, except
// that an integer given to a real conversion is taken as its value.
class ArgCursor {
 public:
  explicit ArgCursor(std::span<const FmtArg> args) : args_(args) {}

  int64_t integer() {
    const FmtArg* a = next();
    return a != nullptr && a->kind == FmtArg::Kind::Integer ? a->integer : 0;
  }
  double real() {
    const FmtArg* a = next();
    if (a == nullptr) return 0;
    if (a->kind == FmtArg::Kind::Real) return a->real;
    if (a->kind == FmtArg::Kind::Integer) return static_cast<double>(a->integer);
    return 0;
  }
  std::string_view text() {
    const FmtArg* a = next();
    return a != nullptr && (a->kind == FmtArg::Kind::String || a->kind == FmtArg::Kind::Text)
               ? a->text
               : std::string_view();
  }

 private:
  const FmtArg* next() { return next_ < args_.size() ? &args_[next_++] : nullptr; }

  std::span<const FmtArg> args_;
  size_t next_ = 0;
};

// Digits of v in base 10, 16 or 8, most significant first, with a minus sign
// for negative signed values. Answers the length.
int integer_text(char* out, int64_t v, bool is_signed, int base) {
  char rev[24];
  int n = 0;
  const bool negative = is_signed && v < 0;
  uint64_t u = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    const int d = static_cast<int>(u % static_cast<unsigned>(base));
    rev[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    u /= static_cast<unsigned>(base);
  } while (u != 0);
  int len = 0;
  if (negative) out[len++] = '-';
  while (n > 0) out[len++] = rev[--n];
  return len;
}

// Raw bytes of a word, high byte first.
int word_bytes(char* out, uint16_t w) {
  out[0] = static_cast<char>(w >> 8);
  out[1] = static_cast<char>(w & 0xFF);
  return 2;
}

int base_of(char modifier) { return modifier == 'h' ? 16 : (modifier == 'o' ? 8 : 10); }

bool is_one_of(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

struct BufferSink {
  char* buf;
  int size;
  int count;
};

int buffer_sink(void* context, const char* text, int length) {
  auto* s = static_cast<BufferSink*>(context);
  for (int i = 0; i < length && s->count < s->size; ++i) s->buf[s->count++] = text[i];
  return length;
}

int stderr_sink(void*, const char* text, int length) {
  const ssize_t written = ::write(2, text, static_cast<size_t>(length));
  return written < 0 ? -1 : static_cast<int>(written);
}

}  // namespace

void fmt_engine(FmtSink sink, void* context, std::string_view format,
                std::span<const FmtArg> args) {
  ArgCursor arg(args);
  char work[kWorkSize];
  const size_t end = format.size();
  size_t i = 0;
  while (i < end) {
    const size_t run = i;
    while (i < end && format[i] != '%') ++i;
    if (i > run) sink(context, format.data() + run, static_cast<int>(i - run));
    if (i == end) break;
    ++i;  // the '%'

    bool left = false;
    char fill = ' ';
    if (i < end && (format[i] == '-' || format[i] == '+')) {
      left = format[i] == '-';
      if (++i == end) break;
      fill = format[i++];
    }
    int width = 0;
    if (i < end && format[i] == 'n') {
      width = static_cast<int16_t>(arg.integer());
      ++i;
    } else {
      for (; i < end && is_digit(format[i]); ++i) {
        width = width * 10 + (format[i] - '0');
        if (width > kFieldMax) width = kFieldMax;
      }
    }
    int precision = 0;
    if (i < end && format[i] == '.') {
      ++i;
      if (i < end && format[i] == 'n') {
        precision = static_cast<int16_t>(arg.integer());
        ++i;
      } else {
        for (; i < end && is_digit(format[i]); ++i) {
          precision = precision * 10 + (format[i] - '0');
          if (precision > kFieldMax) precision = kFieldMax;
        }
      }
    }
    char modifier = 0;
    if (i < end && is_one_of(format[i], "uhoa")) modifier = format[i++];
    char conversion;
    if (modifier != 0) {
      // A modifier before anything but c s i l x p b is itself a 16-bit
      // conversion; the character after it stays format text.
      conversion = i < end && is_one_of(format[i], "csilxpb") ? format[i++] : 'i';
    } else {
      if (i == end) break;
      conversion = format[i++];
    }

    const char* text = work;
    int length = 0;
    switch (conversion) {
      case 'x':
        break;
      case 'p':
      case 'b': {
        const std::string_view t = arg.text();
        text = t.data();
        length = static_cast<int>(t.size());
        if (precision > 0 && length > precision) length = precision;
        break;
      }
      case 'c':
      case 's':
      case 'i':
      case 'l': {
        const bool is_long = conversion == 'l';
        const int64_t v = arg.integer();
        if (modifier == 'a') {
          if (conversion == 'c') {
            work[0] = static_cast<char>(v & 0xFF);
            length = 1;
          } else if (is_long) {
            const auto u = static_cast<uint32_t>(v);
            length = word_bytes(work, static_cast<uint16_t>(u & 0xFFFF));
            length += word_bytes(work + 2, static_cast<uint16_t>(u >> 16));
          } else {
            length = word_bytes(work, static_cast<uint16_t>(v));
          }
        } else if (modifier == 0) {
          length = integer_text(
              work, is_long ? int64_t{static_cast<int32_t>(v)} : int64_t{static_cast<int16_t>(v)},
              true, 10);
        } else {
          length = integer_text(
              work, is_long ? int64_t{static_cast<uint32_t>(v)} : int64_t{static_cast<uint16_t>(v)},
              false, base_of(modifier));
        }
        break;
      }
      case 'f':
        length = real_render_fixed(work, arg.real(), 79 - precision, precision, 0);
        break;
      case 'd':
        length = real_render_scientific(work, arg.real(), precision);
        break;
      case 'g':
        length = real_render_general(work, arg.real(), width);
        break;
      case ',':
        length = real_render_comma(work, arg.real(), precision, false);
        break;
      case '$':
        length = real_render_comma(work, arg.real(), precision, true);
        break;
      case '!':
        length = real_render_bar(work, arg.real());
        break;
      case 'z':
        length = real_render_date(work, arg.real(), precision);
        break;
      case 't':
        length = real_render_time(work, arg.real(), precision);
        break;
      default:  // a character without a conversion meaning stands for itself
        work[0] = conversion;
        length = 1;
        break;
    }

    const int pad = width > length ? width - length : 0;
    if (!left) {
      for (int k = 0; k < pad; ++k) sink(context, &fill, 1);
    }
    if (length > 0) sink(context, text, length);
    if (left) {
      for (int k = 0; k < pad; ++k) sink(context, &fill, 1);
    }
  }
}

int fmt_vprint(char* buf, int size, std::string_view format, std::span<const FmtArg> args) {
  BufferSink state{buf, size, 0};
  fmt_engine(buffer_sink, &state, format, args);
  return state.count;
}

void fmt_vprint_stderr(std::string_view format, std::span<const FmtArg> args) {
  fmt_engine(stderr_sink, nullptr, format, args);
}
