// The integer-only real conversions against the standard library's.
//
// Writers format millions of cells through fmt_print and the readers parse as
// many numbers through real_from_text; these pairs show what the integer
// arithmetic costs next to std::to_chars / std::from_chars on the same values
// in the same run.

#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "support/format.hpp"
#include "support/scan.hpp"

namespace {

// A mix of cell-like values: money amounts, small fractions, large and tiny.
const std::vector<double>& sample_values() {
  // Built on the first call and kept for the whole run, so paired benchmarks read the same values
  // in the same order.
  static const std::vector<double> values = [] {
    // The constant seed makes the sequence repeat from run to run of the same build.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> money(-100000.0, 100000.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> v;
    for (int i = 0; i < 4096; ++i) {
      // The four kinds alternate, 1024 of each, so neighbouring conversions differ widely in
      // magnitude.
      switch (i % 4) {
        case 0:
          v.push_back(money(rng));
          break;
        case 1:
          v.push_back(unit(rng));
          break;
        case 2:
          // Magnitudes reach 1e14, since 100000 times 1e9 is the limit.
          v.push_back(money(rng) * 1e9);
          break;
        default:
          // Below 1e-7, so two fixed decimals leave just 0.00.
          v.push_back(unit(rng) * 1e-7);
          break;
      }
    }
    return v;
  }();
  return values;
}

const std::vector<std::string>& sample_texts() {
  // Every fourth text is therefore "0.00", and the longest has 19 characters (a sign, 15 digits,
  // the point, two decimals), well within the 64 of buf.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (double v : sample_values()) {
      char buf[64];
      const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
      // std::to_chars writes no terminating zero, so the end pointer gives the length.
      t.emplace_back(buf, r.ptr);
    }
    return t;
  }();
  return texts;
}

void BM_FmtPrintFixed(benchmark::State& state) {
  // Fetched before the timed loop so that building the table is not measured.
  const auto& values = sample_values();
  char buf[96];
  size_t i = 0;
  for (auto _ : state) {
    // The index wraps at the table's size: iteration 4096 takes value 0 again.
    const int n = fmt_print(buf, sizeof buf, "%+ n.nf", 12, 2, values[i++ % values.size()]);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf);
  }
  // One conversion per iteration, so the item rate is conversions per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FmtPrintFixed);

void BM_ToCharsFixed(benchmark::State& state) {
  const auto& values = sample_values();
  // Room for any finite double in this form: a sign, 309 digits, the point and two decimals make
  // 313.
  char buf[400];
  size_t i = 0;
  for (auto _ : state) {
    const auto r = std::to_chars(buf, buf + sizeof buf, values[i++ % values.size()],
                                 std::chars_format::fixed, 2);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToCharsFixed);

void BM_FmtPrintGeneral(benchmark::State& state) {
  const auto& values = sample_values();
  char buf[96];
  size_t i = 0;
  for (auto _ : state) {
    const int n = fmt_print(buf, sizeof buf, "%+ ng", 9, values[i++ % values.size()]);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FmtPrintGeneral);

void BM_ToCharsGeneral(benchmark::State& state) {
  const auto& values = sample_values();
  char buf[96];
  size_t i = 0;
  for (auto _ : state) {
    // At most eight significant digits; magnitudes from 1e8 up, and those under 1e-4, come out
    // with an exponent.
    const auto r = std::to_chars(buf, buf + sizeof buf, values[i++ % values.size()],
                                 std::chars_format::general, 8);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToCharsGeneral);

void BM_RealFromText(benchmark::State& state) {
  const auto& texts = sample_texts();
  size_t i = 0;
  for (auto _ : state) {
    double v = 0;
    const int n = real_from_text(texts[i++ % texts.size()], v, 0);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealFromText);

void BM_FromChars(benchmark::State& state) {
  const auto& texts = sample_texts();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& t = texts[i++ % texts.size()];
    double v = 0;
    // The sample texts start with a digit or a minus sign, which std::from_chars accepts; it would
    // reject a leading blank or plus.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FromChars);

}  // namespace

BENCHMARK_MAIN();
