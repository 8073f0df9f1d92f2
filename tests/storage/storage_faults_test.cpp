// Failures of the file layer seen through the store and the indexes: a
// write that falls short and a read that fails, moved over every transfer
// of a workload (N = 0, 1, 2 ... until a run meets no fault). Each run gives
// success or the stated code, leaves every structure passing its checks, and
// ends with contents equal to a model that skips exactly the failed
// operations. Also a backing file that would outgrow the free space.

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/storage/storage_fixture.hpp"

namespace {

enum class Fault { ShortWrite, FailingRead };

struct FaultCase {
  const char* label;
  int buffers;  // fewer than four: direct mode, every page transfer is one
  Fault fault;
  // Pages of filler laid down first, with holes, so that the workload works
  // in two directory groups at once (0: one group).
  int filler_pages;
  int steps;  // of the workload
};

class StorageFaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void TearDown() override {
    bf_set_faults({});
    close_index();
    vm_exit();
    bf_release();
    bf_set_buffer_budget(kBfDefaultBuffers);
  }

  // Opens a fresh store of three frames with an index of small nodes (many
  // splits and merges) spread over more pages than there are frames, and
  // some records that fill one page each, so that the workload moves pages
  // in and out of the frames inside the index operations.
  void close_index() {
    if (ix_ >= 0) raised([&] { ix_close(ix_); });
    ix_ = -1;
  }

  bool build() {
    close_index();
    vm_exit();
    bf_release();
    bf_set_faults({});
    bf_set_buffer_budget(GetParam().buffers);
    if (bf_init() <= 0) return false;
    int opened = 0;
    if (raised([&] { opened = vm_open(3, dir_.file("vmem.tmp").c_str(), kVmMaxPages); }) != 0 ||
        !opened)
      return false;
    keys_.clear();
    records_.clear();
    std::mt19937 rng(99);
    return raised([&] {
             std::vector<VmPtr> filler;
             while (vm_pages_in_use() < GetParam().filler_pages)
               filler.push_back(vm_store(std::string(kVmMaxRecord, 'f')));
             for (std::size_t i = 0; i < filler.size(); i += 200) vm_free(filler[i]);
             ix_ = ix_open(ix_create(25 + 8 * 16, 0, kIxKeyType));
             for (int i = 0; i < 1500; ++i) {
               const int32_t key = static_cast<int32_t>(rng() % 3000);
               if (ix_insert(ix_, i, key) == 1) keys_[key] = i;
             }
             for (int i = 0; i < 10; ++i) {
               const std::string big(kVmMaxRecord, static_cast<char>('A' + i));
               records_[vm_store(big)] = big;
             }
           }) == 0;
  }

  void arm(long n) {
    BfFaultPlan plan;
    (GetParam().fault == Fault::ShortWrite ? plan.writes_before_fault : plan.reads_before_fault) =
        n;
    bf_set_faults(plan);
    transfers_at_arm_ = transfers();
  }
  long transfers() const {
    return GetParam().fault == Fault::ShortWrite ? bf_os_writes() : bf_os_reads();
  }
  // In direct mode a page write fails only by a short write (-2) and a page
  // read only by a failing read (-3). Through the buffers, a page read may
  // have to write another block back first and a page write may have to
  // read its block first, so either code can come of either fault.
  bool expected_code(int code) const {
    if (GetParam().buffers >= 4) return code == kErrDiskFull || code == kErrDiskIo;
    return code == (GetParam().fault == Fault::ShortWrite ? kErrDiskFull : kErrDiskIo);
  }

  // One step of the workload. Returns false when it failed (with the
  // expected code), after checking that the structures are sound.
  bool step(std::mt19937& rng) {
    int rc = 0;
    const unsigned op = rng() % 10;
    const int32_t key = static_cast<int32_t>(rng() % 3000);
    const uint32_t value = rng();
    const bool present = keys_.count(key) > 0;
    int result = 0;
    VmPtr made = 0;
    VmPtr victim =
        records_.empty() ? 0 : std::next(records_.begin(), rng() % records_.size())->first;
    std::string bytes(rng() % 300, static_cast<char>(rng()));
    switch (op) {
      case 0:
      case 1:
      case 2:
      case 3:
        rc = raised([&] { result = ix_insert(ix_, value, key); });
        if (rc == 0 && result >= 0) {
          EXPECT_EQ(result, present ? 0 : 1);
          keys_.emplace(key, value);
        }
        break;
      case 4:
      case 5: {
        uint32_t v = 0;
        rc = raised([&] { result = ix_delete(ix_, &v, key); });
        if (rc == 0 && result >= 0) {
          EXPECT_EQ(result, present ? 1 : 0);
          if (present) {
            EXPECT_EQ(v, keys_[key]);
          }
          keys_.erase(key);
        }
        break;
      }
      case 6: {
        uint32_t v = 0;
        rc = raised([&] { result = ix_find(ix_, &v, key); });
        if (rc == 0 && result >= 0) {
          EXPECT_EQ(result, present ? 1 : 0);
        }
        break;
      }
      case 7:
        rc = raised([&] { made = vm_store(bytes); });
        if (rc == 0) records_[made] = bytes;
        break;
      case 8:
        if (victim == 0) break;
        rc = raised([&] { vm_free(victim); });
        if (rc == 0) records_.erase(victim);
        break;
      default:
        if (victim == 0) break;
        rc = raised([&] { made = vm_copy(victim); });
        if (rc == 0) records_[made] = records_[victim];
        break;
    }
    const int code = rc != 0 ? rc : (result < 0 ? result : 0);
    if (code == 0) return true;
    EXPECT_TRUE(expected_code(code)) << "operation " << op << " gave " << code;
    EXPECT_EQ(vm_check(), "");
    EXPECT_EQ(ix_check(ix_), "");
    return false;
  }

  void expect_contents() {
    EXPECT_EQ(vm_check(), "");
    EXPECT_EQ(ix_check(ix_), "");
    EXPECT_EQ(ix_count(ix_), static_cast<int32_t>(keys_.size()));
    for (const auto& [key, value] : keys_) {
      uint32_t v = 0;
      ASSERT_EQ(ix_find(ix_, &v, key), 1) << key;
      EXPECT_EQ(v, value) << key;
    }
    for (const auto& record : records_) {
      // Named references: clang 14 cannot capture structured bindings in a lambda.
      const auto& p = record.first;
      const auto& bytes = record.second;
      ASSERT_EQ(raised([&] {
                  int n = 0;
                  const uint8_t* b = vm_ptr(p, &n);
                  ASSERT_EQ(n, static_cast<int>(bytes.size()));
                  EXPECT_EQ(std::memcmp(b, bytes.data(), n), 0) << p;
                }),
                0);
    }
  }

  ScratchDir dir_;
  int ix_ = -1;
  std::map<int32_t, uint32_t> keys_;
  std::map<VmPtr, std::string> records_;
  long transfers_at_arm_ = 0;
};

TEST_P(StorageFaultTest, EveryFailurePointLeavesTheStoreSound) {
  const int kSteps = GetParam().steps;
  int failed_runs = 0;
  for (long n = 0;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(build());
    arm(n);
    std::mt19937 rng(1234);
    int failures = 0;
    for (int s = 0; s < kSteps; ++s) {
      if (!step(rng)) ++failures;
      if (::testing::Test::HasFailure()) return;
    }
    const bool fault_fired = transfers() - transfers_at_arm_ > n;
    bf_set_faults({});
    expect_contents();
    if (::testing::Test::HasFailure()) return;
    if (!fault_fired) {
      EXPECT_EQ(failures, 0);
      break;
    }
    EXPECT_EQ(failures, 1);
    ++failed_runs;
  }
  EXPECT_GT(failed_runs, 20);  // the workload really went to the file
  if (GetParam().filler_pages > 0) {
    EXPECT_GT(vm_pages_in_use(), kVmGroupPages + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, StorageFaultTest,
    ::testing::Values(FaultCase{"buffered_short_write", 8, Fault::ShortWrite, 0, 400},
                      FaultCase{"buffered_failing_read", 8, Fault::FailingRead, 0, 400},
                      FaultCase{"direct_short_write", 3, Fault::ShortWrite, 0, 400},
                      FaultCase{"direct_failing_read", 3, Fault::FailingRead, 0, 400},
                      FaultCase{"two_groups_short_write", 3, Fault::ShortWrite, kVmGroupPages, 120},
                      FaultCase{"two_groups_failing_read", 3, Fault::FailingRead, kVmGroupPages,
                                120}),
    [](const auto& info) { return std::string(info.param.label); });

// vm_open itself in direct mode, where its page writes and its read of the
// directory reach the file at once.
TEST(StorageOpenFaults, FirstPagesThatCannotBeWrittenOrReadRaise2And3) {
  ScratchDir dir;
  bf_set_buffer_budget(3);
  ASSERT_EQ(bf_init(), 3);
  const struct {
    const char* label;
    BfFaultPlan plan;
    int code;
  } cases[] = {
      {"page 0 short", {0, -1, false, -1}, kErrDiskFull},
      {"page 1 short", {1, -1, false, -1}, kErrDiskFull},
      {"directory read fails", {-1, 0, false, -1}, kErrDiskIo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    bf_set_faults(c.plan);
    EXPECT_EQ(raised([&] { (void)vm_open(kVmFrames, dir.file("vmem.tmp").c_str()); }), c.code);
    EXPECT_FALSE(vm_is_open());
    EXPECT_FALSE(dir.exists("vmem.tmp"));
  }
  bf_set_faults({});
  int opened = 0;
  EXPECT_EQ(raised([&] { opened = vm_open(kVmFrames, dir.file("vmem.tmp").c_str()); }), 0);
  EXPECT_EQ(opened, 1);
  vm_exit();
  EXPECT_FALSE(dir.exists("vmem.tmp"));
  bf_release();
  bf_set_buffer_budget(kBfDefaultBuffers);
}

// A backing file that may not grow: the page that would be added is refused
// before anything is written, as "Virtual memory full", and the store goes
// on with every record it holds.
TEST(StorageDiskFull, ANewPageBeyondTheFreeSpaceRaises108) {
  ScratchDir dir;
  bf_set_buffer_budget(64);
  ASSERT_GT(bf_init(), 0);
  int opened = 0;
  ASSERT_EQ(raised([&] { opened = vm_open(kVmFrames, dir.file("vmem.tmp").c_str()); }), 0);
  ASSERT_EQ(opened, 1);
  BfFaultPlan plan;
  plan.free_space = 3 * kVmPageSize;  // pages 0 and 1 are cached, not yet on disk
  bf_set_faults(plan);
  std::vector<VmPtr> ok;
  int rc = 0;
  while (rc == 0) {
    VmPtr p = 0;
    rc = raised([&] { p = vm_store(std::string(kVmMaxRecord, 'x')); });
    if (rc == 0) ok.push_back(p);
  }
  EXPECT_EQ(rc, kErrVmemFull);
  EXPECT_EQ(ok.size(), 1u);
  EXPECT_EQ(vm_pages_in_use(), 3);
  EXPECT_EQ(vm_check(), "");
  // Small records still go where there is room.
  VmPtr small = 0;
  EXPECT_EQ(raised([&] { small = vm_store("fits"); }), 0);
  EXPECT_EQ(vm_check(), "");
  bf_set_faults({});
  EXPECT_EQ(raised([&] { (void)vm_store(std::string(kVmMaxRecord, 'y')); }), 0);
  EXPECT_EQ(vm_pages_in_use(), 4);
  vm_exit();
  bf_release();
  bf_set_buffer_budget(kBfDefaultBuffers);
}

}  // namespace
