#pragma once
// The formatter: one engine with Trawlex's own conversion set, behind every
// text the program shows or writes (message line, status, journal lines,
// lines of the text output formats, terminal control sequences).
//
// Arguments are taken in the order the format consumes them. Each C++
// argument becomes one FmtArg:
//   integers        -> a word (%i %s %c, widths and precisions from `n`) or a
//                      long (%l); 16-bit conversions use the low 16 bits
//   double          -> a real (%d %f %g %, %$ %! %z %t)
//   const char*     -> a NUL-terminated string (%p)
//   std::string_view-> a counted text (%b): pointer and length in one argument
// The engine allocates nothing and uses integer arithmetic only for reals.
// The output is never NUL-terminated: callers use (buffer, count).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

struct FmtArg {
  enum class Kind : uint8_t { Integer, Real, String, Text };
  Kind kind;
  int64_t integer = 0;
  double real = 0;
  std::string_view text;  // String and Text

  template <class T>
  requires std::is_integral_v<T> FmtArg(T v)
      : kind(Kind::Integer), integer(static_cast<int64_t>(v)) {}
  FmtArg(double v) : kind(Kind::Real), real(v) {}
  FmtArg(const char* s) : kind(Kind::String), text(s ? std::string_view(s) : std::string_view()) {}
  FmtArg(char* s) : FmtArg(static_cast<const char*>(s)) {}
  FmtArg(const std::string& s) : kind(Kind::String), text(s) {}
  FmtArg(std::string_view t) : kind(Kind::Text), text(t) {}
};

// Receives each finished part of the output: (context, text, length).
// The engine ignores the result.
using FmtSink = int (*)(void* context, const char* text, int length);

// Walks `format`, consuming `args`; calls `sink` once per literal run, once
// per fill character of a justified field and once per converted text.
// A missing argument is taken as 0 / empty; so is an argument of another kind,
// except that an integer given to a real conversion is taken as its value.
void fmt_engine(FmtSink sink, void* context, std::string_view format, std::span<const FmtArg> args);

// Formats into buf, storing at most `size` characters; returns the number
// stored. Nothing is written past buf[count - 1]; no NUL is added.
int fmt_vprint(char* buf, int size, std::string_view format, std::span<const FmtArg> args);

template <class... Args>
int fmt_print(char* buf, int size, std::string_view format, const Args&... args) {
  const FmtArg list[sizeof...(Args) + 1] = {FmtArg(args)..., FmtArg(0)};
  return fmt_vprint(buf, size, format, std::span<const FmtArg>(list, sizeof...(Args)));
}

// Formats straight to standard error, one write per sink call; write failures
// are ignored. For use outside the full-screen state only.
void fmt_vprint_stderr(std::string_view format, std::span<const FmtArg> args);

template <class... Args>
void fmt_print_stderr(std::string_view format, const Args&... args) {
  const FmtArg list[sizeof...(Args) + 1] = {FmtArg(args)..., FmtArg(0)};
  fmt_vprint_stderr(format, std::span<const FmtArg>(list, sizeof...(Args)));
}
