// The cost of bringing the terminal up to date: a whole screen that changed
// (every cell, attributes alternating by row) and a single changed cell,
// through the diffing flush into the capture sink.

#include <benchmark/benchmark.h>

#include <string>

#include "core/settings.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"

namespace {

void start() {
  output_method = 0;
  display_mode = 1;
  no_mouse = 1;
  term_capture(true);
  screen_init();
  screen_flush();
  term_take_output();
}

void BM_FlushWholeScreen(benchmark::State& state) {
  start();
  std::string row(80, 'x');
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) row[c] = static_cast<char>(0x20 + (r + c + frame) % 0xD0);
      screen_write(row, 0, r, (r + frame) % 2 ? 0x07 : 0x70);
    }
    screen_flush();
    benchmark::DoNotOptimize(term_take_output());
  }
  screen_restore();
  term_capture(false);
}
BENCHMARK(BM_FlushWholeScreen);

void BM_FlushOneCell(benchmark::State& state) {
  start();
  int n = 0;
  for (auto _ : state) {
    screen_write(std::string(1, static_cast<char>('a' + n++ % 26)), 40, 12, 0x07);
    screen_flush();
    benchmark::DoNotOptimize(term_take_output());
  }
  screen_restore();
  term_capture(false);
}
BENCHMARK(BM_FlushOneCell);

}  // namespace

BENCHMARK_MAIN();
