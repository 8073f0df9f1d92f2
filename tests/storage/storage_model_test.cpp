// Long randomised runs of the whole storage layer against oracles: a
// LineIndex-shaped and a CellIndex-shaped index share one store with loose
// records, as in the program. Every result is compared with std::map models
// (including the cursor), every record's bytes with a byte-vector map, and
// the check functions run throughout: the cheap ones after every step, the
// full walks every few thousand steps and at the end.

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/storage/storage_fixture.hpp"

namespace {

// The bytes of every live record.
using RecordModel = std::map<VmPtr, std::string>;

// An index and its model, including where the cursor stands.
class IndexModel {
 public:
  IndexModel(int handle, const char* name) : handle_(handle), name_(name) {}

  int handle() const { return handle_; }
  const std::map<int32_t, uint32_t>& entries() const { return map_; }
  std::size_t size() const { return map_.size(); }
  bool failed() const { return failed_; }

  // ix_find, compared with the model; returns whether the key is present.
  bool find(int32_t key) {
    uint32_t v = 0;
    const int rc = ix_find(handle_, &v, key);
    auto it = map_.lower_bound(key);
    const bool present = it != map_.end() && it->first == key;
    expect(rc == (present ? 1 : 0), "find result", key, rc);
    expect(v == (it == map_.end() ? 0u : it->second), "find data", key, static_cast<int64_t>(v));
    place(it, present);
    return present;
  }

  void insert(int32_t key, uint32_t value) {
    const int rc = ix_insert(handle_, value, key);
    const bool present = map_.count(key) > 0;
    expect(rc == (present ? 0 : 1), "insert result", key, rc);
    if (!present) map_[key] = value;
    place(map_.find(key), true);
  }

  // Returns the value the key had (nullopt when it was absent).
  std::optional<uint32_t> insert_here(int32_t key, uint32_t value) {
    const int rc = ix_insert_here(handle_, value, key);
    expect(rc == 1, "insert_here result", key, rc);
    std::optional<uint32_t> old;
    if (auto it = map_.find(key); it != map_.end()) old = it->second;
    map_[key] = value;
    place(map_.find(key), true);
    return old;
  }

  std::optional<uint32_t> replace(int32_t key, uint32_t value) {
    const int rc = ix_replace(handle_, value, key);
    auto it = map_.lower_bound(key);
    const bool present = it != map_.end() && it->first == key;
    expect(rc == (present ? 1 : 0), "replace result", key, rc);
    place(it, present);
    if (!present) return std::nullopt;
    const uint32_t old = it->second;
    it->second = value;
    return old;
  }

  std::optional<uint32_t> erase(int32_t key) {
    uint32_t v = 0;
    const int rc = ix_delete(handle_, &v, key);
    auto it = map_.find(key);
    if (it == map_.end()) {
      expect(rc == 0, "delete result (absent)", key, rc);
      place(map_.lower_bound(key), false);
      return std::nullopt;
    }
    expect(rc == 1, "delete result", key, rc);
    const uint32_t old = it->second;
    expect(v == old, "delete data", key, static_cast<int64_t>(v));
    place(map_.erase(it), false);
    return old;
  }

  void last() {
    ix_last(handle_);
    place(map_.end(), true);
  }

  // One ix_next or ix_prev, compared with the model's cursor.
  void step(bool forward) {
    uint32_t v = 0;
    int32_t k = 0;
    const int rc = forward ? ix_next(handle_, &v, &k) : ix_prev(handle_, &v, &k);
    if (!has_cursor_) {
      expect(rc == kErrIxNoCursor, "step without a cursor", 0, rc);
      return;
    }
    if (forward) {
      if (used_) advance();
    } else {
      if (used_) retreat();
      if (at_ == Sentinel) retreat();  // never delivered
    }
    used_ = true;
    if (at_ != AtKey) {
      expect(rc == -1 && v == 0, "step at the end", 0, rc);
      return;
    }
    expect(rc == 0, "step result", key_, rc);
    expect(k == key_, "step key", key_, k);
    expect(v == map_.at(key_), "step data", key_, static_cast<int64_t>(v));
  }

  void clear() {
    ix_clear(handle_);
    map_.clear();
    has_cursor_ = false;
  }

  // The whole index walked forwards equals the model.
  void compare_all() {
    if (map_.empty()) {
      find(INT_MIN);
      step(true);
      return;
    }
    find(map_.begin()->first);
    for (std::size_t i = 1; i < map_.size() && !failed_; ++i) step(true);
    step(true);
    expect(ix_count(handle_) == static_cast<int32_t>(map_.size()), "count", 0, ix_count(handle_));
  }

  // A key near the existing ones (present about half the time).
  int32_t pick_key(std::mt19937& rng, int32_t lo, int32_t hi) {
    if (!map_.empty() && rng() % 2) {
      auto it = map_.lower_bound(lo + static_cast<int32_t>(rng() % (hi - lo + 1)));
      if (it == map_.end()) it = std::prev(map_.end());
      return it->first;
    }
    return lo + static_cast<int32_t>(rng() % (hi - lo + 1));
  }

 private:
  enum Where { BeforeFirst, AtKey, Sentinel };

  void place(std::map<int32_t, uint32_t>::const_iterator it, bool used) {
    has_cursor_ = true;
    used_ = used;
    if (it == map_.end()) {
      at_ = Sentinel;
    } else {
      at_ = AtKey;
      key_ = it->first;
    }
  }
  void advance() {
    if (at_ == Sentinel) return;
    auto it = at_ == BeforeFirst ? map_.begin() : map_.upper_bound(key_);
    place(it, used_);
  }
  void retreat() {
    if (at_ == BeforeFirst) return;
    auto it = at_ == Sentinel ? map_.end() : map_.find(key_);
    if (it == map_.begin()) {
      at_ = BeforeFirst;
      return;
    }
    place(std::prev(it), used_);
  }

  void expect(bool ok, const char* what, int64_t key, int64_t got) {
    if (ok || failed_) return;
    failed_ = true;
    ADD_FAILURE() << name_ << ": " << what << " wrong at key " << key << " (got " << got << ")";
  }

  int handle_;
  const char* name_;
  std::map<int32_t, uint32_t> map_;
  bool has_cursor_ = false;
  bool used_ = false;
  Where at_ = BeforeFirst;
  int32_t key_ = 0;
  bool failed_ = false;
};

struct ModelRun {
  unsigned seed;
  int node_size;
  long steps;
};

class StorageModelTest : public StoreTest, public ::testing::WithParamInterface<ModelRun> {
 protected:
  std::string text(std::size_t max_len) {
    std::size_t n;
    const unsigned r = rng_() % 100;
    if (r < 70) {
      n = rng_() % 41;
    } else if (r < 96) {
      n = 41 + rng_() % 260;
    } else {
      n = 301 + rng_() % (kVmMaxRecord - 300);
    }
    n = std::min(n, max_len);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng_());
    return s;
  }

  VmPtr make_record(const std::string& bytes) {
    VmPtr p = vm_store(bytes);
    records_[p] = bytes;
    touched_.push_back(p);
    return p;
  }

  void drop_record(VmPtr p) {
    vm_free(p);
    records_.erase(p);
    touched_.push_back(p);
  }

  bool read_back(VmPtr p) {
    int n = 0;
    const uint8_t* b = vm_ptr(p, &n);
    touched_.push_back(p);
    const std::string& want = records_.at(p);
    if (n == static_cast<int>(want.size()) && std::memcmp(want.data(), b, n) == 0) return true;
    ADD_FAILURE() << "record " << p << " reads back wrong (length " << n << ", want " << want.size()
                  << ")";
    bad_record_ = true;
    return false;
  }

  VmPtr pick(const std::vector<VmPtr>& from) { return from[rng_() % from.size()]; }

  // ---- The LineIndex: pages scanned line by line ----

  void scan_page() {
    IndexModel& ix = *lines_;
    const int page = static_cast<int>(rng_() % (pages_ + 2));
    const int lines = 1 + static_cast<int>(rng_() % 66);
    uint32_t offset = static_cast<uint32_t>(page) * 5000;
    // The first line's key is looked up, or inserted; the rest follow it.
    if (!ix.find(ix_key(page, 0))) ix.insert(ix_key(page, 0), offset);
    for (int l = 1; l <= lines; ++l) {
      offset += 1 + rng_() % 120;
      if (rng_() % 8 == 0) {
        ix.insert(ix_key(page, l), offset);
      } else {
        ix.insert_here(ix_key(page, l), offset);
      }
    }
    pages_ = std::max(pages_, page + 1);
    if (ix.size() > 12000) {
      ix.clear();
      pages_ = 0;
    }
  }

  void line_step() {
    IndexModel& ix = *lines_;
    const int32_t hi = ix_key(pages_ + 1, 70);
    switch (rng_() % 10) {
      case 0:
      case 1:
      case 2:
        scan_page();
        break;
      case 3:
      case 4:
        ix.find(ix.pick_key(rng_, -5, hi));
        break;
      case 5:
      case 6: {
        // A walk from a looked-up key, as fetch_line and the page scans do.
        ix.find(ix.pick_key(rng_, -5, hi));
        const bool forward = rng_() % 2;
        for (int n = static_cast<int>(rng_() % 12); n > 0; --n)
          ix.step(forward ? true : rng_() % 4 != 0);
        break;
      }
      case 7:
        ix.last();
        ix.step(false);
        break;
      default:
        ix.erase(ix.pick_key(rng_, -5, hi));
        break;
    }
  }

  // ---- The CellIndex: cells whose values are records ----

  int32_t cell_key() {
    return ix_key(static_cast<int16_t>(rng_() % 30), static_cast<int16_t>(rng_() % 500));
  }

  void write_cell(int32_t key) {
    IndexModel& ix = *cells_;
    const VmPtr rec = make_record(text(60));
    if (auto old = ix.replace(key, rec)) {
      drop_record(*old);
    } else {
      ix.insert(key, rec);
    }
  }

  void cell_step() {
    IndexModel& ix = *cells_;
    switch (rng_() % 12) {
      case 0:
      case 1:
      case 2:
        write_cell(cell_key());
        break;
      case 3: {
        // Insert if absent, else replace (grid_add_cell).
        const int32_t key = cell_key();
        const VmPtr rec = make_record(text(60));
        if (ix.entries().count(key)) {
          ix.insert(key, rec);  // refused: present
          drop_record(*ix.replace(key, rec));
        } else {
          ix.insert(key, rec);
        }
        break;
      }
      case 4:
      case 5: {
        const int32_t key =
            rng_() % 3 || ix.size() == 0 ? cell_key() : ix.pick_key(rng_, 0, INT_MAX - 1);
        if (auto old = ix.erase(key)) drop_record(*old);
        break;
      }
      case 6:
      case 7: {
        const int32_t key =
            ix.size() && rng_() % 2 ? ix.pick_key(rng_, 0, INT_MAX - 1) : cell_key();
        if (ix.find(key)) read_back(ix.entries().at(key));
        break;
      }
      case 8: {
        // A pasted run down one column: look-up of the row above, then
        // descent-free insertions.
        const int16_t col = static_cast<int16_t>(rng_() % 30);
        const int16_t row = static_cast<int16_t>(rng_() % 480);
        ix.find(ix_key(col, row));
        for (int r = 1; r <= static_cast<int>(rng_() % 20); ++r) {
          const VmPtr rec = make_record(text(30));
          if (auto old = ix.insert_here(ix_key(col, static_cast<int16_t>(row + r)), rec))
            drop_record(*old);
        }
        break;
      }
      case 9: {
        // The last row of a column, found backwards from the next column.
        const int16_t col = static_cast<int16_t>(rng_() % 30);
        ix.find(ix_key(static_cast<int16_t>(col + 1), 0));
        for (int n = 0; n < 3; ++n) ix.step(false);
        break;
      }
      case 10: {
        ix.find(cell_key());
        for (int n = static_cast<int>(rng_() % 30); n > 0; --n) ix.step(rng_() % 3 != 0);
        break;
      }
      default:
        if (rng_() % 400 == 0) {
          // Emptying the grid: every record freed, then the index cleared.
          for (const auto& [key, rec] : ix.entries()) drop_record(rec);
          ix.clear();
        } else {
          ix.last();
          ix.step(false);
        }
        break;
    }
  }

  // ---- Loose records ----

  void record_step() {
    const unsigned r = rng_() % 10;
    if ((loose_.empty() || r < 3) && loose_bytes_ < 250000) {
      if (rng_() % 4 == 0) {
        // vm_alloc and a fill through the pointer.
        const int len = static_cast<int>(text(kVmMaxData).size());
        const VmPtr p = vm_alloc(len);
        uint8_t* b = vm_ptr(p, nullptr);
        std::string bytes(len, static_cast<char>(rng_()));
        std::copy(bytes.begin(), bytes.end(), b);
        vm_dirty(p);
        records_[p] = bytes;
        touched_.push_back(p);
        loose_.push_back(p);
        loose_bytes_ += len;
      } else {
        loose_.push_back(make_record(text(kVmMaxRecord)));
        loose_bytes_ += records_[loose_.back()].size();
      }
      return;
    }
    if (loose_.empty()) return;
    const std::size_t i = rng_() % loose_.size();
    const VmPtr p = loose_[i];
    switch (r) {
      case 3:
      case 4:
        read_back(p);
        break;
      case 5: {
        const VmPtr copy = vm_copy(p);
        records_[copy] = records_.at(p);
        touched_.push_back(copy);
        loose_.push_back(copy);
        loose_bytes_ += records_[copy].size();
        break;
      }
      case 6: {
        // Changed in place through the pointer.
        int n = 0;
        uint8_t* b = vm_ptr(p, &n);
        if (n > 0) {
          const int at = static_cast<int>(rng_() % n);
          b[at] = static_cast<uint8_t>(rng_());
          records_[p][at] = static_cast<char>(b[at]);
          vm_dirty(p);
        }
        touched_.push_back(p);
        break;
      }
      default:
        loose_bytes_ -= records_.at(p).size();
        drop_record(p);
        loose_[i] = loose_.back();
        loose_.pop_back();
        break;
    }
  }

  // The cheap checks after every step: the pages of the records touched,
  // the indexes' paths.
  bool cheap_check() {
    for (VmPtr p : touched_) {
      std::string e = vm_check_page(static_cast<int>(p >> 9));
      if (!e.empty()) {
        ADD_FAILURE() << e;
        return false;
      }
    }
    touched_.clear();
    for (IndexModel* ix : {lines_, cells_}) {
      std::string e = ix_check_path(ix->handle());
      if (!e.empty()) {
        ADD_FAILURE() << e;
        return false;
      }
    }
    return true;
  }

  bool deep_check() {
    std::string e = full_check();
    if (!e.empty()) {
      ADD_FAILURE() << e;
      return false;
    }
    lines_->compare_all();
    cells_->compare_all();
    for (const auto& [p, bytes] : records_)
      if (!read_back(p)) return false;
    touched_.clear();
    return !lines_->failed() && !cells_->failed();
  }

  std::mt19937 rng_;
  IndexModel* lines_ = nullptr;
  IndexModel* cells_ = nullptr;
  RecordModel records_;
  std::vector<VmPtr> loose_;
  std::size_t loose_bytes_ = 0;
  std::vector<VmPtr> touched_;
  int pages_ = 0;
  bool bad_record_ = false;
};

TEST_P(StorageModelTest, MixedOperationsMatchTheOracles) {
  const ModelRun run = GetParam();
  rng_.seed(run.seed);
  IndexModel lines(open_index(run.node_size), "LineIndex");
  IndexModel cells(open_index(run.node_size), "CellIndex");
  lines_ = &lines;
  cells_ = &cells;
  constexpr long kDeepEvery = 5000;
  for (long step = 1; step <= run.steps; ++step) {
    const int rc = raised([&] {
      switch (rng_() % 3) {
        case 0:
          line_step();
          break;
        case 1:
          cell_step();
          break;
        default:
          record_step();
          break;
      }
    });
    ASSERT_EQ(rc, 0) << "step " << step;
    ASSERT_FALSE(lines.failed() || cells.failed() || bad_record_) << "step " << step;
    ASSERT_TRUE(cheap_check()) << "step " << step;
    if (step % kDeepEvery == 0) {
      ASSERT_TRUE(deep_check()) << "step " << step;
    }
  }
  ASSERT_TRUE(deep_check());
  EXPECT_LT(vm_pages_in_use(), kVmDefaultPageLimit);
}

INSTANTIATE_TEST_SUITE_P(ProgramNodes, StorageModelTest,
                         ::testing::Values(ModelRun{1, kIxNodeSize, 200000},
                                           ModelRun{2, kIxNodeSize, 200000},
                                           ModelRun{3, kIxNodeSize, 200000}),
                         [](const auto& info) { return "seed" + std::to_string(info.param.seed); });

// Small nodes make deep trees, so that merges, redistribution and root
// collapses happen at every level.
INSTANTIATE_TEST_SUITE_P(SmallNodes, StorageModelTest,
                         ::testing::Values(ModelRun{4, 25 + 8 * 16, 200000},
                                           ModelRun{5, 25 + 8 * 6, 200000}),
                         [](const auto& info) {
                           return "seed" + std::to_string(info.param.seed) + "_node" +
                                  std::to_string(info.param.node_size);
                         });

}  // namespace
