// The page scan of one print-out in several encodings, in one run: the same
// report of customer names and figures, with its names in plain ASCII, in
// UTF-8 with Western accents (about 3% of the bytes in multi-byte
// sequences), in UTF-8 with Cyrillic names (about 15%), and in code page
// 437 (the 8-bit path, the accented names as single bytes). Every page is
// scanned once and every line indexed, as paging from the first page to the
// last makes it happen; bytes_per_second is the file's bytes, and the
// counter chars_per_s its characters.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_report_common.hpp"
#include "support/charset.hpp"

namespace {

using bench_report::Session;

enum Kind { kAscii, kLatin, kCyrillic, kCp437 };

// Names of the same length in characters in every kind.
const std::vector<std::string>& names(Kind kind) {
  static const std::vector<std::string> ascii = {"Jose Nunez",    "Muller GmbH", "Orsted A/S",
                                                 "Stepan Dvorak", "Asa Strom",   "Zoe Bronte"};
  static const std::vector<std::string> latin = {
      "Jos\u00e9 \u00d1\u00fa\u00f1ez",         "M\u00fcller GmbH",    "\u00d8rsted A/S",
      "\u0160t\u011bp\u00e1n Dvo\u0159\u00e1k", "\u00c5sa Str\u00f6m", "Zo\u00eb Bront\u00eb"};
  static const std::vector<std::string> cyrillic = {
      "\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440",
      "\u041e\u041e\u041e \u0421\u0435\u0432\u0435\u0440",
      "\u0410\u043d\u043d\u0430 \u041a\u0443\u043b\u044c",
      "\u041f\u0451\u0442\u0440 \u0421\u043c\u0438\u0440\u043d\u043e\u0432",
      "\u041e\u043b\u0435\u0433 \u0420\u0443\u0441",
      "\u0417\u043e\u044f \u041b\u0435\u0432\u0430"};
  // Code page 437 has no Ø, Š, ě or ř: the Western names with the letters
  // it has.
  static const std::vector<std::string> cp437 = {
      "Jos\x82 \xa5\xa3\xa4"
      "ez",
      "M\x81ller GmbH",
      "Orsted A/S",
      "St\x82p\xa0n Dvor\xa0k",
      "\x8f"
      "sa Str\x94m",
      "Zo\x89 Bront\x89"};
  switch (kind) {
    case kAscii:
      return ascii;
    case kLatin:
      return latin;
    case kCyrillic:
      return cyrillic;
    case kCp437:
      break;
  }
  return cp437;
}

// Characters of a text of the kind (code page 437: one a byte).
size_t length_of(const std::string& text, Kind kind) {
  if (kind == kCp437) return text.size();
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// About `bytes` bytes of pages of 65 lines, 132 characters wide: a heading,
// two empty lines, rows of an account number, a date, a name padded to 16
// characters and figures; form feeds between pages, CR LF line ends.
// Answers the characters written.
long write_names_report(const std::string& path, long bytes, Kind kind) {
  std::ofstream out(path, std::ios::binary);
  const std::vector<std::string>& list = names(kind);
  long written = 0;
  long characters = 0;
  long row = 0;
  for (int page = 1; written < bytes; ++page) {
    if (page > 1) {
      out << '\f';
      ++written;
      ++characters;
    }
    for (int l = 0; l < 65; ++l) {
      std::string text;
      if (l == 0) {
        text = "  NORTHERN DISTRIBUTING CORP.   PAGE " + std::to_string(page);
      } else if (l >= 3) {
        ++row;
        const std::string& name = list[static_cast<size_t>(row) % list.size()];
        text = "    " + std::to_string(40000 + row) + "  11/0" + std::to_string(row % 9 + 1) +
               "/26  " + name + std::string(16 - length_of(name, kind), ' ');
        for (long k = 1; length_of(text, kind) < 132; ++k) {
          text += "    " + std::to_string((row * 7 + k * 13) % 100000) + ".25";
        }
        while (length_of(text, kind) > 132) text.pop_back();
      }
      characters += static_cast<long>(length_of(text, kind)) + 2;
      text += "\r\n";
      out << text;
      written += static_cast<long>(text.size());
    }
  }
  return characters;
}

// arg 0: the Kind. 10 MB of report each.
void BM_PageScanByEncoding(benchmark::State& state) {
  Session session;
  const Kind kind = static_cast<Kind>(state.range(0));
  const std::string path = session.dir() + "/report.prn";
  const long characters = write_names_report(path, 10L * 1000 * 1000, kind);
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    if (Session::open(path) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    long page = 1;
    int rc = 0;
    bool more = true;
    while (more && rc == 0)
      rc = run_protected([&] { more = load_page(app().report_file, static_cast<int>(page++)); });
    if (rc != 0) {
      state.SkipWithError("load_page failed");
      return;
    }
    benchmark::DoNotOptimize(app().report_file.page.lines);
  }
  const ReportDescriptor& rd = app().report_file.descriptor;
  const bool utf8 = rd.encoding == TextEncoding::Utf8;
  if (utf8 != (kind != kCp437)) state.SkipWithError("the encoding was not found");
  state.SetLabel(kind == kAscii      ? "ASCII"
                 : kind == kLatin    ? "UTF-8, Western names"
                 : kind == kCyrillic ? "UTF-8, Cyrillic names"
                                     : "code page 437");
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["chars_per_s"] = benchmark::Counter(static_cast<double>(characters),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pages"] = static_cast<double>(rd.pages_known);
}
BENCHMARK(BM_PageScanByEncoding)
    ->Arg(kAscii)
    ->Arg(kLatin)
    ->Arg(kCyrillic)
    ->Arg(kCp437)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
