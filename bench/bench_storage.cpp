// Speed of the storage layer, each figure beside a plain reference on the
// same work: keyed-index look-ups and insertions against std::map, record
// allocation, access and freeing in the vmem store, and sequential reading
// through the buffered file layer against read(2). After the runs it prints
// the ratios and the capacity of a store of one directory group, 1007 pages: how many
// increasing keys one LineIndex-shaped index holds before "Virtual memory
// full" (-108), with splits in half and with kIxFillRuns, for 32-bit and for
// 64-bit keys. (bench_storage_growth measures stores of any size.)
//
//   build/bench/bench_storage [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/error_trap.hpp"
#include "storage/buffered_file.hpp"
#include "storage/keyed_index.hpp"
#include "storage/vmem.hpp"

namespace {

// Each benchmark sets up its own state, either a Store, a std::map or the bare buffered file
// layer, and reports a rate in items or bytes per second. RateReporter keeps those rates by
// benchmark name while the runs go by, and main then divides them in pairs. After that,
// line_index_capacity fills a new Store for each combination of key width and split mode. main
// must set scratch_dir before the first run, because the vmem file and the big file of the reading
// benchmarks are both created under it.
std::string scratch_dir;

std::string scratch(const char* name) { return scratch_dir + "/" + name; }

// A fresh store for one benchmark; closed again at the end of its scope.
class Store {
 public:
  // The buffered file layer comes up before the store that pages through it. `ok` starts at 0, so
  // an error trapped by run_protected ends in the same abort as a zero answer from vm_open.
  Store() {
    bf_init();
    int ok = 0;
    run_protected([&] { ok = vm_open(kVmFrames, scratch("vmem.tmp").c_str(), kVmGroupPages); });
    if (!ok) std::abort();
  }
  // Takes things down in the reverse order of the constructor: indexes while their store is still
  // open, then the store, then the file layer. vm_exit names no particular store and the file name
  // is fixed, so two Stores must not overlap in time.
  ~Store() {
    for (int h : handles_) run_protected([&] { ix_close(h); });
    vm_exit();
    bf_release();
  }
  // Creates and opens an index in one protected step. The handle is kept for the destructor to
  // close, so callers must not close it themselves.
  int index(int flags = 0, int key_type = kIxKeyType) {
    int h = -1;
    run_protected([&] { h = ix_open(ix_create(kIxNodeSize, flags, key_type)); });
    handles_.push_back(h);
    return h;
  }

 private:
  std::vector<int> handles_;
};

// A fixed seed gives the same keys on every call, which is how an index benchmark and its map
// counterpart get identical work. The modulus keeps keys in 0..1999999999, within int32_t;
// duplicates are possible.
std::vector<int32_t> random_keys(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> keys(n);
  for (int32_t& k : keys) k = static_cast<int32_t>(rng() % 2000000000u);
  return keys;
}

constexpr int kFindKeys = 60000;
constexpr int kInsertKeys = 40000;
constexpr int kIncreasingKeys = 60000;

// ---- Keyed index against std::map ----

void BM_IxFindRandom(benchmark::State& state) {
  Store store;
  const int ix = store.index();
  const std::vector<int32_t> keys = random_keys(kFindKeys, 1);
  // Filling happens before the timed loop, so only look-ups are measured, and each of them is for
  // a key that was inserted.
  for (int32_t k : keys) (void)ix_insert(ix, static_cast<uint32_t>(k), k);
  std::size_t i = 0;
  uint32_t v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ix_find(ix, &v, keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MapFindRandom(benchmark::State& state) {
  const std::vector<int32_t> keys = random_keys(kFindKeys, 1);
  std::map<int32_t, uint32_t> map;
  for (int32_t k : keys) map.emplace(k, static_cast<uint32_t>(k));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_IxInsertRandom(benchmark::State& state) {
  Store store;
  const int ix = store.index();
  const std::vector<int32_t> keys = random_keys(kInsertKeys, 2);
  for (auto _ : state) {
    for (int32_t k : keys) benchmark::DoNotOptimize(ix_insert(ix, 1, k));
    state.PauseTiming();
    // Empties the index off the clock. Without this, the second iteration would insert keys that
    // are already there instead of growing an index from nothing.
    run_protected([&] { ix_clear(ix); });
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kInsertKeys);
}

void BM_MapInsertRandom(benchmark::State& state) {
  const std::vector<int32_t> keys = random_keys(kInsertKeys, 2);
  for (auto _ : state) {
    std::map<int32_t, uint32_t> map;
    for (int32_t k : keys) map.emplace(k, 1);
    state.PauseTiming();
    // Frees the nodes while the clock is stopped, so the destructor that runs after ResumeTiming
    // finds an empty map.
    map.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kInsertKeys);
}

// The LineIndex pattern: each key right after the preceding one.
void BM_IxInsertHereIncreasing(benchmark::State& state) {
  Store store;
  const int ix = store.index();
  for (auto _ : state) {
    (void)ix_insert(ix, 0, 0);
    // Key 0 went in through ix_insert, which gives ix_insert_here a preceding key to follow.
    // Starting at 1 keeps the total at kIncreasingKeys, the count used for the rate.
    for (int32_t k = 1; k < kIncreasingKeys; ++k)
      benchmark::DoNotOptimize(ix_insert_here(ix, k, k));
    state.PauseTiming();
    run_protected([&] { ix_clear(ix); });
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kIncreasingKeys);
}

void BM_MapInsertIncreasing(benchmark::State& state) {
  for (auto _ : state) {
    std::map<int32_t, uint32_t> map;
    // The end() hint is right for each key, since keys only grow; that makes the insertion
    // amortized constant and a fair match for ix_insert_here.
    for (int32_t k = 0; k < kIncreasingKeys; ++k) map.emplace_hint(map.end(), k, k);
    state.PauseTiming();
    map.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kIncreasingKeys);
}

// ---- Records ----

constexpr int kRecords = 20000;
constexpr int kRecordLength = 32;

void BM_VmAlloc(benchmark::State& state) {
  Store store;
  std::vector<VmPtr> made(kRecords);
  for (auto _ : state) {
    // One protected call covers the whole batch, so its own cost is spread over 20000 allocations.
    run_protected([&] {
      for (VmPtr& p : made) p = vm_alloc(kRecordLength);
    });
    state.PauseTiming();
    // Giving the records back keeps the store from filling up: at about 330 pages a batch, a
    // fourth batch without this would need some 1320 pages and the store has 1007.
    run_protected([&] {
      for (VmPtr p : made) vm_free(p);
    });
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_VmFree(benchmark::State& state) {
  Store store;
  std::vector<VmPtr> made(kRecords);
  for (auto _ : state) {
    state.PauseTiming();
    run_protected([&] {
      for (VmPtr& p : made) p = vm_alloc(kRecordLength);
    });
    state.ResumeTiming();
    run_protected([&] {
      for (VmPtr p : made) vm_free(p);
    });
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// Records spread over about 330 pages, taken in random order: nearly every
// access brings a page into a frame (from the buffered file's cache).
void BM_VmPtrRandom(benchmark::State& state) {
  Store store;
  std::vector<VmPtr> made(kRecords);
  run_protected([&] {
    for (VmPtr& p : made) p = vm_alloc(kRecordLength);
  });
  std::mt19937 rng(3);
  std::vector<VmPtr> order(made);
  std::shuffle(order.begin(), order.end(), rng);
  // The position carries over from batch to batch, so 20 batches of 1000 visit each of the 20000
  // records once before the order repeats.
  std::size_t i = 0;
  for (auto _ : state) {
    run_protected([&] {
      for (int n = 0; n < 1000; ++n) {
        benchmark::DoNotOptimize(vm_ptr(order[i], nullptr));
        if (++i == order.size()) i = 0;
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// Records of pages that stay in the frames.
void BM_VmPtrResident(benchmark::State& state) {
  Store store;
  // At about 60 records a page (20000 on some 330 pages), 300 records take only about five pages.
  std::vector<VmPtr> made(300);
  run_protected([&] {
    for (VmPtr& p : made) p = vm_alloc(kRecordLength);
  });
  std::size_t i = 0;
  for (auto _ : state) {
    run_protected([&] {
      for (int n = 0; n < 1000; ++n) {
        benchmark::DoNotOptimize(vm_ptr(made[i], nullptr));
        if (++i == made.size()) i = 0;
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// ---- Sequential reading ----

constexpr int64_t kFileBytes = 64 << 20;  // larger than the 4 MiB of buffers
// Both readers ask for this much at a time, so a pass over the file is 4096 full reads for either.
constexpr int kChunk = 16384;

void make_big_file() {
  const std::string path = scratch("big.bin");
  // The first reading benchmark to run creates the file and later calls reuse it. A failed write
  // aborts the program, so no later call can find a partial file.
  if (access(path.c_str(), F_OK) == 0) return;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string chunk(1 << 20, 'x');
  for (int64_t done = 0; done < kFileBytes; done += chunk.size())
    if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
  close(fd);
}

void BM_BfReadSequential(benchmark::State& state) {
  make_big_file();
  bf_init();
  std::vector<char> buf(kChunk);
  for (auto _ : state) {
    const int f = bf_open(scratch("big.bin").c_str(), 0);
    int64_t total = 0;
    // Ends at zero or a negative answer alike; a read error therefore shows up as a short total
    // and aborts below.
    for (int n; (n = bf_read(f, buf.data(), kChunk)) > 0;) total += n;
    bf_close(f);
    if (total != kFileBytes) std::abort();
  }
  bf_release();
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_ReadSyscallSequential(benchmark::State& state) {
  make_big_file();
  std::vector<char> buf(kChunk);
  for (auto _ : state) {
    const int fd = open(scratch("big.bin").c_str(), O_RDONLY);
    int64_t total = 0;
    for (ssize_t n; (n = read(fd, buf.data(), kChunk)) > 0;) total += n;
    close(fd);
    if (total != kFileBytes) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// The function names registered here are the run names that main passes to print_ratio, so
// renaming one silently drops its ratio. Unit changes only how times are printed, not the rates.
BENCHMARK(BM_IxFindRandom);
BENCHMARK(BM_MapFindRandom);
BENCHMARK(BM_IxInsertRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapInsertRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IxInsertHereIncreasing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapInsertIncreasing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmAlloc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmFree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmPtrRandom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VmPtrResident)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BfReadSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSyscallSequential)->Unit(benchmark::kMillisecond);

// Keeps the rate of every run so that the ratios can be printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  // Colour is used only when standard output is a terminal, which keeps escape codes out of
  // redirected output.
  RateReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
  // Prints the runs as usual, then stores one rate for each name. Bytes per second wins if both
  // counters exist, a run with neither is stored as 0, and a repeated name keeps its last rate.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      double rate = 0;
      if (auto it = run.counters.find("items_per_second"); it != run.counters.end())
        rate = it->second;
      if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end())
        rate = it->second;
      rates_[run.benchmark_name()] = rate;
    }
  }
  // Prints nothing if either run was filtered out or the reference rate is 0. For example, 2e6
  // against 4e6 per second prints 0.500.
  void print_ratio(const char* label, const char* ours, const char* reference) const {
    auto a = rates_.find(ours), b = rates_.find(reference);
    if (a == rates_.end() || b == rates_.end() || b->second == 0) return;
    std::printf("  %-44s %8.3f  (%.3g vs %.3g per second)\n", label, a->second / b->second,
                a->second, b->second);
  }

 private:
  std::map<std::string, double> rates_;
};

// Increasing LineIndex keys (page, line), 66 lines a page, through
// ix_insert_here until the store is full.
long line_index_capacity(int flags, int key_type) {
  Store store;
  const int ix = store.index(flags, key_type);
  auto insert = [&](long keys, int page, int line) {
    if (key_type == kIxKeyTypeWide) {
      const int64_t key = ix_wide_key(page, static_cast<uint16_t>(line));
      const auto offset = static_cast<uint64_t>(keys) * 40;
      return keys == 0 ? ix_insert(ix, offset, key) : ix_insert_here(ix, offset, key);
    }
    const int32_t key = ix_key(static_cast<int16_t>(page), static_cast<int16_t>(line));
    const auto offset = static_cast<uint32_t>(keys * 40);
    return keys == 0 ? ix_insert(ix, offset, key) : ix_insert_here(ix, offset, key);
  };
  long keys = 0;
  int rc = 0;
  // A negative code stops both loops, and the key that failed is not counted.
  for (int page = 0; rc >= 0; ++page) {
    for (int line = 0; line < 66 && rc >= 0; ++line) {
      rc = insert(keys, page, line);
      if (rc >= 0) ++keys;
    }
  }
  // Any other code means the count is not the store's capacity, so it is shown beside the result.
  if (rc != kErrVmemFull) std::printf("  (capacity run ended with code %d)\n", rc);
  return keys;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  std::string dir_template = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-storage-XXXXXX";
  // mkdtemp fills in the X characters in place, so dir_template holds the real directory name
  // afterwards.
  if (mkdtemp(dir_template.data()) == nullptr) return 1;
  scratch_dir = dir_template;
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (storage / reference, above 1 = faster):\n");
  reporter.print_ratio("ix_find random vs std::map::find", "BM_IxFindRandom", "BM_MapFindRandom");
  reporter.print_ratio("ix_insert random vs std::map::emplace", "BM_IxInsertRandom",
                       "BM_MapInsertRandom");
  reporter.print_ratio("ix_insert_here increasing vs emplace_hint", "BM_IxInsertHereIncreasing",
                       "BM_MapInsertIncreasing");
  // Both sides are the store's own here: the ratio shows what bringing pages into frames costs,
  // not a comparison with an outside reference.
  reporter.print_ratio("vm_ptr random vs vm_ptr resident", "BM_VmPtrRandom", "BM_VmPtrResident");
  reporter.print_ratio("bf_read sequential vs read(2)", "BM_BfReadSequential",
                       "BM_ReadSyscallSequential");
  std::printf(
      "\nCapacity of a store of %d pages: increasing keys one LineIndex-shaped index\n"
      "(node size %d) holds before \"Virtual memory full\" (-108):\n",
      kVmGroupPages, kIxNodeSize);
  const struct {
    const char* label;
    int flags;
    int key_type;
  } runs[] = {{"32-bit keys, splits in half", 0, kIxKeyType},
              {"32-bit keys, kIxFillRuns", kIxFillRuns, kIxKeyType},
              {"64-bit keys, splits in half", 0, kIxKeyTypeWide},
              {"64-bit keys, kIxFillRuns", kIxFillRuns, kIxKeyTypeWide}};
  for (const auto& r : runs)
    std::printf("  %-30s %8ld keys\n", r.label, line_index_capacity(r.flags, r.key_type));
  // rmdir removes only an empty directory, so the big file goes first. The result of unlink is
  // ignored, since a filtered run may never have created the file.
  unlink(scratch("big.bin").c_str());
  rmdir(scratch_dir.c_str());
  benchmark::Shutdown();
  return 0;
}
