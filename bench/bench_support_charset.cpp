// What one code per character costs, and what the wider alternatives would.
//
// BM_Decode: UTF-8 into codes (and an 8-bit file through its ByteMap), in
// MB/s of input, for one print-out written three ways: ASCII, UTF-8 with
// accented names (Latin letters, about 3% of the bytes multi-byte), and
// UTF-8 with Cyrillic names (about 15%). The page scanner reads every byte
// of a page once; bench_report_paging gives its speed on ASCII.
//
// BM_Sniff: telling UTF-8 from 8-bit text, the open's one pass.
//
// BM_ScanPrototype: the scanner's per-line work on the same print-outs (find
// the line end, make codes, count non-blank positions into the histogram),
// with the decode (what a UTF-8 report costs over ASCII) or over the bytes
// (what ASCII costs today).
//
// BM_CutAtMarkers: cutting a line into cells at eight column markers, the
// work of every paste and of every drawn line's view, with codes (one byte
// a position: the cut is an offset) against keeping UTF-8 text and walking
// it to find where each position starts, as wider text in the store would
// make every reader of a position do. The counters give the bytes per
// character each form keeps in the store: codes 1, UTF-8 as measured,
// UTF-32 4.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "support/charset.hpp"

namespace {

enum class Script { Ascii, Latin, Cyrillic };

// Names of equal character counts in each script.
const char* const kNames[][3] = {
    {"MUELLER GMBH        ", "Müller GmbH         ", "Мюллер ГмбХ         "},
    {"JOSE GARCIA S.A.    ", "José García S.A.    ", "Хосе Гарсиа         "},
    {"ORSTED ENERGI       ", "Ørsted Energi       ", "Эрстед Энерги       "},
    {"STEPAN DVORAK       ", "Štěpán Dvořák       ", "Степан Дворжак      "},
    {"ACME HARDWARE SUPPLY", "ACME HARDWARE SUPPLY", "АКМЕ Инструменты    "},
    {"CAFE DE LA GARE     ", "Café de la Gare     ", "Кафе на вокзале     "},
};

// A print-out of about `bytes` bytes: lines of 132 characters (invoice
// number, date, name, figures), CR LF.
std::string report(Script script, size_t bytes) {
  std::string out;
  for (long row = 0; out.size() < bytes; ++row) {
    std::string line = "    " + std::to_string(40000 + row) + "  11/0" +
                       std::to_string(row % 9 + 1) + "/26  " +
                       kNames[row % 6][static_cast<int>(script)];
    int chars = 4 + 5 + 2 + 8 + 2 + 20;
    for (long k = 1; chars < 132; ++k) {
      std::string figure = "    " + std::to_string((row * 7 + k * 13) % 100000) + ".25";
      if (chars + static_cast<int>(figure.size()) > 132) figure.resize(132 - chars);
      line += figure;
      chars += static_cast<int>(figure.size());
    }
    out += line + "\r\n";
  }
  return out;
}

const std::string& sample(Script script) {
  static const std::string texts[3] = {report(Script::Ascii, 8 << 20),
                                       report(Script::Latin, 8 << 20),
                                       report(Script::Cyrillic, 8 << 20)};
  return texts[static_cast<int>(script)];
}

// The Latin print-out as 8-bit bytes (code page 437 where it has the
// letters): what an 8-bit file's line reader translates.
const std::string& sample_cp437() {
  static const std::string text = [] {
    std::string s = sample(Script::Latin);
    CharTable table;
    std::string codes(s.size(), '\0');
    const Utf8Decoded d = table.decode_utf8(s.data(), static_cast<int>(s.size()), codes.data(),
                                            static_cast<int>(codes.size()), true, CodePage::Cp437);
    codes.resize(static_cast<size_t>(d.codes));
    return codes;
  }();
  return text;
}

void BM_Decode(benchmark::State& state) {
  const auto script = static_cast<Script>(state.range(0));
  const std::string& in = sample(script);
  std::string out(in.size(), '\0');
  CharTable table;
  for (auto _ : state) {
    const Utf8Decoded d = table.decode_utf8(in.data(), static_cast<int>(in.size()), out.data(),
                                            static_cast<int>(out.size()), true, CodePage::Cp437);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel(script == Script::Ascii   ? "ASCII"
                 : script == Script::Latin ? "UTF-8 Latin"
                                           : "UTF-8 Cyrillic");
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Arg(2);

void BM_ByteMapCp437(benchmark::State& state) {
  const std::string& in = sample_cp437();
  std::string out(in.size(), '\0');
  CharTable table;
  ByteMap map(CodePage::Cp437);
  for (auto _ : state) {
    map.translate(table, in.data(), static_cast<int>(in.size()), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel("code page 437 bytes");
}
BENCHMARK(BM_ByteMapCp437);

// Telling UTF-8 from 8-bit text when a file opens: the whole print-out.
void BM_Sniff(benchmark::State& state) {
  const auto script = static_cast<Script>(state.range(0));
  const std::string& in = sample(script);
  for (auto _ : state) {
    Utf8Sniffer sniffer;
    sniffer.feed(in.data(), static_cast<int>(in.size()));
    benchmark::DoNotOptimize(sniffer.finish());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel(script == Script::Ascii   ? "ASCII"
                 : script == Script::Latin ? "UTF-8 Latin"
                                           : "UTF-8 Cyrillic");
}
BENCHMARK(BM_Sniff)->Arg(0)->Arg(1)->Arg(2);

// arg 0: script; arg 1: 1 = decode into codes, 0 = use the bytes as they
// are (today's scanner on ASCII).
void BM_ScanPrototype(benchmark::State& state) {
  const auto script = static_cast<Script>(state.range(0));
  const bool decode = state.range(1) != 0;
  const std::string& in = sample(script);
  CharTable table;
  std::vector<uint16_t> histogram(2000);
  char line[2000];
  for (auto _ : state) {
    std::fill(histogram.begin(), histogram.end(), 0);
    const char* p = in.data();
    const char* end = p + in.size();
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* stop = nl ? nl + 1 : end;
      int length = static_cast<int>(stop - p);
      const char* text = p;
      if (decode) {
        length =
            table.decode_utf8(p, length, line, static_cast<int>(sizeof line), true, CodePage::Cp437)
                .codes;
        text = line;
      }
      for (int j = 0; j < length && j < 2000; ++j) {
        if (text[j] != ' ') ++histogram[static_cast<size_t>(j)];
      }
      p = stop;
    }
    benchmark::DoNotOptimize(histogram.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel(std::string(script == Script::Ascii   ? "ASCII"
                             : script == Script::Latin ? "UTF-8 Latin"
                                                       : "UTF-8 Cyrillic") +
                 (decode ? ", decoded" : ", bytes"));
}
BENCHMARK(BM_ScanPrototype)->Args({0, 0})->Args({0, 1})->Args({1, 1})->Args({2, 1});

// The lines of a print-out: as codes, and as UTF-8.
struct Lines {
  std::vector<std::string> codes;
  std::vector<std::string> utf8;
};

const Lines& lines_of(Script script) {
  static Lines all[3];
  Lines& l = all[static_cast<int>(script)];
  if (!l.codes.empty()) return l;
  const std::string& in = sample(script);
  CharTable table;
  size_t at = 0;
  while (at < in.size() && l.codes.size() < 20000) {
    const size_t nl = in.find("\r\n", at);
    const std::string text = in.substr(at, nl - at);
    std::string codes(text.size(), '\0');
    const Utf8Decoded d =
        table.decode_utf8(text.data(), static_cast<int>(text.size()), codes.data(),
                          static_cast<int>(codes.size()), true, CodePage::Cp437);
    codes.resize(static_cast<size_t>(d.codes));
    l.codes.push_back(codes);
    l.utf8.push_back(text);
    at = nl + 2;
  }
  return l;
}

constexpr int kMarkers[] = {0, 4, 11, 21, 45, 60, 80, 100, 120};

// arg 0: script; arg 1: 1 = codes, 0 = UTF-8 walked for each position.
void BM_CutAtMarkers(benchmark::State& state) {
  const auto script = static_cast<Script>(state.range(0));
  const bool codes = state.range(1) != 0;
  const Lines& l = lines_of(script);
  size_t chars = 0;
  size_t utf8_bytes = 0;
  for (size_t k = 0; k < l.codes.size(); ++k) {
    chars += l.codes[k].size();
    utf8_bytes += l.utf8[k].size();
  }
  for (auto _ : state) {
    size_t total = 0;
    for (size_t k = 0; k < l.codes.size(); ++k) {
      const std::string& text = codes ? l.codes[k] : l.utf8[k];
      // Byte offset of each marker: the marker itself for codes; for UTF-8
      // one walk along the line, a character at a time.
      size_t offset[std::size(kMarkers)];
      size_t byte = 0;
      size_t pos = 0;
      for (size_t m = 0; m < std::size(kMarkers); ++m) {
        const auto target = static_cast<size_t>(kMarkers[m]);
        if (codes) {
          byte = std::min(target, text.size());
        } else {
          while (pos < target && byte < text.size()) {
            const auto lead = static_cast<unsigned char>(text[byte]);
            byte += lead < 0xC0 ? 1 : static_cast<size_t>(std::countl_one(lead));
            ++pos;
          }
        }
        offset[m] = byte;
      }
      for (size_t m = 0; m + 1 < std::size(kMarkers); ++m) {
        total += std::string_view(text).substr(offset[m], offset[m + 1] - offset[m]).size();
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(l.codes.size()));
  state.counters["store_bytes_per_char"] =
      codes ? 1.0 : static_cast<double>(utf8_bytes) / static_cast<double>(chars);
  state.counters["utf32_bytes_per_char"] = 4.0;
  state.SetLabel(std::string(script == Script::Ascii   ? "ASCII"
                             : script == Script::Latin ? "UTF-8 Latin"
                                                       : "UTF-8 Cyrillic") +
                 (codes ? ", codes" : ", UTF-8 walked"));
}
BENCHMARK(BM_CutAtMarkers)->Args({1, 1})->Args({1, 0})->Args({2, 1})->Args({2, 0});

}  // namespace

BENCHMARK_MAIN();
