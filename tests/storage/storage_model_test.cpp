// Long randomised runs of the whole storage layer against oracles: a
// LineIndex-shaped and a CellIndex-shaped index share one store with loose
// records, as in the program. Every result is compared with std::map models
// (including the cursor), every record's bytes with a byte-vector map, and
// the check functions run throughout: the cheap ones after every step, the
// full walks every few thousand steps and at the end.

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/storage/storage_fixture.hpp"

namespace {

// The bytes of every live record.
using RecordModel = std::map<VmPtr, std::string>;

// An index and its model, including where the cursor stands; Key and Value
// are the widths of the index (32 bits for key type 3, 64 for type 4).
template <class Key, class Value>
class IndexModel {
 public:
  // A new model has no entries and no cursor, so the handle must be of an index that is still
  // empty and that nobody has positioned.
  IndexModel(int handle, const char* name) : handle_(handle), name_(name) {}

  int handle() const { return handle_; }
  const std::map<Key, Value>& entries() const { return map_; }
  std::size_t size() const { return map_.size(); }
  bool failed() const { return failed_; }

  // ix_find, compared with the model; returns whether the key is present.
  bool find(Key key) {
    // An absent key is still answered with data: that of the next larger key, or 0 past the last.
    // With keys 10 and 20, find(15) expects result 0 and the data of 20, and leaves the cursor on
    // 20 as not yet delivered, so that the next step gives 20 itself. After find(10) the key
    // counts as delivered and a step forward moves on to 20.
    Value v = 0;
    const int rc = ix_find(handle_, &v, key);
    auto it = map_.lower_bound(key);
    const bool present = it != map_.end() && it->first == key;
    expect(rc == (present ? 1 : 0), "find result", key, rc);
    expect(v == (it == map_.end() ? Value{0} : it->second), "find data", key,
           static_cast<int64_t>(v));
    place(it, present);
    return present;
  }

  void insert(Key key, Value value) {
    // A key already present is refused with 0 and keeps its old value, but the cursor ends on it,
    // delivered, just as after a real insertion.
    const int rc = ix_insert(handle_, value, key);
    const bool present = map_.count(key) > 0;
    expect(rc == (present ? 0 : 1), "insert result", key, rc);
    if (!present) map_[key] = value;
    place(map_.find(key), true);
  }

  // Returns the value the key had (nullopt when it was absent).
  std::optional<Value> insert_here(Key key, Value value) {
    // Unlike insert, this overwrites a present key and expects 1 in both cases. The old value is
    // handed back because, for cells, it is a record that the caller must free.
    const int rc = ix_insert_here(handle_, value, key);
    expect(rc == 1, "insert_here result", key, rc);
    std::optional<Value> old;
    if (auto it = map_.find(key); it != map_.end()) old = it->second;
    map_[key] = value;
    place(map_.find(key), true);
    return old;
  }

  std::optional<Value> replace(Key key, Value value) {
    // Replacing an absent key changes no entry but still moves the cursor, to the next larger key,
    // undelivered, as a failed find does.
    const int rc = ix_replace(handle_, value, key);
    auto it = map_.lower_bound(key);
    const bool present = it != map_.end() && it->first == key;
    expect(rc == (present ? 1 : 0), "replace result", key, rc);
    place(it, present);
    if (!present) return std::nullopt;
    const Value old = it->second;
    it->second = value;
    return old;
  }

  std::optional<Value> erase(Key key) {
    Value v = 0;
    const int rc = ix_delete(handle_, &v, key);
    auto it = map_.find(key);
    if (it == map_.end()) {
      expect(rc == 0, "delete result (absent)", key, rc);
      // A failed deletion also positions the cursor, on the next larger key.
      place(map_.lower_bound(key), false);
      return std::nullopt;
    }
    expect(rc == 1, "delete result", key, rc);
    // The value is copied out before map_.erase, which invalidates the iterator. The cursor goes
    // to the successor, undelivered: with keys 10, 20 and 30, erasing 20 makes the next step
    // forward give 30, not skip it.
    const Value old = it->second;
    expect(v == old, "delete data", key, static_cast<int64_t>(v));
    place(map_.erase(it), false);
    return old;
  }

  void last() {
    ix_last(handle_);
    // The cursor stands past the last key, so one step back gives the last key and a step forward
    // reports the end.
    place(map_.end(), true);
  }

  // One ix_next or ix_prev, compared with the model's cursor.
  void step(bool forward) {
    Value v = 0;
    Key k = 0;
    const int rc = forward ? ix_next(handle_, &v, &k) : ix_prev(handle_, &v, &k);
    // This is the state before the first positioning call and after clear; the step must then be
    // refused, and the model's cursor stays unset.
    if (!has_cursor_) {
      expect(rc == kErrIxNoCursor, "step without a cursor", 0, rc);
      return;
    }
    // The cursor moves before it delivers, and only if its present key was already delivered. An
    // undelivered key is therefore given by the first step in either direction.
    if (forward) {
      if (used_) advance();
    } else {
      if (used_) retreat();
      // A find above the largest key leaves the cursor past the end with used_ false, so the line
      // before did not move it. This move makes the first step back reach the last key.
      if (at_ == Sentinel) retreat();  // never delivered
    }
    // Set at the ends too, so a step that turns round there moves by one place: back from past the
    // end to the last key, or forward from before the first key to the first.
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
    // The other cursor fields may stay stale, since place sets them anew before has_cursor_ is
    // true again.
    has_cursor_ = false;
  }

  // The whole index walked forwards equals the model.
  void compare_all() {
    // An empty index must find nothing from the smallest possible key and then report the end at
    // once.
    if (map_.empty()) {
      find(std::numeric_limits<Key>::min());
      step(true);
      return;
    }
    find(map_.begin()->first);
    // The find delivered the first key, so size - 1 steps deliver the rest and one more must
    // report the end. This moves the cursor of index and model alike, so later steps still agree.
    for (std::size_t i = 1; i < map_.size() && !failed_; ++i) step(true);
    step(true);
    expect(ix_count(handle_) == static_cast<int32_t>(map_.size()), "count", 0, ix_count(handle_));
  }

  // A key near the existing ones (present about half the time).
  Key pick_key(std::mt19937& rng, Key lo, Key hi) {
    // The range includes hi, which must not be below lo. It is computed in 64 bits so that a wide
    // span of 32-bit keys cannot overflow. The generator gives 32 bits, so the offset from lo
    // stays under 2^32 even if the span is larger.
    const auto span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    const Key at = static_cast<Key>(lo + static_cast<int64_t>(rng() % span));
    if (!map_.empty() && rng() % 2) {
      // The pick is rounded up to an existing key, or down to the last one: with keys 10, 20 and
      // 30, 12 gives 20 and 35 gives 30. The result can thus lie outside lo..hi.
      auto it = map_.lower_bound(at);
      if (it == map_.end()) it = std::prev(map_.end());
      return it->first;
    }
    return at;
  }

 private:
  // The two outer values are the places beyond either end of the keys, where a step delivers
  // nothing; key_ has a meaning only with AtKey.
  enum Where { BeforeFirst, AtKey, Sentinel };

  // Every positioning operation ends here. `used` says whether the key at `it` counts as
  // delivered, which decides whether the next step moves first.
  void place(typename std::map<Key, Value>::const_iterator it, bool used) {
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
    // The next key is searched for from key_, and place turns the end of the map into Sentinel.
    auto it = at_ == BeforeFirst ? map_.begin() : map_.upper_bound(key_);
    place(it, used_);
  }
  void retreat() {
    if (at_ == BeforeFirst) return;
    // From Sentinel the predecessor of end() is the last key. In an empty map end() equals
    // begin(), so the cursor goes to BeforeFirst instead of stepping outside the map.
    auto it = at_ == Sentinel ? map_.end() : map_.find(key_);
    if (it == map_.begin()) {
      at_ = BeforeFirst;
      return;
    }
    place(std::prev(it), used_);
  }

  void expect(bool ok, const char* what, int64_t key, int64_t got) {
    // Only the first mismatch is reported, since the ones after it may merely follow from it. The
    // flag stays set, and the test body reads it to stop the run.
    if (ok || failed_) return;
    failed_ = true;
    ADD_FAILURE() << name_ << ": " << what << " wrong at key " << key << " (got " << got << ")";
  }

  int handle_;
  const char* name_;
  std::map<Key, Value> map_;
  bool has_cursor_ = false;
  // Whether the place the cursor stands on has been delivered already.
  bool used_ = false;
  Where at_ = BeforeFirst;
  Key key_ = 0;
  bool failed_ = false;
};

using NarrowModel = IndexModel<int32_t, uint32_t>;
using WideModel = IndexModel<int64_t, uint64_t>;

struct ModelRun {
  unsigned seed;
  int node_size;
  long steps;
  int flags;        // of both indexes
  bool wide_lines;  // the LineIndex of key type 4, with pages past 32 bits
};

// One generator picks each operation, which is applied to the store or an index and to its model
// together. The steps run inside raised(), where a fatal assertion would leave just the lambda, so
// mismatches are kept in flags that the test body asserts on after each step.
class StorageModelTest : public StoreTest, public ::testing::WithParamInterface<ModelRun> {
 protected:
  std::string text(std::size_t max_len) {
    std::size_t n;
    // Of the lengths, 70 in 100 are 0 to 40, 26 are 41 to 300 and 4 are 301 to kVmMaxRecord.
    // Clamping then gathers the longer ones at the limit: with max_len 60, a drawn 200 becomes 60.
    // Empty records occur too.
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
    // The freed pointer is kept just for its page number, so that the page is checked after the
    // removal as well.
    touched_.push_back(p);
  }

  bool read_back(VmPtr p) {
    int n = 0;
    const uint8_t* b = vm_ptr(p, &n);
    touched_.push_back(p);
    // The record must be live in the model, or at() throws. Lengths are compared first, so memcmp
    // reads no further than either side holds.
    const std::string& want = records_.at(p);
    if (n == static_cast<int>(want.size()) && std::memcmp(want.data(), b, n) == 0) return true;
    ADD_FAILURE() << "record " << p << " reads back wrong (length " << n << ", want " << want.size()
                  << ")";
    bad_record_ = true;
    return false;
  }

  VmPtr pick(const std::vector<VmPtr>& from) { return from[rng_() % from.size()]; }

  // ---- The LineIndex: pages scanned line by line ----

  // The LineIndex key of (page, line): 16-bit words in a narrow index, and
  // in a wide one page numbers from 2^33 on and offsets from 2^40.
  static int32_t line_key(NarrowModel&, int page, int line) { return ix_key(page, line); }
  static int64_t line_key(WideModel&, int page, int line) {
    return ix_wide_key((int64_t{1} << 33) + page, static_cast<uint16_t>(line));
  }
  static uint32_t line_offset(NarrowModel&, uint32_t offset) { return offset; }
  static uint64_t line_offset(WideModel&, uint32_t offset) { return (uint64_t{1} << 40) + offset; }

  template <class Model>
  void scan_page(Model& ix) {
    // Pages 0 to pages_ + 1 can come up. With pages_ at 3 that is 0 to 4: an old page is scanned
    // again, 3 follows on, and 4 leaves a gap.
    const int page = static_cast<int>(rng_() % (pages_ + 2));
    const int lines = 1 + static_cast<int>(rng_() % 66);
    uint32_t offset = static_cast<uint32_t>(page) * 5000;
    // The first line's key is looked up, or inserted; the rest follow it.
    if (!ix.find(line_key(ix, page, 0))) ix.insert(line_key(ix, page, 0), line_offset(ix, offset));
    for (int l = 1; l <= lines; ++l) {
      offset += 1 + rng_() % 120;
      // One line in eight goes through the ordinary insertion, which leaves the cursor on its key
      // as well, so the two kinds can be mixed. On a page scanned before, it keeps the old offset
      // where insert_here writes the new one.
      if (rng_() % 8 == 0) {
        ix.insert(line_key(ix, page, l), line_offset(ix, offset));
      } else {
        ix.insert_here(line_key(ix, page, l), line_offset(ix, offset));
      }
    }
    pages_ = std::max(pages_, page + 1);
    // The cap bounds the index, and with it the store, whose page count the test limits at the
    // end. Resetting pages_ makes the scans start again from the low pages.
    if (ix.size() > 12000) {
      ix.clear();
      pages_ = 0;
    }
  }

  template <class Model>
  void line_step(Model& ix) {
    const auto lo = line_key(ix, 0, 0) - 5;
    const auto hi = line_key(ix, pages_ + 1, 70);
    switch (rng_() % 10) {
      case 0:
      case 1:
      case 2:
        scan_page(ix);
        break;
      case 3:
      case 4:
        ix.find(ix.pick_key(rng_, lo, hi));
        break;
      case 5:
      case 6: {
        // A walk from a looked-up key, as fetch_line and the page scans do.
        ix.find(ix.pick_key(rng_, lo, hi));
        const bool forward = rng_() % 2;
        // With `forward` false the walk is mixed, not backward: about one step in four goes back
        // and the others go on.
        for (int n = static_cast<int>(rng_() % 12); n > 0; --n)
          ix.step(forward ? true : rng_() % 4 != 0);
        break;
      }
      case 7:
        ix.last();
        ix.step(false);
        break;
      default:
        ix.erase(ix.pick_key(rng_, lo, hi));
        break;
    }
  }

  // ---- The CellIndex: cells whose values are records ----

  int32_t cell_key() {
    // 30 columns of 500 rows give at most 15000 different cells, so keys recur often and
    // replacements are common.
    return ix_key(static_cast<int16_t>(rng_() % 30), static_cast<int16_t>(rng_() % 500));
  }

  void write_cell(int32_t key) {
    NarrowModel& ix = *cells_;
    // The new record is stored before the old one is freed, and the old one is freed only once the
    // index no longer refers to it.
    const VmPtr rec = make_record(text(60));
    if (auto old = ix.replace(key, rec)) {
      drop_record(*old);
    } else {
      ix.insert(key, rec);
    }
  }

  void cell_step() {
    NarrowModel& ix = *cells_;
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
          // The model has just shown the key to be present, so the optional holds the old record.
          drop_record(*ix.replace(key, rec));
        } else {
          ix.insert(key, rec);
        }
        break;
      }
      case 4:
      case 5: {
        // Two times in three, and whenever the index is empty, the key is a random cell, which may
        // be absent. The record of a deleted cell is freed here, as the index holds just its
        // pointer.
        const int32_t key =
            rng_() % 3 || ix.size() == 0 ? cell_key() : ix.pick_key(rng_, 0, INT_MAX - 1);
        if (auto old = ix.erase(key)) drop_record(*old);
        break;
      }
      case 6:
      case 7: {
        const int32_t key =
            ix.size() && rng_() % 2 ? ix.pick_key(rng_, 0, INT_MAX - 1) : cell_key();
        // find has already compared the index's data with the model's, so the model's pointer can
        // be used to read the record.
        if (ix.find(key)) read_back(ix.entries().at(key));
        break;
      }
      case 8: {
        // A pasted run down one column: look-up of the row above, then
        // descent-free insertions.
        const int16_t col = static_cast<int16_t>(rng_() % 30);
        const int16_t row = static_cast<int16_t>(rng_() % 480);
        // If the cell is absent the cursor waits on the next larger key. In both cases no stored
        // key lies between the cursor and row + 1, so the first insertion belongs right there.
        ix.find(ix_key(col, row));
        // The bound is drawn again on each pass, so long runs are rare. At most 19 rows are
        // written, the last being 479 + 19 = 498, still within the 500 rows of cell_key.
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
        // If row 0 of the next column is absent, the cursor waits undelivered on the next larger
        // key, if there is one, and the first step back gives that key. The column's last row then
        // comes with the second step.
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
        // This comes up about once in 3 * 12 * 400 = 14400 steps, or some 14 times in a run of
        // 200000.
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
    // The byte limit bounds the loose records. Once it is reached, a draw below 3 falls through to
    // the default case below, which frees a record and so makes room again.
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
        // The copy is expected to equal the model's bytes of the original, not what the store
        // returns for it now.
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
        // An empty record has no byte to change, and the remainder by 0 would be undefined.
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
        // The size must be taken off before drop_record erases the model's entry that it is read
        // from.
        loose_bytes_ -= records_.at(p).size();
        drop_record(p);
        // The last pointer fills the gap, so removal takes constant time; the order of loose_ has
        // no meaning.
        loose_[i] = loose_.back();
        loose_.pop_back();
        break;
    }
  }

  // The cheap checks after every step: the pages of the records touched,
  // the indexes' paths.
  bool cheap_check() {
    for (VmPtr p : touched_) {
      // The bits above the low nine of a pointer are its page number. Records on the same page
      // cause it to be checked more than once.
      std::string e = vm_check_page(static_cast<int>(p >> 9));
      if (!e.empty()) {
        ADD_FAILURE() << e;
        return false;
      }
    }
    touched_.clear();
    for (int handle : {lines_handle(), cells_->handle()}) {
      std::string e = ix_check_path(handle);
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
    // The walks report through the models' flags, which the return value picks up at the end.
    if (lines_) lines_->compare_all();
    if (wide_lines_) wide_lines_->compare_all();
    cells_->compare_all();
    for (const auto& [p, bytes] : records_)
      if (!read_back(p)) return false;
    // read_back has just listed every live record. Without this the next cheap check would go
    // through all their pages.
    touched_.clear();
    return !lines_failed() && !cells_->failed();
  }

  // Exactly one of the two line models is set, which the test body does before the first step.
  int lines_handle() const { return lines_ ? lines_->handle() : wide_lines_->handle(); }
  bool lines_failed() const { return lines_ ? lines_->failed() : wide_lines_->failed(); }

  // Every choice draws from this one sequence, so a seed replays its run exactly; one draw added
  // or removed changes everything after it.
  std::mt19937 rng_;
  NarrowModel* lines_ = nullptr;
  WideModel* wide_lines_ = nullptr;
  NarrowModel* cells_ = nullptr;
  // This holds the cells' records as well as the loose ones, while loose_ and loose_bytes_ cover
  // the loose ones alone.
  RecordModel records_;
  std::vector<VmPtr> loose_;
  std::size_t loose_bytes_ = 0;
  std::vector<VmPtr> touched_;
  // One more than the highest page scanned since the last clear; deletions do not lower it.
  int pages_ = 0;
  bool bad_record_ = false;
};

TEST_P(StorageModelTest, MixedOperationsMatchTheOracles) {
  const ModelRun run = GetParam();
  rng_.seed(run.seed);
  const int key_type = run.wide_lines ? kIxKeyTypeWide : kIxKeyType;
  const int lines_handle = open_index(run.node_size, nullptr, run.flags, key_type);
  NarrowModel lines(lines_handle, "LineIndex");
  // Both models are built on the same handle, but just the one that fits the key type is driven,
  // so the other stays empty and unchecked.
  WideModel wide_lines(lines_handle, "LineIndex");
  NarrowModel cells(open_index(run.node_size, nullptr, run.flags), "CellIndex");
  if (run.wide_lines) {
    wide_lines_ = &wide_lines;
  } else {
    lines_ = &lines;
  }
  // The members point to locals of this body and are valid only while it runs.
  cells_ = &cells;
  constexpr long kDeepEvery = 5000;
  for (long step = 1; step <= run.steps; ++step) {
    const int rc = raised([&] {
      switch (rng_() % 3) {
        case 0:
          if (run.wide_lines) {
            line_step(wide_lines);
          } else {
            line_step(lines);
          }
          break;
        case 1:
          cell_step();
          break;
        default:
          record_step();
          break;
      }
    });
    // An error raised by the store comes first, since it may have cut a step short between the
    // store and its model.
    ASSERT_EQ(rc, 0) << "step " << step;
    ASSERT_FALSE(lines_failed() || cells.failed() || bad_record_) << "step " << step;
    ASSERT_TRUE(cheap_check()) << "step " << step;
    if (step % kDeepEvery == 0) {
      ASSERT_TRUE(deep_check()) << "step " << step;
    }
  }
  ASSERT_TRUE(deep_check());
  // Space freed during the run has to be reused for the store to stay within its first directory
  // group.
  EXPECT_LT(vm_pages_in_use(), kVmGroupPages);
}

std::string run_name(const ::testing::TestParamInfo<ModelRun>& info) {
  const ModelRun& r = info.param;
  // The seeds are distinct, so the names are too. ModelRun{6, kIxNodeSize, 200000, kIxFillRuns,
  // true} gives seed6_runs_wide.
  std::string name = "seed" + std::to_string(r.seed);
  if (r.node_size != kIxNodeSize) name += "_node" + std::to_string(r.node_size);
  if (r.flags & kIxFillRuns) name += "_runs";
  if (r.wide_lines) name += "_wide";
  return name;
}

INSTANTIATE_TEST_SUITE_P(ProgramNodes, StorageModelTest,
                         ::testing::Values(ModelRun{1, kIxNodeSize, 200000, 0, false},
                                           ModelRun{2, kIxNodeSize, 200000, 0, false},
                                           ModelRun{3, kIxNodeSize, 200000, 0, false},
                                           ModelRun{6, kIxNodeSize, 200000, kIxFillRuns, true},
                                           ModelRun{7, kIxNodeSize, 200000, kIxFillRuns, false}),
                         run_name);

// Small nodes make deep trees, so that merges, redistribution and root
// collapses happen at every level.
INSTANTIATE_TEST_SUITE_P(SmallNodes, StorageModelTest,
                         ::testing::Values(ModelRun{4, 25 + 8 * 16, 200000, 0, false},
                                           ModelRun{5, 25 + 8 * 6, 200000, 0, false},
                                           ModelRun{8, 25 + 16 * 8, 200000, kIxFillRuns, true},
                                           ModelRun{9, 25 + 8 * 6, 200000, kIxFillRuns, false},
                                           ModelRun{10, 25 + 16 * 6, 200000, kIxFillRuns, true}),
                         run_name);

}  // namespace
