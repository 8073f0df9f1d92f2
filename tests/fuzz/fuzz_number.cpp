// Fuzz target: the number recogniser on any cell text, in each notation.
//
// A finding is a sanitizer report, or a result that breaks the recogniser's
// promises: a length outside the output buffer, a number text with no digit
// or with characters a plain number does not have, a plain number text that
// the recogniser itself (in US notation, as every writer uses it) does not
// take for a number, or one whose plain form changes again (the first round
// may still drop a leading zero: "$05" gives "05", "05" gives "5").

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ops/number_conversion.hpp"

namespace {

[[noreturn]] void finding(const char* what, std::string_view text, Notation notation) {
  std::fprintf(stderr, "fuzz_number: %s: notation %d, \"%.*s\"\n", what, static_cast<int>(notation),
               static_cast<int>(text.size()), text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Cell texts are at most 2000 characters.
  const std::string_view text(reinterpret_cast<const char*>(data), size < 2000 ? size : 2000);
  for (const Notation notation : {Notation::US, Notation::European, Notation::Metric}) {
    char out[4021];
    const Recognised r = number_recognise(text, out, sizeof out, notation);
    if (r.length < 0 || r.length > static_cast<int>(sizeof out)) {
      finding("length outside the buffer", text, notation);
    }
    if (r.length == 0) continue;
    const std::string_view plain(out, static_cast<size_t>(r.length));
    if (plain.find_first_of("0123456789") == std::string_view::npos) {
      finding("a number without a digit", text, notation);
    }
    if (plain.find_first_not_of("-+.0123456789eE") != std::string_view::npos) {
      finding("a number text with other characters", text, notation);
    }
    char again[4021];
    const Recognised r2 = number_recognise(plain, again, sizeof again, Notation::US);
    if (r2.length == 0) finding("the plain form is no number", text, notation);
    const std::string_view second(again, static_cast<size_t>(r2.length));
    char third[4021];
    const Recognised r3 = number_recognise(second, third, sizeof third, Notation::US);
    if (std::string_view(third, static_cast<size_t>(r3.length)) != second) {
      finding("the plain form changes again", text, notation);
    }
  }
  return 0;
}
