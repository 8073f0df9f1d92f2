// The storage layer at the sizes a large report needs: a store of hundreds
// of thousands of pages and a line index of millions of keys.
//
//   BM_WideAppend/N/R/H   N LineIndex keys (page, line; 66 lines a page)
//                         appended to a wide index, with kIxFillRuns (R 1) or
//                         the half splits (R 0), by ix_insert (H 0) or by
//                         ix_insert_here after the key before (H 1): time a
//                         key, pages, leaf fill.
//   BM_VmAllocNewPages/P  2012-byte records, each opening a page, while the
//                         store grows to P pages: time an allocation.
//   BM_VmAllocIntoHoles/P a store of P full pages with one record in 64
//                         freed: each new record goes to the lowest hole.
//   BM_VmAllocSmall/P     11-byte records (grid cells) into a store of P
//                         pages whose lower pages are full.
//
// Each run reports the resident set (rss_MB, now) and its peak (hwm_MB,
// highest so far in the process), so a run of the larger sizes shows that
// memory does not grow with the store. The 13 million keys of a 1 GB report:
//
//   build/bench/bench_storage_growth --benchmark_filter='WideAppend/13000000'

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/error_trap.hpp"
#include "storage/buffered_file.hpp"
#include "storage/keyed_index.hpp"
#include "storage/vmem.hpp"

namespace {

std::string scratch_dir;

// A kB figure of /proc/self/status ("VmRSS", "VmHWM"), in MB.
double status_mb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string want = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, want.size(), want) == 0)
      return std::atof(line.c_str() + want.size()) / 1024;
  return 0;
}

void memory_counters(benchmark::State& state) {
  state.counters["rss_MB"] = status_mb("VmRSS");
  state.counters["hwm_MB"] = status_mb("VmHWM");
}

// A fresh store of every page a VmPtr can name, closed at the end of scope.
class Store {
 public:
  Store() {
    bf_init();
    int ok = 0;
    run_protected(
        [&] { ok = vm_open(kVmFrames, (scratch_dir + "/vmem.tmp").c_str(), kVmMaxPages); });
    if (!ok) std::abort();
  }
  ~Store() {
    for (int h : handles_) run_protected([&] { ix_close(h); });
    vm_exit();
    bf_release();
  }
  int index(int flags, int key_type, VmPtr* header) {
    int h = -1;
    run_protected([&] { h = ix_open(*header = ix_create(kIxNodeSize, flags, key_type)); });
    handles_.push_back(h);
    return h;
  }

 private:
  std::vector<int> handles_;
};

void must(int rc) {
  if (rc < 0) {
    std::fprintf(stderr, "storage code %d\n", rc);
    std::abort();
  }
}

// Entries over capacity of the leaves, walked along their links from the
// first one.
double leaf_fill(VmPtr header) {
  double entries = 0, capacity = 0;
  run_protected([&] {
    VmPtr node = 0;
    std::memcpy(&node, vm_ptr(header, nullptr) + 2, 4);
    for (;;) {  // down the first children to the first leaf
      const uint8_t* p = vm_ptr(node, nullptr);
      if (p[2] == 127) break;
      std::memcpy(&node, p + 25, 4);  // entry 1's child (the low bytes of a wide value)
    }
    while (node != 0) {
      const uint8_t* p = vm_ptr(node, nullptr);
      entries += p[12] | (p[13] << 8);
      capacity += p[4] | (p[5] << 8);
      std::memcpy(&node, p + 18, 4);
    }
  });
  return capacity > 0 ? entries / capacity : 0;
}

void BM_WideAppend(benchmark::State& state) {
  const int64_t keys = state.range(0);
  const int flags = state.range(1) ? kIxFillRuns : 0;
  const bool here = state.range(2) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Store store;
      VmPtr header = 0;
      const int ix = store.index(flags, kIxKeyTypeWide, &header);
      state.ResumeTiming();
      // As the page scanner indexes a report: each line's key after the one
      // before, the value its offset (past 4 GB for the larger runs).
      uint64_t offset = 0;
      for (int64_t k = 0; k < keys; ++k) {
        const int64_t key = ix_wide_key(k / 66, static_cast<uint16_t>(k % 66));
        must(here && k > 0 ? ix_insert_here(ix, offset, key) : ix_insert(ix, offset, key));
        offset += 81;
      }
      state.PauseTiming();
      state.counters["pages"] = vm_pages_in_use();
      state.counters["file_MB"] = vm_pages_in_use() * (kVmPageSize / 1048576.0);
      state.counters["leaf_fill_pct"] = 100 * leaf_fill(header);
      state.counters["s_per_key"] = benchmark::Counter(
          static_cast<double>(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
      memory_counters(state);
    }
    state.ResumeTiming();
  }
}

void BM_VmAllocNewPages(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    {
      Store store;
      state.ResumeTiming();
      long made = 0;
      run_protected([&] {
        while (vm_pages_in_use() < pages) {
          (void)vm_alloc(kVmMaxRecord);
          ++made;
        }
      });
      state.PauseTiming();
      state.counters["allocations"] = static_cast<double>(made);
      state.counters["s_per_alloc"] = benchmark::Counter(
          static_cast<double>(made), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
      memory_counters(state);
    }
    state.ResumeTiming();
  }
}

// A store of `pages` pages, each holding one record of 2012 bytes; one in
// 64 of them is freed, the rest of the pages pushed back out of the frames.
std::vector<VmPtr> full_store_with_holes(int pages, int* holes) {
  std::vector<VmPtr> records;
  run_protected([&] {
    while (vm_pages_in_use() < pages) records.push_back(vm_alloc(kVmMaxRecord));
    *holes = 0;
    for (std::size_t i = 0; i < records.size(); i += 64) {
      vm_free(records[i]);
      ++*holes;
    }
    for (int i = 0; i <= kVmFrames; ++i) (void)vm_ptr(records[records.size() - 1 - i], nullptr);
  });
  return records;
}

void BM_VmAllocIntoHoles(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    {
      Store store;
      int holes = 0;
      (void)full_store_with_holes(pages, &holes);
      const int before = vm_pages_in_use();
      state.ResumeTiming();
      run_protected([&] {
        for (int i = 0; i < holes; ++i) (void)vm_alloc(kVmMaxRecord);
      });
      state.PauseTiming();
      if (vm_pages_in_use() != before) std::abort();  // every record went to a hole
      state.counters["holes"] = holes;
      state.counters["s_per_alloc"] =
          benchmark::Counter(holes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
      memory_counters(state);
    }
    state.ResumeTiming();
  }
}

void BM_VmAllocSmall(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  constexpr int kCells = 200000;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Store store;
      int holes = 0;
      (void)full_store_with_holes(pages, &holes);
      state.ResumeTiming();
      run_protected([&] {
        for (int i = 0; i < kCells; ++i) (void)vm_alloc(11);
      });
      state.PauseTiming();
      state.counters["s_per_alloc"] =
          benchmark::Counter(kCells, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
      memory_counters(state);
    }
    state.ResumeTiming();
  }
}

BENCHMARK(BM_WideAppend)
    ->ArgsProduct({{1000000}, {0, 1}, {0, 1}})
    ->Args({4000000, 1, 0})
    ->Args({13000000, 1, 0})
    ->Args({13000000, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmAllocNewPages)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(200000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmAllocIntoHoles)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(200000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmAllocSmall)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(200000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  std::string dir_template = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-growth-XXXXXX";
  if (mkdtemp(dir_template.data()) == nullptr) return 1;
  scratch_dir = dir_template;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  rmdir(scratch_dir.c_str());
  benchmark::Shutdown();
  return 0;
}
