// Fuzz target: the key decoder on any bytes a terminal (or a pipe) may send.
//
// Byte 0 chooses the decoder's options and how the rest arrives:
//   bit 0      timed mode (a terminal with the lone-ESC wait) or untimed
//   bits 2-5   the rest is fed in reads of 1 + this many bytes
//   bit 1      the reads come 40 ms apart (past the ESC wait) or 1 ms
//   bit 6      Shift forms give their codes
// Tokens are taken after every read, and all of them after the end of the
// input. A finding is a sanitizer report, more tokens than bytes, a key code
// outside the codes keys have, or a decoder that never empties.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "screen/key_decoder.hpp"
#include "screen/keyboard.hpp"

namespace {

[[noreturn]] void finding(const char* what, long value) {
  std::fprintf(stderr, "fuzz_key_decoder: %s (%ld)\n", what, value);
  std::abort();
}

long drain(KeyDecoder& decoder, int64_t now) {
  long count = 0;
  InputToken t;
  while (decoder.next(&t, now)) {
    ++count;
    if (t.kind == InputToken::Kind::Key && (t.key < 0 || t.key >= kKeyText + 0x100)) {
      finding("key code out of range", t.key);
    }
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  KeyDecoder::Options options;
  options.timed = (mode & 1) != 0;
  options.shift_keys = (mode & 0x40) != 0;
  KeyDecoder decoder(options);
  const size_t chunk = 1 + ((mode >> 2) & 15);
  const int64_t step = (mode & 2) ? 40 : 1;
  int64_t now = 1000;
  long tokens = 0;
  for (size_t at = 1; at < size; at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    decoder.feed(reinterpret_cast<const char*>(data + at), static_cast<int>(n), now);
    tokens += drain(decoder, now);
    now += step;
  }
  decoder.finish();
  tokens += drain(decoder, now + 1000);
  if (decoder.incomplete()) finding("bytes left after the end of the input", 0);
  if (tokens > static_cast<long>(size)) finding("more tokens than bytes", tokens);
  return 0;
}
