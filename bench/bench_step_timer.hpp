#pragma once
// Wall-clock time of the timed parts of a benchmark's iterations, which is
// what the rates use (a child process's work, such as a real program run
// for comparison, does not show in this one's CPU time). Register the
// benchmark with ->UseManualTime().

#include <benchmark/benchmark.h>

#include <chrono>

class StepTimer {
 public:
  void start() { begin_ = std::chrono::steady_clock::now(); }
  void stop(benchmark::State& state) {
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
    state.SetIterationTime(s);
    total_ += s;
  }
  // Seconds timed over all iterations.
  double total() const { return total_; }

 private:
  std::chrono::steady_clock::time_point begin_;
  double total_ = 0;
};
