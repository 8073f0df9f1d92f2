// The page scan of one print-out in several encodings, in one run: the same
// report of customer names and figures, with its names in plain ASCII, in
// UTF-8 with Western accents (about 3% of the bytes in multi-byte
// sequences), in UTF-8 with Cyrillic names (about 15%), and in code page
// 437 (the 8-bit path, the accented names as single bytes). Every page is
// scanned once and every line indexed, as paging from the first page to the
// last makes it happen (the report of bench_report_paging, 132 columns, with
// names in its rows); bytes_per_second is the file's bytes, and the counter
// chars_per_s its characters.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_report_common.hpp"
#include "support/charset.hpp"

namespace {

using bench_report::Session;

enum Kind { kAscii, kLatin, kCyrillic, kCp437 };

// Names of the same length in characters in every kind; code page 437 has
// the Western names with the letters it has (no Ø, Š, ě or ř).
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
  static const std::vector<std::string> cp437 = {
      "Jos\u00e9 \u00d1\u00fa\u00f1ez", "M\u00fcller GmbH",    "Orsted A/S",
      "St\u00e9p\u00e1n Dvor\u00e1k",   "\u00c5sa Str\u00f6m", "Zo\u00eb Bront\u00eb"};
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

// The file, written in UTF-8, in code page 437.
void to_code_page_437(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string bytes;
  for (size_t k = 0; k < utf8.size();) {
    char32_t ch = 0;
    const int n = utf8_decode_one(utf8.data() + k, static_cast<int>(utf8.size() - k), &ch);
    bytes += static_cast<char>(codepage_byte(CodePage::Cp437, ch));
    k += static_cast<size_t>(n);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// arg 0: the Kind. 10 MB of report each.
void BM_PageScanByEncoding(benchmark::State& state) {
  Session session;
  const Kind kind = static_cast<Kind>(state.range(0));
  const std::string path = session.dir() + "/report.prn";
  bench_report::write_report(path, 10L * 1000 * 1000, 132, names(kind));
  std::ifstream in(path, std::ios::binary);
  const long characters = static_cast<long>(bench_report::utf8_length(
      std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())));
  if (kind == kCp437) to_code_page_437(path);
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
